#pragma once
#include <QImage>
#include <QList>
#include <QPointF>

namespace ombrix::screenshot::imaging {

inline constexpr int kMosaicTileSize = 28;
inline constexpr int kMosaicBlock = 8;
inline constexpr int kMosaicReach = 14;

// Nearest-neighbour resize to 28 x 28: source column = column x width / 28.
QImage resizeTileNearest(const QImage &tile, int size = kMosaicTileSize);

// Pixelates the 29 x 29 square around c in 8 x 8 averaged blocks laid from its
// clamped top-left corner (reach and block grow with a display scale).
void _applyMosaicAt(QImage &image, QPointF c, int reach = kMosaicReach, int block = kMosaicBlock);

// Blends the tile, centred on c, at 70 % of each tile pixel's alpha.
void _stampMosaicTileOnImage(QImage &image, const QImage &tile, QPointF c);

// A mosaic stroke in image pixels. Without a tile the stroke is pixelated.
// With a tile, every stamp's area is pixelated first, so what shows through
// the 30 % left by the stamp is block averages rather than the original.
// `scale` is the picture's pixels per overlay unit: the covered square is as
// large as the one seen on screen (28 units), so nothing shows that the
// preview hid.
void _drawMosaicPathOnImage(QImage &image, const QList<QPointF> &points, const QImage &tilePixels,
                            double scale = 1);

} // namespace ombrix::screenshot::imaging
