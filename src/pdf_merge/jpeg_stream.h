#pragma once
// What embedding a JPEG needs, read from its markers without decoding a pixel:
// the frame header (size, components, precision), Adobe's CMYK inversion, the
// EXIF orientation, and that the stream is whole: every table and scan header
// is one a decoder takes, and the compressed data runs through its restart
// markers and byte stuffing to an EOI. A stream passes where libjpeg would
// decode it and fails where libjpeg would stop with an error; damage it only
// warns about (a corrupt Huffman code, a restart out of sequence) shows in a
// viewer too, as a smudge, and passes here as well.
#include <QtGlobal>

namespace ombrix::pdf_merge {

struct JpegInfo {
    int width = 0, height = 0, components = 0, bits = 8;
    bool progressive = false;
    bool adobe = false;
    bool exifSeen = false;
    int orientation = 1; // EXIF: 1 upright, 2-8 turned and/or mirrored
};

enum class JpegCheck {
    Ok,
    Broken,   // no frame, a table or scan header a decoder refuses, or no EOI
    TooLarge, // the frame header claims more than `maxPixels`; `info` holds the claim
};

// True when `data` starts like a JPEG stream (SOI then a marker).
bool looksLikeJpeg(const char *data, qsizetype size);

// Walks the whole stream; stops at the frame header when it claims more than `maxPixels`.
JpegCheck checkJpeg(const char *data, qsizetype size, qint64 maxPixels, JpegInfo &info);

// The Orientation tag (0x0112) of IFD0 in an EXIF TIFF block; 1 when absent or unreadable.
int exifOrientation(const unsigned char *tiff, qsizetype size);

} // namespace ombrix::pdf_merge
