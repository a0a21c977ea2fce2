/*
 * Draws the dimming around a selection, then its border, then the finished annotations and the
 * stroke under way, both clipped to the selection. A repaint signal from the overlay state marks
 * an area dirty; when Qt then calls paint(), the inputs are read afresh from the state and passed
 * to the static paintFrame(), which works on any QPainter. Bounds tests along the way skip strokes
 * and mosaic squares outside the painter's clip. Hiding the item drops its scene graph node, so
 * showing it again has to request a full repaint.
 */
#include "screenshot_painter.h"
#include "overlay_state.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSGNode>
#include <cmath>

namespace ombrix::screenshot {

namespace {

QPen annotationPen(QRgb color)
{
    QPen pen{QColor::fromRgba(color)};
    pen.setWidthF(ScreenshotPainter::kStrokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void strokeArrow(QPainter &p, QPointF s, QPointF e)
{
    const auto [h1, h2] = ScreenshotPainter::arrowHead(s, e);
    const QLineF lines[] = {QLineF(s, e), QLineF(e, h1), QLineF(e, h2)};
    p.drawLines(lines, 3);
}

// The reach also gives a horizontal or vertical segment some area: QRectF::intersects() is false
// for a rectangle without width or height, so such a segment would otherwise be skipped.
QRectF boundsOf(QPointF a, QPointF b, double reach)
{
    return QRectF(QPointF(std::min(a.x(), b.x()) - reach, std::min(a.y(), b.y()) - reach),
                  QPointF(std::max(a.x(), b.x()) + reach, std::max(a.y(), b.y()) + reach));
}

// Whether anything drawn within `reach` of these points can touch `area`.
bool reaches(const QList<QPointF> &points, double reach, const QRectF &area)
{
    if (points.isEmpty() || area.isEmpty())
        return false;
    double l = points.first().x(), t = points.first().y(), r = l, b = t;
    for (const QPointF &q : points) {
        l = std::min(l, q.x());
        r = std::max(r, q.x());
        t = std::min(t, q.y());
        b = std::max(b, q.y());
    }
    return QRectF(QPointF(l - reach, t - reach), QPointF(r + reach, b + reach)).intersects(area);
}

void strokeSegments(QPainter &p, const QList<QPointF> &points, const QRectF &visible = QRectF())
{
    // Separate segments, not one joined path: each keeps its own round caps.
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        // A null `visible` means no culling, which is how the stroke under way is drawn. A path of
        // one point has no segment and draws nothing.
        if (!visible.isNull() && !boundsOf(points[i], points[i + 1], ScreenshotPainter::kStrokeWidth).intersects(visible))
            continue;
        p.drawLine(QLineF(points[i], points[i + 1]));
    }
}

void strokeShape(QPainter &p, DrawTool tool, QPointF start, QPointF end, const QList<QPointF> *points)
{
    switch (tool) {
    case DrawTool::rect:
        p.drawRect(ScreenshotPainter::_normalizedRect(LogicalRect::fromCorners(start, end)).toQRectF());
        break;
    case DrawTool::arrow:
        strokeArrow(p, start, end);
        break;
    case DrawTool::pen:
        if (points)
            strokeSegments(p, *points);
        break;
    // Mosaic strokes go through _drawPreviewMosaic() instead; the case draws nothing here.
    case DrawTool::mosaic:
        break;
    }
}

} // namespace

ScreenshotPainter::ScreenshotPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    // The backing image is only partly repainted per frame (see onRepaintRequested).
    setRenderTarget(QQuickPaintedItem::Image);
    setAntialiasing(true);
    // The inside of the selection is never filled, so the item must stay transparent for the
    // picture beneath to show through.
    setOpaquePainting(false);
}

ScreenshotOverlayState *ScreenshotPainter::overlayState() const { return m_state.data(); }

void ScreenshotPainter::setOverlayState(ScreenshotOverlayState *state)
{
    if (m_state == state)
        return;
    // Without this, a replaced state that lives on would keep triggering repaints here.
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    m_state = state;
    if (m_state)
        connect(m_state, &ScreenshotOverlayState::repaintRequested, this, &ScreenshotPainter::onRepaintRequested);
    update();
    emit overlayStateChanged();
}

void ScreenshotPainter::onRepaintRequested(const QRectF &area)
{
    // A null area stands for the whole item.
    if (area.isNull()) {
        update();
        return;
    }
    // Only the area that changed is cleared, redrawn and uploaded; a drag on a
    // 4K display touches a small part of the backing image per frame.
    const QRect r = area.toAlignedRect().adjusted(-2, -2, 2, 2) & QRect(0, 0, int(std::ceil(width())), int(std::ceil(height())));
    // An area wholly outside the item gives a null rectangle, and update() would take that as a
    // request for everything.
    if (!r.isEmpty())
        update(r);
}

QSGNode *ScreenshotPainter::updatePaintNode(QSGNode *old, UpdatePaintNodeData *data)
{
    // Qt updates the nodes of hidden items too: a full-size image would be
    // filled and painted for nothing.
    if (!isVisible()) {
        // Returning null leaves the old node to this function, so it is deleted here.
        delete old;
        return nullptr;
    }
    return QQuickPaintedItem::updatePaintNode(old, data);
}

void ScreenshotPainter::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    // Shown again, the new backing image is painted whole: the first
    // selection's own repaint covers only part of it.
    if (change == ItemVisibleHasChanged && value.boolValue)
        update(boundingRect().toAlignedRect());
}

void ScreenshotPainter::paint(QPainter *painter)
{
    // The state is held by a QPointer, so this also covers one destroyed while the item is still
    // alive.
    if (!m_state) {
        painter->fillRect(QRectF(0, 0, width(), height()), QColor::fromRgba(kDimming));
        return;
    }
    paintFrame(*painter, QSizeF(width(), height()), m_state->painterInputs());
}

void ScreenshotPainter::paintFrame(QPainter &p, QSizeF size, const PainterInputs &in)
{
    const double W = size.width(), H = size.height();
    const QColor dim = QColor::fromRgba(kDimming);
    p.setRenderHint(QPainter::Antialiasing, true);

    if (!in.selection) {
        p.fillRect(QRectF(0, 0, W, H), dim);
        return; // annotations exist only with a selection
    }

    const LogicalRect r = _normalizedRect(*in.selection);
    // Four bands that don't overlap, as the translucent colour would darken twice where they did.
    // In a 100 x 80 frame with a selection from (20, 10) to (60, 50) they measure 100 x 10, 100 x
    // 30, 20 x 40 and 40 x 40.
    p.fillRect(QRectF(QPointF(0, 0), QPointF(W, r.top)), dim);
    p.fillRect(QRectF(QPointF(0, r.bottom), QPointF(W, H)), dim);
    p.fillRect(QRectF(QPointF(0, r.top), QPointF(r.left, r.bottom)), dim);
    p.fillRect(QRectF(QPointF(r.right, r.top), QPointF(W, r.bottom)), dim);
    {
        QPen border(Qt::white);
        border.setWidthF(kBorderWidth);
        p.setPen(border);
        p.setBrush(Qt::NoBrush);
        // Drawn before the clip is set: the line is centred on the edge, so half its width lies
        // outside the selection.
        p.drawRect(r.toQRectF());
    }

    // A frame that repaints a small dirty area skips whatever lies outside it:
    // the clip would drop those pixels anyway, but stroking them still costs.
    const QRectF visible = (p.hasClipping() ? p.clipBoundingRect() : QRectF(0, 0, W, H)) & r.toQRectF();
    p.save();
    // Intersecting keeps the clip of the dirty area; replacing it would let translucent strokes
    // paint again over pixels that were not cleared.
    p.setClipRect(r.toQRectF(), Qt::IntersectClip);
    p.setBrush(Qt::NoBrush);
    for (const Annotation &a : in.annotations) {
        if (a.tool == DrawTool::mosaic) {
            if (a.points && reaches(*a.points, kMosaicSquare / 2 + 1, visible))
                _drawPreviewMosaic(p, *a.points, in.mosaicTile);
            continue;
        }
        if (a.tool == DrawTool::pen) {
            if (a.points && reaches(*a.points, kStrokeWidth, visible)) {
                p.setPen(annotationPen(a.color));
                strokeSegments(p, *a.points, visible);
            }
            continue;
        }
        // The head's ends lie 16 from the tip and can leave the box of start and end, hence a
        // reach of 16 + 3 = 19. Rectangles share this wider margin.
        if (!reaches({a.start, a.end}, kArrowHeadLength + kStrokeWidth, visible))
            continue;
        p.setPen(annotationPen(a.color));
        strokeShape(p, a.tool, a.start, a.end, nullptr);
    }

    // Comes last, so the stroke under way lies over the finished annotations.
    if (in.currentTool == DrawTool::mosaic && !in.currentPath.isEmpty()) {
        _drawPreviewMosaic(p, in.currentPath, in.mosaicTile);
    } else if (in.drawStart && in.drawCurrent) {
        p.setPen(annotationPen(in.currentColor));
        strokeShape(p, in.currentTool, *in.drawStart, *in.drawCurrent, &in.currentPath);
    }
    p.restore();
}

void ScreenshotPainter::_drawPreviewMosaic(QPainter &p, const QList<QPointF> &points, const QImage &tile)
{
    if (points.isEmpty())
        return;
    const QList<QPointF> centres = _spacedPathPoints(points);
    const double half = kMosaicSquare / 2;
    const QRectF visible = p.hasClipping() ? p.clipBoundingRect() : QRectF();
    // With no clip set `visible` is null and no square counts as hidden.
    auto hidden = [&](QPointF c) {
        return !visible.isNull() && !QRectF(c.x() - half, c.y() - half, kMosaicSquare, kMosaicSquare).intersects(visible);
    };
    if (tile.isNull()) {
        const QColor dark = QColor::fromRgba(kFallbackMosaic);
        for (const QPointF &c : centres) {
            if (hidden(c))
                continue;
            const double left = c.x() - half, top = c.y() - half;
            const double right = left + kMosaicSquare, bottom = top + kMosaicSquare;
            // Steps of 7 across 28 give 4 x 4 dark squares of 6, with gaps of 1 between them.
            for (double y = top; y < bottom; y += 7)
                for (double x = left; x < right; x += 7)
                    p.fillRect(QRectF(x, y, 6, 6), dark);
        }
        return;
    }
    p.save();
    p.setOpacity(kTileOpacity);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true); // bilinear
    const QRectF source(0, 0, tile.width(), tile.height());
    // Centres can be as close as 11.5 while squares are 28 wide, so neighbours overlap and the
    // translucent tile grows denser along the path.
    for (const QPointF &c : centres)
        if (!hidden(c))
            p.drawImage(QRectF(c.x() - half, c.y() - half, kMosaicSquare, kMosaicSquare), tile, source);
    p.restore();
}

QList<QPointF> ScreenshotPainter::_spacedPathPoints(const QList<QPointF> &points, double spacing)
{
    if (points.size() < 2)
        return points;
    QList<QPointF> out;
    out.reserve(points.size());
    out.append(points.first());
    QPointF last = points.first();
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF q = points[i];
        // Measured from the last point kept, not the previous one, so many tiny moves still add
        // up. With x at 0, 5, 12, 20 and spacing 11.5, 0 and 12 are kept here and 20 is added
        // below as the end of the path. Gaps wider than the spacing are not filled in.
        if (std::hypot(q.x() - last.x(), q.y() - last.y()) >= spacing) {
            out.append(q);
            last = q;
        }
    }
    // Exact comparison: QPointF's operator== is fuzzy.
    if (out.last().x() != points.last().x() || out.last().y() != points.last().y())
        out.append(points.last());
    return out;
}

// Corners may come in any order, as after a drag up or to the left: left 60 and right 20 become 20
// and 60.
LogicalRect ScreenshotPainter::_normalizedRect(const LogicalRect &r)
{
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

// Each end lies `length` back from the tip, 30 degrees to either side of the shaft. From (0, 0) to
// (100, 0) with length 16 they are about (86.1, 8) and (86.1, -8). If both points coincide, atan2
// gives 0 and the head points right.
std::pair<QPointF, QPointF> ScreenshotPainter::arrowHead(QPointF s, QPointF e, double length)
{
    const double theta = std::atan2(e.y() - s.y(), e.x() - s.x());
    constexpr double kSpread = M_PI / 6;
    return {QPointF(e.x() - length * std::cos(theta - kSpread), e.y() - length * std::sin(theta - kSpread)),
            QPointF(e.x() - length * std::cos(theta + kSpread), e.y() - length * std::sin(theta + kSpread))};
}

} // namespace ombrix::screenshot
