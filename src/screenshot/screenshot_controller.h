#pragma once
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ombrix::screenshot {

// The toolbox layout's screenshot state: the hotkey setting and the capture.
class ScreenshotController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the toolbox layout")
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY captureChanged)
public:
    explicit ScreenshotController(QObject *parent = nullptr);
    bool isCapturing() const { return m_isCapturing; }

    // Registers the screenshot hotkey from the settings file (layout start).
    Q_INVOKABLE void initGlobalHotkeys();

signals:
    void captureChanged();

private:
    bool m_isCapturing = false;
};

} // namespace ombrix::screenshot
