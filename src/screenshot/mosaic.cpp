/*
 * Draws mosaic strokes into an exported image. _drawMosaicPathOnImage scales the sizes and spaces
 * the points, pixelates a square around each centre, and then, if there is a tile, blends it over
 * the same centres. Averaging reads and writes the same image, so whatever was drawn earlier under
 * the stroke is pixelated with it.
 */
#include "mosaic.h"
#include "export.h"
#include "screenshot_painter.h"

#include <algorithm>
#include <cmath>

namespace ombrix::screenshot::imaging {

// Going from 56 to 28 pixels, column 10 reads source column 20. The index stays below the source
// width, since col is less than size; a null tile gives a transparent square.
QImage resizeTileNearest(const QImage &source, int size)
{
    const QImage tile = toExportFormat(source);
    QImage out(size, size, QImage::Format_ARGB32);
    if (tile.isNull()) {
        out.fill(Qt::transparent);
        return out;
    }
    // 64-bit, so that row x height cannot overflow before the division.
    const qint64 tw = tile.width(), th = tile.height();
    for (int row = 0; row < size; ++row) {
        const QRgb *src = reinterpret_cast<const QRgb *>(tile.constScanLine(int(row * th / size)));
        QRgb *dst = reinterpret_cast<QRgb *>(out.scanLine(row));
        for (int col = 0; col < size; ++col)
            dst[col] = src[col * tw / size];
    }
    return out;
}

// Around x = 20 with reach 14 and block 8 the columns 6 to 34 are covered, in blocks 6-13, 14-21,
// 22-29 and a last one of five, 30-34. Near the left or top edge the blocks start at 0 instead.
void _applyMosaicAt(QImage &image, QPointF c, int reach, int block)
{
    reach = std::max(0, reach);
    block = std::max(1, block);
    if (image.isNull())
        return;
    const int cx = roundHalfAway(c.x()), cy = roundHalfAway(c.y());
    const int W = image.width(), H = image.height();
    const int xLast = std::min(W - 1, cx + reach);
    const int yLast = std::min(H - 1, cy + reach);
    for (int by = std::max(cy - reach, 0); by <= yLast; by += block) {
        const int byLast = std::min(yLast, by + block - 1);
        for (int bx = std::max(cx - reach, 0); bx <= xLast; bx += block) {
            const int bxLast = std::min(xLast, bx + block - 1);
            quint64 r = 0, g = 0, b = 0, a = 0, n = 0;
            for (int y = by; y <= byLast; ++y) {
                const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                for (int x = bx; x <= bxLast; ++x) {
                    const QRgb p = row[x];
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                    a += qAlpha(p);
                    ++n;
                }
            }
            if (n == 0)
                continue;
            // Written after its average is complete, and blocks don't overlap, so no block
            // influences another. Averages are cut to whole numbers; with an average alpha of 255
            // the pixels are replaced outright.
            fillRectBlended(image, bx, by, bxLast, byLast, qRgba(int(r / n), int(g / n), int(b / n), int(a / n)));
        }
    }
}

// Both images are read as QRgb words, so the tile must be 32-bit with straight alpha, as
// resizeTileNearest returns it.
void _stampMosaicTileOnImage(QImage &image, const QImage &tile, QPointF c)
{
    if (image.isNull() || tile.isNull())
        return;
    const int cx = roundHalfAway(c.x()), cy = roundHalfAway(c.y());
    const int tw = tile.width(), th = tile.height();
    const int W = image.width(), H = image.height();
    for (int i = 0; i < th; ++i) {
        // A 28 pixel tile covers offsets -14 to 13 around the centre; parts outside the image are
        // skipped.
        const int y = cy + i - th / 2;
        if (y < 0 || y >= H)
            continue;
        const QRgb *trow = reinterpret_cast<const QRgb *>(tile.constScanLine(i));
        QRgb *irow = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int j = 0; j < tw; ++j) {
            const int x = cx + j - tw / 2;
            if (x < 0 || x >= W)
                continue;
            const QRgb t = trow[j], s = irow[x];
            // An opaque tile pixel of 200 over 100 gives 100 x 0.3 + 200 x 0.7 = 170. The image
            // keeps its own alpha.
            const double alpha = (qAlpha(t) / 255.0) * 0.7;
            auto mix = [alpha](int sv, int tv) { return std::clamp(roundHalfAway(sv * (1 - alpha) + tv * alpha), 0, 255); };
            irow[x] = qRgba(mix(qRed(s), qRed(t)), mix(qGreen(s), qGreen(t)), mix(qBlue(s), qBlue(t)), qAlpha(s));
        }
    }
}

void _drawMosaicPathOnImage(QImage &image, const QList<QPointF> &points, const QImage &tilePixels, double scale)
{
    if (points.isEmpty() || image.isNull())
        return;
    // Written as a negation so that NaN also ends up as 1.
    if (!(scale > 1) || !std::isfinite(scale))
        scale = 1;
    // Caps the squares: at 16 the reach is 224, the block 128 and the tile 448 pixels. A scale of
    // 1.5 gives 21, 12 and 42.
    scale = std::min(scale, 16.0);
    const int reach = roundHalfAway(kMosaicReach * scale), block = roundHalfAway(kMosaicBlock * scale);
    const int tileSize = roundHalfAway(kMosaicTileSize * scale);
    // One list for both passes, so each stamp lies exactly on a pixelated square.
    const QList<QPointF> centres = ScreenshotPainter::_spacedPathPoints(points);
    for (const QPointF &c : centres)
        _applyMosaicAt(image, _clampToImageBounds(c, image), reach, block);
    if (tilePixels.isNull())
        return;
    // Stamps go over the pixelated stroke as a second pass, so a later point's
    // pixelation never blurs an earlier stamp and every stamp keeps its look.
    const QImage tile = resizeTileNearest(tilePixels, tileSize); // once per stroke
    for (const QPointF &c : centres)
        _stampMosaicTileOnImage(image, tile, _clampToImageBounds(c, image));
}

} // namespace ombrix::screenshot::imaging
