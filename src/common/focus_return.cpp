#include "focus_return.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace ombrix {
namespace {

QQuickItem *popupItemOf(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (i->inherits("QQuickPopupItem"))
            return i;
    return nullptr;
}

bool insideVisiblePopup(QQuickItem *item)
{
    QQuickItem *popup = popupItemOf(item);
    return popup && popup->isVisible();
}

class FocusReturn final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn)
            return false;
        auto *item = qobject_cast<QQuickItem *>(watched);
        // Items along the focus chain get the event too; the focused one counts.
        if (!item || !item->window() || item->window()->activeFocusItem() != item)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        QQuickItem *popup = popupItemOf(item);
        if (!popup) {
            m_lastOutside = item;
            // The controls' own rule for drawing the focus (their visualFocus
            // is set only after this filter has seen the event).
            m_lastOutsideVisual = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                || reason == Qt::ShortcutFocusReason;
            m_lastReason = reason;
            return false;
        }
        if (m_openers.contains(popup) || !m_lastOutside || popupItemOf(m_lastOutside))
            return false;
        m_openers.insert(popup, {m_lastOutside, m_lastOutsideVisual});
        connect(popup, &QObject::destroyed, this, [this, popup] { m_openers.remove(popup); });
        connect(popup, &QQuickItem::visibleChanged, this, [this, p = QPointer<QQuickItem>(popup)] {
            if (p && !p->isVisible())
                // After the popup's own closing steps, which put the focus on the root.
                QTimer::singleShot(0, this, [this, p] { giveBack(p); });
        });
        return false;
    }

private:
    struct Opener {
        QPointer<QQuickItem> item;
        bool visual = false;
    };

    void giveBack(const QPointer<QQuickItem> &popup)
    {
        if (!popup)
            return;
        const Opener opener = m_openers.take(popup.data());
        disconnect(popup.data(), nullptr, this, nullptr);
        if (popup->isVisible() || !opener.item || !opener.item->isVisible() || !opener.item->isEnabled())
            return;
        QQuickWindow *window = opener.item->window();
        if (!window)
            return;
        QQuickItem *now = window->activeFocusItem();
        if (now && now != opener.item && insideVisiblePopup(now))
            return;
        if (now == opener.item) {
            // Qt gave it back, but as from the program: a control reached by
            // Tab would then draw no focus. Given again from the keyboard.
            if (opener.visual && !opener.item->property("visualFocus").toBool()) {
                opener.item->setFocus(false);
                opener.item->forceActiveFocus(Qt::TabFocusReason);
            }
            return;
        }
        // The person moved on by mouse or keyboard meanwhile: leave it there.
        if (now && m_lastOutside == now
            && (m_lastReason == Qt::MouseFocusReason || m_lastReason == Qt::TabFocusReason
                || m_lastReason == Qt::BacktabFocusReason || m_lastReason == Qt::ShortcutFocusReason))
            return;
        opener.item->forceActiveFocus(opener.visual ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }

    QHash<QQuickItem *, Opener> m_openers;
    QPointer<QQuickItem> m_lastOutside;
    bool m_lastOutsideVisual = false;
    Qt::FocusReason m_lastReason = Qt::OtherFocusReason;
};

} // namespace

void installFocusReturn()
{
    static FocusReturn *filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new FocusReturn(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

} // namespace ombrix
