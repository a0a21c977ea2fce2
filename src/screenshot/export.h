#pragma once
#include "annotation.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>

namespace ombrix::screenshot {

// Crop of the whole capture for a selection, and the mapping from overlay
// units to the crop's pixels.
struct CropGeometry {
    double sx = 1, sy = 1;
    int x0 = 0, y0 = 0, x1 = 1, y1 = 1;

    QRect rect() const { return QRect(x0, y0, x1 - x0, y1 - y0); }
    QPointF mapPoint(QPointF p) const { return QPointF(p.x() * sx - x0, p.y() * sy - y0); }
};

// Pixel drawing into the exported image (Format_ARGB32, straight alpha).
// Lines and outlines are 3 pixels thick (times the display scale) and not
// anti-aliased.
namespace imaging {

// sx = W / w, sy = H / h; x0, y0 floored and x1, y1 ceiled into the image,
// never empty. A non-positive display size maps one unit to one pixel.
CropGeometry cropGeometry(const LogicalRect &selection, QSize imageSize, QSizeF displaySize);

// Any image as the 8-bit blue-green-red-alpha layout the export works in.
QImage toExportFormat(const QImage &image);

QPointF _clampToImageBounds(QPointF p, const QImage &image);
// 8-bit red, green, blue and alpha of an annotation colour.
struct ImgColor { quint8 r, g, b, a; };
ImgColor _toImgColor(QRgb color);

// `scale` is the picture's pixels per overlay unit: on a scaled display the
// strokes (3 units wide, arrow heads 16 units long) grow with it, so the
// export looks like the overlay. At 1 or below they are 3 and 16 pixels.
int strokeWidthFor(double scale);
void _drawLineOnImage(QImage &image, QPointF a, QPointF b, QRgb color, double scale = 1);
void _drawRectOnImage(QImage &image, QPointF a, QPointF b, QRgb color, double scale = 1);
void _drawArrowOnImage(QImage &image, QPointF a, QPointF b, QRgb color, double scale = 1);
void _drawPathOnImage(QImage &image, const QList<QPointF> &points, QRgb color, double scale = 1);

// Fills the inclusive rectangle, blending the colour over each pixel by its alpha.
void fillRectBlended(QImage &image, int left, int top, int right, int bottom, QRgb color);

// Rounds to the nearest integer, halves away from zero, saturating to int.
int roundHalfAway(double v);

// Raw pixels, 4 bytes each in the order blue, green, red, alpha; rows top to
// bottom without gaps. Taken from a copy; the image is not changed.
QByteArray bgraBytes(const QImage &image);

// PNG at the given zlib level (0 to 9). Throws std::runtime_error on failure.
QByteArray encodePng(const QImage &image, int level);

} // namespace imaging
} // namespace ombrix::screenshot
