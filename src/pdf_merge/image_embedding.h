#pragma once
// Pictures as image XObjects. JPEG bytes go in unchanged, checked from their
// markers (jpeg_stream.h) without a decode; PNGs are decoded by libpng, any
// other format the codec reads by Qt, and their samples stored losslessly:
// PNG-row-filtered and deflated row by row, alpha split off as a soft mask.
// Preparing a picture touches no document, so pictures may be prepared side
// by side; only making the XObject from what was prepared needs the document.
#include <QString>

#include <qpdf/QPDFObjectHandle.hh>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Buffer;
class QPDF;

namespace ombrix::pdf_merge {

// What a decoded picture may take: above 50-megapixel phone photos, below what
// would exhaust memory (a 16-bit RGBA picture of this size decodes to 480 MB).
inline constexpr qint64 kMaxImagePixels = 60'000'000;
inline constexpr int kMaxDecodedMegabytes = 512;

// One image stream, its data as it will be written and its dictionary's values.
struct PreparedStream {
    std::shared_ptr<Buffer> data;
    int width = 0, height = 0, bits = 8;
    const char *colorSpace = "/DeviceRGB"; // or "/DeviceGray", "/DeviceCMYK"
    bool dct = false;                      // JPEG bytes; otherwise Flate with PNG predictors
    int colors = 3;                        // samples a pixel
    bool invertedCmyk = false;             // Adobe writes CMYK inverted
};

struct PreparedImage {
    PreparedStream image;
    std::optional<PreparedStream> softMask;
    int orientation = 1; // EXIF: 1 upright, 2-8 turned and/or mirrored
};

// Large buffers kept from picture to picture by whoever prepares a run of
// them: grown when a bigger picture comes, never shrunk, so a run of photos
// maps and faults them once. One per thread, owned by that thread's loop (not
// thread_local: mingw-w64's thread-local destructors corrupted the heap under Wine).
struct ImageScratch {
    std::vector<unsigned char> samples; // decoded pixels
    std::vector<unsigned char> rows;    // one plane's current and previous rows, filter candidates
    std::vector<unsigned char> packed;  // deflated output before it is copied out at its size
};

// Reads the picture at `path` whole and makes its streams; the format is
// found from the content, whatever the extension says. Throws a MergeError
// naming the file when it does not read or is too large.
PreparedImage prepareImage(const QString &path, ImageScratch &scratch);
// The same with buffers of its own, freed on return.
PreparedImage prepareImage(const QString &path);

// The prepared picture as an image XObject of `pdf` (with its soft mask).
QPDFObjectHandle imageXObject(QPDF &pdf, PreparedImage &&image);

// A file's bytes in one buffer of its size. Throws with the system's reason.
std::shared_ptr<Buffer> readWholeFile(const QString &path);

} // namespace ombrix::pdf_merge
