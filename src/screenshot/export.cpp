/*
 * Works out which pixels of the capture a selection covers, draws strokes into an image and
 * encodes it as raw BGRA bytes or PNG. The drawing functions read and write scan lines as 32-bit
 * QRgb words, so their image has to be in the form toExportFormat returns; bgraBytes and encodePng
 * convert for themselves. A stroke's end points are clamped to the image, rounded to whole pixels
 * and then written by stamp or fillSolid, which overwrite; blending happens in fillRectBlended.
 * encodePng passes the rows to libpng, whose callbacks share one PngSink for output and error
 * text.
 */
#include "export.h"
#include "screenshot_painter.h"

#include <png.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace ombrix::screenshot::imaging {

// NaN gives 0. The limits are tested on the double, because converting an out-of-range double to
// int is undefined behaviour.
int roundHalfAway(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = std::round(v); // std::round takes halves away from zero
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

CropGeometry cropGeometry(const LogicalRect &selection, QSize imageSize, QSizeF displaySize)
{
    const LogicalRect r = ScreenshotPainter::_normalizedRect(selection);
    // At least 1 by 1, so that the upper bounds W - 1 and H - 1 below never drop under 0.
    const int W = std::max(1, imageSize.width()), H = std::max(1, imageSize.height());
    CropGeometry g;
    g.sx = displaySize.width() > 0 ? W / displaySize.width() : 1.0;
    g.sy = displaySize.height() > 0 ? H / displaySize.height() : 1.0;
    // Clamp as doubles first so that a huge or odd coordinate never overflows int.
    auto clampTo = [](double v, double lo, double hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); };
    // At a fractional ratio a pixel edge often comes out a hair off the
    // integer (200.666... x 1.5 = 300.99999...): floor and ceil of that would
    // widen the crop by a pixel on one side. Edges that close snap first.
    auto snap = [](double v) {
        const double n = std::round(v);
        // The tolerance is a millionth of a pixel, growing with the coordinate: 300.9999999
        // becomes 301, while 300.99 stays and is floored to 300.
        return std::abs(v - n) <= 1e-6 * std::max(1.0, std::abs(n)) ? n : v;
    };
    // x0 stops at W - 1, which leaves room for x1 to be at least x0 + 1. A selection wholly past
    // the right edge of a 100 pixel image thus gives x0 = 99 and x1 = 100.
    g.x0 = int(clampTo(std::floor(snap(r.left * g.sx)), 0, W - 1));
    g.y0 = int(clampTo(std::floor(snap(r.top * g.sy)), 0, H - 1));
    g.x1 = int(clampTo(std::ceil(snap(r.right * g.sx)), g.x0 + 1, W));
    g.y1 = int(clampTo(std::ceil(snap(r.bottom * g.sy)), g.y0 + 1, H));
    return g;
}

// An image already in ARGB32 is returned as a shared copy; its pixels are duplicated when one of
// the holders writes to it.
QImage toExportFormat(const QImage &image)
{
    return image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// Limits run to the last pixel index, not the width: in a 100 pixel wide image x ends at 99. A
// null image yields (0, 0) for ordinary points. NaN passes through std::clamp and becomes 0 later
// in roundHalfAway.
QPointF _clampToImageBounds(QPointF p, const QImage &image)
{
    const double maxX = std::max(0, image.width() - 1), maxY = std::max(0, image.height() - 1);
    return QPointF(std::clamp(p.x(), 0.0, maxX), std::clamp(p.y(), 0.0, maxY));
}

ImgColor _toImgColor(QRgb color)
{
    return {quint8(qRed(color)), quint8(qGreen(color)), quint8(qBlue(color)), quint8(qAlpha(color))};
}

namespace {

inline QRgb packed(QRgb color)
{
    const ImgColor c = _toImgColor(color);
    return qRgba(c.r, c.g, c.b, c.a);
}

// The brush of a stroke: `width` pixels square, centred on the pixel (an
// even width reaches one pixel further right and down).
struct Brush {
    // Pixels covered on either side of the centre; before + 1 + after equals the width. Width 3
    // gives 1 and 1, width 4 gives 1 and 2.
    int before = 1, after = 1;
    explicit Brush(int width)
    {
        width = std::max(1, width);
        before = (width - 1) / 2;
        after = width / 2;
    }
};

// Writes the brush square at (x, y), cut at the image's edge.
inline void stamp(QImage &image, int x, int y, QRgb c, const Brush &brush)
{
    const int w = image.width(), h = image.height();
    // Both ends are inclusive. A square wholly outside gives xa > xb or ya > yb, and the loops
    // write nothing.
    const int xa = std::max(0, x - brush.before), xb = std::min(w - 1, x + brush.after);
    const int ya = std::max(0, y - brush.before), yb = std::min(h - 1, y + brush.after);
    for (int yy = ya; yy <= yb; ++yy) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(yy));
        for (int xx = xa; xx <= xb; ++xx)
            row[xx] = c;
    }
}

// Fills the rectangle with all four edges included, cut at the image, replacing colour and alpha
// alike. Because it doesn't blend, callers may overlap their rectangles without darkening the
// shared part.
void fillSolid(QImage &image, int left, int top, int right, int bottom, QRgb c)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.width() - 1);
    bottom = std::min(bottom, image.height() - 1);
    for (int y = top; y <= bottom; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        // std::fill takes an end one past the last element, hence the + 1 on the inclusive right
        // edge.
        std::fill(row + left, row + right + 1, c);
    }
}

} // namespace

// Scale 1.5 gives 4.5, rounded to 5 pixels. From a scale of about 21.2 the width stays at 64,
// which bounds the work per stamped pixel; infinity and NaN fall back to 3.
int strokeWidthFor(double scale)
{
    if (!std::isfinite(scale) || scale <= 1.0)
        return 3;
    return std::clamp(roundHalfAway(3.0 * scale), 3, 64);
}

// The end points are clamped one coordinate at a time, not clipped along the line, so a line
// leading out of the image can change its slope. Clamping also bounds the number of steps by the
// image size.
void _drawLineOnImage(QImage &image, QPointF a, QPointF b, QRgb color, double scale)
{
    const Brush brush(strokeWidthFor(scale));
    if (image.isNull())
        return;
    a = _clampToImageBounds(a, image);
    b = _clampToImageBounds(b, image);
    int x = roundHalfAway(a.x()), y = roundHalfAway(a.y());
    const int xe = roundHalfAway(b.x()), ye = roundHalfAway(b.y());
    const QRgb c = packed(color);
    // Bresenham, with the brush at every step.
    const int dx = std::abs(xe - x), dy = -std::abs(ye - y);
    const int stepX = x < xe ? 1 : -1, stepY = y < ye ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        // Stamping comes before the end test, so equal end points still leave one brush square.
        stamp(image, x, y, c, brush);
        if (x == xe && y == ye)
            break;
        // Both tests use the value from before this step; with the updated err the diagonal steps
        // would come out differently.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += stepX;
        }
        if (e2 <= dx) {
            err += dx;
            y += stepY;
        }
    }
}

// Accepts the corners in any order, as _normalizedRect sorts them after clamping. Equal corners
// leave a single brush square.
void _drawRectOnImage(QImage &image, QPointF a, QPointF b, QRgb color, double scale)
{
    const Brush brush(strokeWidthFor(scale));
    if (image.isNull())
        return;
    a = _clampToImageBounds(a, image);
    b = _clampToImageBounds(b, image);
    const LogicalRect r = ScreenshotPainter::_normalizedRect(LogicalRect::fromCorners(a, b));
    const int l = roundHalfAway(r.left), t = roundHalfAway(r.top);
    const int rr = roundHalfAway(r.right), bb = roundHalfAway(r.bottom);
    const QRgb c = packed(color);
    // An outline centred on each edge: the brush run along it.
    const int lo = brush.before, hi = brush.after;
    // Top, bottom, left and right bands, each as thick as the brush. They overlap in the corners,
    // which thereby come out filled.
    fillSolid(image, l - lo, t - lo, rr + hi, t + hi, c);
    fillSolid(image, l - lo, bb - lo, rr + hi, bb + hi, c);
    fillSolid(image, l - lo, t - lo, l + hi, bb + hi, c);
    fillSolid(image, rr - lo, t - lo, rr + hi, bb + hi, c);
}

void _drawArrowOnImage(QImage &image, QPointF a, QPointF b, QRgb color, double scale)
{
    if (image.isNull())
        return;
    // Clamped before the head is computed, so the head sits on the tip that is really drawn.
    // _drawLineOnImage clamps again, which also keeps the two head lines inside the image.
    a = _clampToImageBounds(a, image);
    b = _clampToImageBounds(b, image);
    _drawLineOnImage(image, a, b, color, scale);
    // The head is 16 units long on screen, so as many pixels times the scale.
    const double length = ScreenshotPainter::kArrowHeadLength * (std::isfinite(scale) && scale > 1 ? scale : 1.0);
    const auto [h1, h2] = ScreenshotPainter::arrowHead(a, b, length);
    _drawLineOnImage(image, b, h1, color, scale);
    _drawLineOnImage(image, b, h2, color, scale);
}

// Joins neighbouring points with lines; an empty list or a single point draws nothing. Shared end
// points are stamped twice, with the same result.
void _drawPathOnImage(QImage &image, const QList<QPointF> &points, QRgb color, double scale)
{
    for (qsizetype i = 0; i + 1 < points.size(); ++i)
        _drawLineOnImage(image, points[i], points[i + 1], color, scale);
}

// Each channel becomes colour x a + pixel x (1 - a). With alpha 51 (a = 0.2), red 200 over red 100
// gives 40 + 80 = 120, and an opaque pixel keeps alpha 51 + 204 = 255.
void fillRectBlended(QImage &image, int left, int top, int right, int bottom, QRgb color)
{
    const int A = qAlpha(color);
    if (A == 0)
        return;
    // A full-alpha colour would replace the pixel anyway, so the per-pixel arithmetic is skipped.
    if (A == 255) {
        fillSolid(image, left, top, right, bottom, color);
        return;
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.width() - 1);
    bottom = std::min(bottom, image.height() - 1);
    const double a = A / 255.0, inv = 1.0 - a;
    const double sr = qRed(color) * a, sg = qGreen(color) * a, sb = qBlue(color) * a;
    for (int y = top; y <= bottom; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = left; x <= right; ++x) {
            const QRgb d = row[x];
            row[x] = qRgba(std::clamp(roundHalfAway(sr + qRed(d) * inv), 0, 255),
                           std::clamp(roundHalfAway(sg + qGreen(d) * inv), 0, 255),
                           std::clamp(roundHalfAway(sb + qBlue(d) * inv), 0, 255),
                           std::clamp(roundHalfAway(A + qAlpha(d) * inv), 0, 255));
        }
    }
}

QByteArray bgraBytes(const QImage &source)
{
    const QImage image = toExportFormat(source);
    const int w = image.width(), h = image.height();
    // Widened before multiplying, as w x h x 4 can exceed int. The buffer starts uninitialised
    // because the loop writes each byte of it.
    QByteArray out(qsizetype(w) * h * 4, Qt::Uninitialized);
    char *dst = out.data();
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        // ARGB32 words sit in memory as blue, green, red, alpha already.
        std::memcpy(dst, row, size_t(w) * 4);
        dst += size_t(w) * 4;
#else
        for (int x = 0; x < w; ++x) {
            *dst++ = char(qBlue(row[x]));
            *dst++ = char(qGreen(row[x]));
            *dst++ = char(qRed(row[x]));
            *dst++ = char(qAlpha(row[x]));
        }
#endif
    }
    return out;
}

namespace {

// Shared by the libpng callbacks. It lives in encodePng's frame, so the message outlasts the
// longjmp out of the library; out is borrowed, not owned.
struct PngSink {
    QByteArray *out;
    char message[256] = {0};
};

// libpng hands over the encoded stream in pieces; appending keeps them in order.
void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto *sink = static_cast<PngSink *>(png_get_io_ptr(png));
    sink->out->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

// The sink is memory, so nothing needs flushing. The function is still passed, because for a null
// one libpng installs its own flush, which expects a stdio file.
void pngFlush(png_structp) {}

// libpng requires that an error handler does not return. The text is saved first, cut to 255
// characters, then control jumps to the setjmp in writePng.
void pngError(png_structp png, png_const_charp message)
{
    auto *sink = static_cast<PngSink *>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

// Warnings are dropped; without a handler libpng prints them to stderr.
void pngWarning(png_structp, png_const_charp) {}

// Kept free of C++ objects with destructors: libpng leaves by longjmp on error.
bool writePng(PngSink *sink, const std::vector<png_bytep> *rows, int w, int h, int level)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, pngError, pngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Reached a second time, with a non-zero value, when pngError jumps. png and info are set
    // before this point and not changed after it, so both still hold their values for the
    // clean-up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, pngWrite, pngFlush);
    png_set_compression_level(png, level);
    // Sub filtering only: screenshots compress about as well as with adaptive
    // filtering, and the encode is markedly faster.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // PNG stores red, green, blue, alpha, while the rows hold blue first on little-endian machines
    // and alpha first on big-endian ones. libpng reorders its own copy of each row, which is why
    // the cast from const rows below is harmless.
    png_set_bgr(png);
#else
    png_set_swap_alpha(png);
#endif
    png_write_image(png, const_cast<png_bytepp>(rows->data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

// Takes the pixels as they are, with straight alpha, the form PNG expects. A level outside 0 to 9
// is pulled into that range.
QByteArray encodePng(const QImage &source, int level)
{
    const QImage image = toExportFormat(source);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw std::runtime_error("PNG encoding failed: empty image");
    // Row pointers into image, which must stay alive and unchanged until writePng returns.
    std::vector<png_bytep> rows(size_t(image.height()));
    for (int y = 0; y < image.height(); ++y)
        rows[size_t(y)] = const_cast<png_bytep>(image.constScanLine(y));
    QByteArray out;
    // One byte per pixel, a quarter of the raw size, as a first guess that saves regrowing; the
    // array still grows when needed.
    out.reserve(qsizetype(image.width()) * image.height());
    PngSink sink{&out};
    if (!writePng(&sink, &rows, image.width(), image.height(), std::clamp(level, 0, 9)))
        throw std::runtime_error(std::string("PNG encoding failed: ") + (sink.message[0] ? sink.message : "out of memory"));
    return out;
}

} // namespace ombrix::screenshot::imaging
