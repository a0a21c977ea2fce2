/*
 * Paints one of five toolbar symbols, chosen by the kind string, in a single colour. The setters
 * store a value, schedule a repaint and signal the change; paint then maps a 24-unit grid onto the
 * item and draws with coordinates in that grid.
 */
#include "overlay_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace ombrix::screenshot {

OverlayIcon::OverlayIcon(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The size used when the QML side sets none; the drawing itself scales to any size.
    setImplicitSize(22, 22);
}

void OverlayIcon::setKind(const QString &kind)
{
    // Setting the same value again neither repaints nor signals, which also stops bindings from
    // triggering each other endlessly.
    if (kind == m_kind)
        return;
    m_kind = kind;
    update();
    emit kindChanged();
}

void OverlayIcon::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

namespace {

// A four-pointed star: each curve runs from one tip to the next with the centre as control point,
// which pulls the sides inwards. Halfway, a curve is r / 4 from the centre on both axes, 1.05 for
// r = 4.2. The caller sets brush and pen.
void sparkle(QPainter &p, QPointF c, double r)
{
    QPainterPath path;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c, QPointF(c.x() + r, c.y()));
    path.quadTo(c, QPointF(c.x(), c.y() + r));
    path.quadTo(c, QPointF(c.x() - r, c.y()));
    path.quadTo(c, QPointF(c.x(), c.y() - r));
    p.drawPath(path);
}

} // namespace

void OverlayIcon::paint(QPainter *painter)
{
    QPainter &p = *painter;
    p.setRenderHint(QPainter::Antialiasing, true);
    // The largest centred square is used, so a non-square item doesn't distort the symbol. At 40 x
    // 22 the side is 22 and the shift 9 to the right; shifting before scaling keeps that offset in
    // item units.
    const double side = std::min(width(), height());
    p.translate((width() - side) / 2, (height() - side) / 2);
    p.scale(side / 24.0, side / 24.0);

    // Widths are in grid units too: 2.0 comes out as about 1.8 at the implicit size of 22.
    QPen pen(m_color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    // A kind that matches none of the names, including the empty initial one, leaves the item
    // blank.
    if (m_kind == QLatin1String("pen")) {
        // A pencil lying from bottom-left to top-right.
        QPainterPath body;
        body.moveTo(4, 20);
        body.lineTo(5, 15.5);
        body.lineTo(15.5, 5);
        body.lineTo(19, 8.5);
        body.lineTo(8.5, 19);
        body.closeSubpath();
        p.drawPath(body);
        p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
        // From here the tip is filled without an outline, while the body above is outline alone.
        p.setBrush(m_color);
        p.setPen(Qt::NoPen);
        QPainterPath tip;
        tip.moveTo(3.6, 20.4);
        tip.lineTo(4.4, 16.8);
        tip.lineTo(7.2, 19.6);
        tip.closeSubpath();
        p.drawPath(tip);
    } else if (m_kind == QLatin1String("arrow")) {
        p.drawLine(QPointF(5, 19), QPointF(18.5, 5.5));
        // The middle point is the end of the shaft, so head and shaft meet in one corner.
        p.drawPolyline(QPolygonF({QPointF(10, 5.5), QPointF(18.5, 5.5), QPointF(18.5, 14)}));
    } else if (m_kind == QLatin1String("rect")) {
        p.drawRoundedRect(QRectF(4.5, 4.5, 15, 15), 1.5, 1.5);
    } else if (m_kind == QLatin1String("mosaic")) {
        // A magic wand with sparkles.
        QPen wand(m_color, 2.4, Qt::SolidLine, Qt::RoundCap);
        p.setPen(wand);
        p.drawLine(QPointF(4.5, 19.5), QPointF(14, 10));
        // The sparkles are filled shapes; with the wand's pen left on they would grow by its
        // width.
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        sparkle(p, QPointF(17, 7), 4.2);
        sparkle(p, QPointF(9.5, 5.5), 2.4);
        sparkle(p, QPointF(19, 15), 2.2);
    } else if (m_kind == QLatin1String("download")) {
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        p.drawPolyline(QPolygonF({QPointF(7.5, 10.5), QPointF(12, 15), QPointF(16.5, 10.5)}));
        p.drawPolyline(QPolygonF({QPointF(4.5, 15.5), QPointF(4.5, 19.5), QPointF(19.5, 19.5), QPointF(19.5, 15.5)}));
    }
}

} // namespace ombrix::screenshot
