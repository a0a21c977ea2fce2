/*
 * Plain arithmetic sizes dialogs and places tooltips; tipPlace wraps it for live items, going to
 * scene coordinates and back.
 */
#include "window_fit.h"

#include <QQuickItem>

#include <algorithm>

namespace ombrix {

double fitScale(double width, double height, double availableWidth, double availableHeight, double margin)
{
    // Negated so that NaN leaves here too, along with zero and negative sizes.
    if (!(width > 0) || !(height > 0))
        return 1;
    // A window not laid out yet has no size: nothing to fit into.
    if (!(availableWidth > 0) || !(availableHeight > 0))
        return 1;
    // The floor of 1 keeps the scale positive when margins use up the window: 20 wide with margin
    // 16 gives 1, not -12.
    const double w = std::max(1.0, availableWidth - 2 * margin);
    const double h = std::max(1.0, availableHeight - 2 * margin);
    return std::min({1.0, w / width, h / height});
}

QPointF tipBeside(const QRectF &target, const QRectF &edge, double tipWidth, double tipHeight, bool toRight)
{
    constexpr double gap = 6;
    const double x = toRight ? edge.right() + gap : edge.left() - gap - tipWidth;
    return QPointF(x, target.center().y() - tipHeight / 2);
}

QPointF WindowFit::tipPlace(QQuickItem *target, QQuickItem *edge, double tipWidth, double tipHeight,
                            bool toRight) const
{
    if (!target)
        return {};
    if (!edge)
        edge = target;
    const QRectF t = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
    const QRectF e = edge->mapRectToScene(QRectF(0, 0, edge->width(), edge->height()));
    // For a target drawn at half scale, the 6-unit scene gap comes back as 12 local units.
    return target->mapFromScene(tipBeside(t, e, tipWidth, tipHeight, toRight));
}

} // namespace ombrix
