#pragma once
// Reading what a person sees in a grabbed window: colours, contrast, edges.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <cmath>

namespace ombrix::test {

// Relative luminance (WCAG), 0 for black to 1 for white.
inline double luminance(QColor c)
{
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// WCAG contrast ratio, 1 (none) to 21 (black on white).
inline double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `scene` (logical pixels of the window) as pixels of an image grabbed from it.
inline QRect imageRect(const QImage &image, const QRectF &scene)
{
    const qreal dpr = image.devicePixelRatio();
    return QRectF(scene.topLeft() * dpr, scene.size() * dpr).toAlignedRect().intersected(image.rect());
}

// The colour most pixels of `area` have: a control's face under its label.
inline QColor commonColour(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int bestCount = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y) | 0xff000000u;
            if (++counts[p] > bestCount) {
                bestCount = counts[p];
                best = p;
            }
        }
    return QColor::fromRgb(best);
}

// The pixel of `area` that stands out most from `against`: a label's ink.
inline QColor mostContrasting(const QImage &image, const QRect &area, QColor against)
{
    QColor best = against;
    double bestRatio = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = QColor::fromRgb(image.pixel(x, y));
            if (const double r = contrast(p, against); r > bestRatio) {
                bestRatio = r;
                best = p;
            }
        }
    return best;
}

} // namespace ombrix::test
