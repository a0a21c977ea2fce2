#include "accessible_item.h"

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace ombrix::app {
namespace {

// Set while Qt Quick's own interface for an item is being created, so the
// factory below steps aside for that one query.
thread_local bool t_creatingInner = false;

// Everything comes from Qt Quick's own interface except the rectangle and the
// enabled and checkable states.
class AccessibleItem final : public QAccessibleInterface {
public:
    AccessibleItem(QQuickItem *item, QAccessibleInterface *inner)
        : m_item(item), m_inner(inner), m_innerId(QAccessible::uniqueId(inner))
    {
        // Tell listeners when a control turns pale or comes back.
        QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    ~AccessibleItem() override
    {
        // The inner interface sits in Qt's cache under its own id.
        if (QAccessible::accessibleInterface(m_innerId) == m_inner)
            QAccessible::deleteAccessibleInterface(m_innerId);
    }

    bool isValid() const override { return m_item && m_inner->isValid(); }
    QObject *object() const override { return m_item; }
    QWindow *window() const override { return m_inner->window(); }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        return m_inner->relations(match);
    }
    QAccessibleInterface *focusChild() const override { return m_inner->focusChild(); }
    // Qt Quick's own hit test clips with the unscaled rectangle; this one uses the true places.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (m_item && m_item->clip() && !rect().contains(x, y))
            return nullptr;
        for (int i = childCount() - 1; i >= 0; --i) {
            QAccessibleInterface *c = child(i);
            if (!c)
                continue;
            if (QAccessibleInterface *inside = c->childAt(x, y))
                return inside;
            if (!c->state().invisible && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }
    QAccessibleInterface *parent() const override { return m_inner->parent(); }
    QAccessibleInterface *child(int index) const override { return m_inner->child(index); }
    int childCount() const override { return m_inner->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override { return m_inner->indexOfChild(child); }
    QString text(QAccessible::Text t) const override { return m_inner->text(t); }
    void setText(QAccessible::Text t, const QString &text) override { m_inner->setText(t, text); }
    QAccessible::Role role() const override { return m_inner->role(); }
    QColor foregroundColor() const override { return m_inner->foregroundColor(); }
    QColor backgroundColor() const override { return m_inner->backgroundColor(); }
    void *interface_cast(QAccessible::InterfaceType type) override { return m_inner->interface_cast(type); }

    QAccessible::State state() const override
    {
        QAccessible::State st = m_inner->state();
        if (!m_item)
            return st;
        if (!m_item->isEnabled()) {
            st.disabled = true;
            st.focused = false;
        }
        // Switches and other checkable buttons say so, with their state.
        if (m_item->inherits("QQuickAbstractButton") && m_item->property("checkable").toBool()) {
            st.checkable = true;
            st.checked = m_item->property("checked").toBool();
        }
        return st;
    }

    // The item's own rectangle mapped through every ancestor's transform. A
    // hidden item keeps the place it would have (as widgets do); its state says
    // it is not shown.
    QRect rect() const override
    {
        QQuickItem *item = m_item;
        if (!item || !item->window())
            return m_inner->rect();
        QSizeF size = item->size();
        if (size.isEmpty()) {
            // An item without a size of its own takes its implicit size, then its parent's.
            size = QSizeF(item->implicitWidth(), item->implicitHeight());
            if (size.isEmpty() && item->parentItem())
                size = item->parentItem()->size();
        }
        const QRectF scene = item->mapRectToScene(QRectF(QPointF(0, 0), size));
        const QPointF topLeft = item->window()->mapToGlobal(scene.topLeft());
        return QRect(QPoint(qRound(topLeft.x()), qRound(topLeft.y())),
                     QSize(qRound(scene.width()), qRound(scene.height())));
    }

private:
    QPointer<QQuickItem> m_item;
    QAccessibleInterface *m_inner;
    QAccessible::Id m_innerId;
};

QAccessibleInterface *accessibleItemFactory(const QString &className, QObject *object)
{
    // Answer for the most derived class only, before any other factory is asked.
    if (t_creatingInner || !object || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item)
        return nullptr;
    t_creatingInner = true;
    QAccessibleInterface *inner = QAccessible::queryAccessibleInterface(object);
    t_creatingInner = false;
    if (!inner)
        return nullptr;
    return new AccessibleItem(item, inner);
}

} // namespace

void installAccessibleItemFixes()
{
    QAccessible::installFactory(accessibleItemFactory);
}

} // namespace ombrix::app
