/*
 * Draws named single-colour symbols as a Qt Quick item. Each symbol is one filled path on a
 * 24-unit grid with y growing downwards, built from small shape helpers by uniting solids and
 * subtracting holes. symbolPath() maps a name to its path, and both paint() and isKnownSymbol() go
 * through it, which keeps drawing and lookup in step. Setters and size changes call update(), and
 * the repaint then builds the path afresh and scales it to fit.
 */
#include "form_symbol_item.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QQuickWindow>
#include <QtMath>

namespace ombrix::forms {

namespace {

// Textures are drawn at this multiple of the item's size so the symbols stay
// crisp when the page canvas is scaled up on a large window.
constexpr qreal kOversample = 2.0;

QPainterPath rect(qreal x1, qreal y1, qreal x2, qreal y2, qreal r = 0)
{
    QPainterPath p;
    if (r > 0)
        p.addRoundedRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)), r, r);
    else
        p.addRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)));
    return p;
}

QPainterPath polygon(std::initializer_list<QPointF> pts)
{
    QPainterPath p;
    p.addPolygon(QPolygonF(QList<QPointF>(pts)));
    p.closeSubpath();
    return p;
}

QPainterPath circle(qreal cx, qreal cy, qreal r)
{
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

// Turns an open line into the outline of its inked area. paint() fills with no pen, so a bare line
// would have no area to show.
QPainterPath stroke(const QPainterPath &line, qreal width)
{
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(line);
}

QPainterPath line(QPointF a, QPointF b)
{
    QPainterPath p(a);
    p.lineTo(b);
    return p;
}

// A grid of window holes inside a block.
QPainterPath windows(qreal x0, qreal y0, int cols, int rows, qreal w, qreal h, qreal dx, qreal dy)
{
    QPainterPath p;
    // dx and dy are steps between left and top edges, not gaps. officeBlock() passes w 2 and dx
    // 3.4 from x 7.4, so columns start at 7.4, 10.8 and 14.2 with 1.4 of wall between.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            p.addRect(QRectF(x0 + c * dx, y0 + r * dy, w, h));
    return p;
}

// Roof overhang and door scale with the given size. For house(5, 19, 11.2, 3, 21) the overhang is
// 1.96, so the roof spans 3.04 to 20.96, and the door is 3.92 wide and 5.39 high. Needs apex <
// eave < bottom.
QPainterPath house(qreal left, qreal right, qreal eave, qreal apex, qreal bottom)
{
    const qreal mid = (left + right) / 2;
    const qreal overhang = (right - left) * 0.14;
    QPainterPath roof = polygon({{mid, apex}, {right + overhang, eave}, {left - overhang, eave}});
    // Starts 0.2 above the eave so that body and roof overlap rather than merely touch.
    QPainterPath body = rect(left, eave - 0.2, right, bottom);
    const qreal doorW = (right - left) * 0.28;
    QPainterPath door = rect(mid - doorW / 2, bottom - (bottom - eave) * 0.55, mid + doorW / 2, bottom);
    return roof.united(body).subtracted(door);
}

QPainterPath openBook()
{
    QPainterPath left;
    left.moveTo(11.2, 6.2);
    left.cubicTo(8.8, 4.6, 5.2, 4.2, 2, 5.0);
    left.lineTo(2, 18.6);
    left.cubicTo(5.2, 17.8, 8.8, 18.2, 11.2, 19.8);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(12.8, 6.2);
    right.cubicTo(15.2, 4.6, 18.8, 4.2, 22, 5.0);
    right.lineTo(22, 18.6);
    right.cubicTo(18.8, 17.8, 15.2, 18.2, 12.8, 19.8);
    right.closeSubpath();
    QPainterPath lines;
    for (qreal y : {8.6, 11.4, 14.2}) {
        lines.addRect(QRectF(4.2, y, 5.0, 1.0));
        lines.addRect(QRectF(14.8, y, 5.0, 1.0));
    }
    return left.united(right).subtracted(lines);
}

QPainterPath car()
{
    QPainterPath body = rect(2, 10.2, 22, 17, 2.2);
    QPainterPath cabin = polygon({{5.6, 10.6}, {8.2, 5.2}, {15.8, 5.2}, {18.4, 10.6}});
    QPainterPath glass = polygon({{7.6, 10.2}, {9.2, 6.7}, {11.4, 6.7}, {11.4, 10.2}})
                             .united(polygon({{12.6, 10.2}, {12.6, 6.7}, {14.8, 6.7}, {16.4, 10.2}}));
    QPainterPath lights = rect(3.2, 12, 5.4, 13.4, 0.6).united(rect(18.6, 12, 20.8, 13.4, 0.6));
    QPainterPath wheelGap = circle(7, 17.2, 3.1).united(circle(17, 17.2, 3.1));
    QPainterPath wheels = circle(7, 17.2, 2.2).united(circle(17, 17.2, 2.2));
    // The order matters: gaps of radius 3.1 are cut before the wheels of radius 2.2 go in, leaving
    // a clear ring of 0.9 around each wheel. Uniting the wheels earlier would let the cut remove
    // them.
    return body.united(cabin).subtracted(glass).subtracted(lights).subtracted(wheelGap).united(wheels);
}

QPainterPath bankBuilding()
{
    QPainterPath p = polygon({{12, 2.2}, {22, 7.2}, {2, 7.2}});
    p = p.united(rect(2.8, 7.8, 21.2, 9.4));
    for (qreal x : {4.4, 8.4, 13.6, 17.6})
        p = p.united(rect(x, 10.2, x + 2, 17.6));
    p = p.united(rect(2.8, 18.4, 21.2, 19.8)).united(rect(1.6, 20.4, 22.4, 22));
    return p.subtracted(circle(12, 5.5, 1.1));
}

QPainterPath briefcase()
{
    // The inner cut runs to 8.4, past the outer edge at 8.2, so the handle is open at the bottom;
    // its legs reach below the body's top at 7 and join it.
    QPainterPath handle = rect(8.2, 3.2, 15.8, 8.2, 1.6).subtracted(rect(9.8, 4.8, 14.2, 8.4, 0.6));
    QPainterPath body = rect(2, 7, 22, 20.4, 2.2);
    QPainterPath band = rect(2, 12.2, 22, 13.4);
    QPainterPath clasp = rect(10.4, 11, 13.6, 14.6, 0.8);
    // The clasp is added after the band is cut, so it stays solid across the gap.
    return handle.united(body.subtracted(band)).united(clasp);
}

QPainterPath officeBlock()
{
    QPainterPath block = rect(5, 2, 19, 22, 0.8);
    QPainterPath holes = windows(7.4, 4.4, 3, 5, 2, 1.8, 3.4, 3.2);
    QPainterPath door = rect(10.4, 19.2, 13.6, 22.1);
    return block.subtracted(holes.united(door));
}

QPainterPath apartmentBlock()
{
    QPainterPath low = rect(2, 9, 11.2, 22, 0.6).subtracted(windows(3.8, 11, 2, 4, 2, 1.8, 3.6, 2.7));
    QPainterPath tall = rect(12.2, 3, 22, 22, 0.6).subtracted(windows(14, 5, 2, 6, 2.2, 1.8, 3.8, 2.7));
    QPainterPath door = rect(15.6, 19.4, 18.6, 22.1);
    return low.united(tall.subtracted(door));
}

QPainterPath estateAgent()
{
    // A "for sale" signpost with a small house on its board.
    QPainterPath post = rect(3.2, 2, 5.4, 22.4, 0.6);
    QPainterPath arm = rect(3.2, 3.6, 21, 5.4, 0.6);
    QPainterPath hooks = rect(9.6, 5, 10.4, 7.2).united(rect(18.4, 5, 19.2, 7.2));
    QPainterPath board = rect(8, 7, 21.6, 17.4, 1.2);
    // Subtracted from the board, so the house appears as a hole while its own door, already
    // missing from the path, stays solid board.
    QPainterPath emblem = house(12.4, 17.2, 11.6, 8.6, 15.6);
    return post.united(arm).united(hooks).united(board.subtracted(emblem));
}

QPainterPath download()
{
    QPainterPath shaft = rect(10.9, 2.5, 13.1, 12.5, 0.6);
    QPainterPath head = polygon({{6.2, 10}, {17.8, 10}, {12, 16.4}});
    QPainterPath tray = stroke([] {
        QPainterPath t(QPointF(4, 16.5));
        t.lineTo(4, 20.5);
        t.lineTo(20, 20.5);
        t.lineTo(20, 16.5);
        return t;
    }(), 2.2);
    return shaft.united(head).united(tray);
}

QPainterPath cross()
{
    return stroke(line({6, 6}, {18, 18}), 2.4).united(stroke(line({18, 6}, {6, 18}), 2.4));
}

} // namespace

FormSymbolItem::FormSymbolItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, &FormSymbolItem::updateTextureSize);
    connect(this, &QQuickItem::heightChanged, this, &FormSymbolItem::updateTextureSize);
}

void FormSymbolItem::updateTextureSize()
{
    setTextureSize(QSize(qCeil(width() * kOversample), qCeil(height() * kOversample)));
    update();
}

void FormSymbolItem::setSymbol(const QString &symbol)
{
    if (_symbol == symbol)
        return;
    _symbol = symbol;
    emit symbolChanged();
    update();
}

void FormSymbolItem::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    emit colorChanged();
    update();
}

bool FormSymbolItem::isKnownSymbol(const QString &symbol) { return !symbolPath(symbol).isEmpty(); }

QPainterPath FormSymbolItem::symbolPath(const QString &symbol)
{
    if (symbol == QLatin1String("openBook"))
        return openBook();
    if (symbol == QLatin1String("house"))
        return house(5, 19, 11.2, 3, 21);
    if (symbol == QLatin1String("houseWithOffice")) {
        QPainterPath tower = rect(12.6, 2.6, 22, 21.6, 0.6).subtracted(windows(14.4, 4.6, 2, 5, 2.2, 1.8, 3.6, 3.2));
        return house(2.6, 10.8, 13.2, 8.2, 21.6).united(tower);
    }
    if (symbol == QLatin1String("car"))
        return car();
    if (symbol == QLatin1String("bankBuilding"))
        return bankBuilding();
    if (symbol == QLatin1String("briefcase"))
        return briefcase();
    if (symbol == QLatin1String("officeBlock"))
        return officeBlock();
    if (symbol == QLatin1String("apartmentBlock"))
        return apartmentBlock();
    if (symbol == QLatin1String("estateAgent"))
        return estateAgent();
    if (symbol == QLatin1String("download"))
        return download();
    if (symbol == QLatin1String("close"))
        return cross();
    // An unknown name yields an empty path, which isKnownSymbol() reports as false and paint()
    // treats as nothing to draw.
    return QPainterPath();
}

void FormSymbolItem::paint(QPainter *painter)
{
    const QPainterPath path = symbolPath(_symbol);
    if (path.isEmpty() || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The painter covers the texture; map the 24-unit grid onto it, centred.
    const QSizeF target = painter->device() ? QSizeF(painter->device()->width(), painter->device()->height())
                                            : QSizeF(width(), height());
    const QTransform t = painter->transform();
    // With an identity transform one unit is one device pixel, so the device size is the area to
    // fill. Otherwise the painter is taken to map item units to the texture already, and device
    // pixels would apply that scale twice.
    const QSizeF logical = t.isIdentity() ? target : QSizeF(width(), height());
    const qreal side = qMin(logical.width(), logical.height());
    // The offset is in units before scaling, so it must precede scale(). A 60 by 48 area gives
    // side 48, an offset of 6 and 0, and a scale of 2.
    painter->translate((logical.width() - side) / 2, (logical.height() - side) / 2);
    painter->scale(side / 24.0, side / 24.0);
    painter->setPen(Qt::NoPen);
    painter->setBrush(_color);
    painter->drawPath(path);
}

} // namespace ombrix::forms
