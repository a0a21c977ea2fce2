#pragma once
// Pictures as image XObjects: JPEG bytes go in unchanged (their frame header
// and EXIF orientation read from the file), PNGs are decoded by libpng, any
// other format the codec reads is decoded by Qt; decoded samples are stored
// losslessly, PNG-row-filtered and deflated, with alpha as a soft mask.
#include <QByteArray>
#include <QString>

#include <qpdf/QPDFObjectHandle.hh>

class QPDF;

namespace ombrix::pdf_merge {

// What a decoded picture may take: above 50-megapixel phone photos, below what
// would exhaust memory (a 16-bit RGBA picture of this size decodes to 480 MB).
inline constexpr qint64 kMaxImagePixels = 60'000'000;
inline constexpr int kMaxDecodedMegabytes = 512;

struct EmbeddedImage {
    QPDFObjectHandle xobject;
    int width = 0, height = 0; // stored pixels
    int orientation = 1;       // EXIF: 1 upright, 2-8 turned and/or mirrored
};

// The picture in `bytes` (a file's whole content; the format is found from the
// content, whatever the extension says) as an image XObject of `pdf`. Throws a
// MergeError naming `fileName` when it does not read or is too large.
EmbeddedImage embedImage(QPDF &pdf, QByteArray bytes, const QString &fileName);

} // namespace ombrix::pdf_merge
