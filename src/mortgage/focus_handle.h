#pragma once
// Whether one text box has the keyboard focus. The view reports the box's
// focus here; the page state listens for it leaving.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ombrix::mortgage {

class FocusHandle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the page state")
    Q_PROPERTY(bool hasFocus READ hasFocus WRITE setHasFocus NOTIFY hasFocusChanged)
public:
    using QObject::QObject;
    bool hasFocus() const { return m_hasFocus; }
    void setHasFocus(bool focused)
    {
        if (m_hasFocus == focused)
            return;
        m_hasFocus = focused;
        emit hasFocusChanged(focused);
    }
signals:
    void hasFocusChanged(bool hasFocus);

private:
    bool m_hasFocus = false;
};

} // namespace ombrix::mortgage
