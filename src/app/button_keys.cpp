/*
 * Turns Enter and Return into Space for the focused Qt Quick button. One filter on the application
 * object sees the key events of every window, and a matching press or release is replaced by a
 * Space event sent to the same window. Other keys and other focused items pass through untouched.
 */
#include "button_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace ombrix::app {
namespace {

class EnterPressesButtons final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        // The filter sees events for every object of the application; acting at the window alone
        // handles a key before it is delivered to the focused item.
        auto *window = qobject_cast<QQuickWindow *>(watched);
        if (!window)
            return false;
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // The numeric keypad's Enter carries KeypadModifier, so that one is ignored; Shift+Enter
        // or Ctrl+Enter is left alone.
        if ((keyEvent->key() != Qt::Key_Return && keyEvent->key() != Qt::Key_Enter)
            || (keyEvent->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        QQuickItem *focused = window->activeFocusItem();
        // Text boxes, drop-downs and pages keep their own Enter.
        if (!focused || !focused->inherits("QQuickAbstractButton") || !focused->isEnabled())
            return false;
        // The type is copied, so a press becomes a Space press and a release a Space release; a
        // button needs both to click.
        QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                        keyEvent->isAutoRepeat(), ushort(keyEvent->count()));
        // The new event passes through this filter too, but its key is Space, so it is not
        // translated again.
        QCoreApplication::sendEvent(window, &space);
        return true;
    }
};

} // namespace

void installEnterPressesButtons()
{
    // Guards against a second filter, which would be installed for nothing; qApp owns the one made
    // here.
    static EnterPressesButtons *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new EnterPressesButtons(qApp);
    qApp->installEventFilter(filter);
}

} // namespace ombrix::app
