#pragma once
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <optional>

namespace ombrix::screenshot {

// The annotation tools, in toolbar order.
enum class DrawTool { pen = 0, arrow = 1, rect = 2, mosaic = 3 };

// A rectangle as its four edges. Kept as edges rather than origin and size so
// that a normalised rectangle compares and clamps exactly.
struct LogicalRect {
    double left = 0, top = 0, right = 0, bottom = 0;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    // Half-open containment: a press on the right or bottom edge is outside.
    bool contains(QPointF p) const { return left <= p.x() && p.x() < right && top <= p.y() && p.y() < bottom; }
    QRectF toQRectF() const { return QRectF(QPointF(left, top), QPointF(right, bottom)); }
    bool operator==(const LogicalRect &) const = default;

    static LogicalRect fromCorners(QPointF a, QPointF b) { return {a.x(), a.y(), b.x(), b.y()}; }
};

// One finished annotation; never changed after it is made.
struct Annotation {
    DrawTool tool = DrawTool::arrow;
    QRgb color = 0xFFF44336;
    QPointF start;
    QPointF end;
    std::optional<QList<QPointF>> points; // pen and mosaic only
};

// Colour palette, in menu order.
inline constexpr QRgb kPaletteRed = 0xFFF44336;
inline constexpr QRgb kPaletteYellow = 0xFFFFEB3B;
inline constexpr QRgb kPaletteGreen = 0xFF4CAF50;
inline constexpr QRgb kPalette[] = {kPaletteRed, kPaletteYellow, kPaletteGreen};

} // namespace ombrix::screenshot
