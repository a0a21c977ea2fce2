#include "dialog_popups.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace ombrix {

namespace {

// The window a popup serves: its parent's, or (a completion list has no
// parent) the window of the box it completes, which is its focus proxy.
QWidget *ownerWindow(QWidget *popup)
{
    if (QWidget *parent = popup->parentWidget())
        return parent->window();
    if (QWidget *proxy = popup->focusProxy())
        return proxy->window();
    return nullptr;
}

class DialogPopupCleanup final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Hide || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || window->windowType() == Qt::Popup)
            return false;
        const QWidgetList tops = QApplication::topLevelWidgets();
        for (QWidget *popup : tops) {
            if (popup->windowType() == Qt::Popup && popup->isVisible() && ownerWindow(popup) == window)
                popup->hide(); // also gives the pointer grab back
        }
        return false;
    }
};

} // namespace

void installDialogPopupCleanup()
{
    static DialogPopupCleanup *filter = nullptr;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (filter || !app)
        return;
    filter = new DialogPopupCleanup(app);
    app->installEventFilter(filter);
}

} // namespace ombrix
