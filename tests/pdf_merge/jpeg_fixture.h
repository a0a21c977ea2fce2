#pragma once
// JPEGs of the kinds cameras, scanners and print shops write, made with libjpeg
// itself: progressive scans, restart markers, Adobe CMYK, grey. Qt's writer
// makes none of these but progressive.
#include <QByteArray>
#include <QImage>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace ombrix::test {

struct JpegKind {
    bool progressive = false;
    int restartRows = 0; // a restart marker every so many rows of units
    bool cmyk = false;   // written with Adobe's APP14 marker, inverted as Adobe does
    bool grey = false;
    int quality = 85;
};

inline QByteArray jpegBytes(const QImage &source, const JpegKind &kind)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(rgb.width());
    c.image_height = JDIMENSION(rgb.height());
    c.input_components = kind.cmyk ? 4 : kind.grey ? 1 : 3;
    c.in_color_space = kind.cmyk ? JCS_CMYK : kind.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kind.quality, TRUE);
    if (kind.progressive)
        jpeg_simple_progression(&c);
    c.restart_in_rows = kind.restartRows;
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(size_t(rgb.width()) * size_t(c.input_components));
    while (c.next_scanline < c.image_height) {
        const uchar *in = rgb.constScanLine(int(c.next_scanline));
        for (int x = 0; x < rgb.width(); ++x) {
            const uchar r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2];
            if (kind.cmyk) { // stored inverted, as Photoshop does
                const uchar k = uchar(std::min({255 - r, 255 - g, 255 - b}));
                row[4 * size_t(x)] = uchar(255 - (255 - r - k));
                row[4 * size_t(x) + 1] = uchar(255 - (255 - g - k));
                row[4 * size_t(x) + 2] = uchar(255 - (255 - b - k));
                row[4 * size_t(x) + 3] = uchar(255 - k);
            } else if (kind.grey) {
                row[size_t(x)] = uchar(qGray(r, g, b));
            } else {
                row[3 * size_t(x)] = r, row[3 * size_t(x) + 1] = g, row[3 * size_t(x) + 2] = b;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

// Where the compressed data of the first scan starts and ends (its EOI or next marker).
inline std::pair<qsizetype, qsizetype> firstScan(const QByteArray &jpeg)
{
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    if (sos < 0)
        return {-1, -1};
    const int length = (uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]);
    const qsizetype start = sos + 2 + length;
    qsizetype end = start;
    while (end + 1 < jpeg.size()) {
        if (uchar(jpeg[end]) == 0xFF && uchar(jpeg[end + 1]) != 0 && (uchar(jpeg[end + 1]) < 0xD0 || uchar(jpeg[end + 1]) > 0xD7))
            break;
        ++end;
    }
    return {start, end};
}

// A run of a disk's garbage written over the middle of the first scan, as a
// bad sector or a broken download leaves it.
// Without marker bytes (0xFF) the damage decodes as a smudge.
inline QByteArray withDamagedScan(const QByteArray &jpeg, int length, quint32 seed, bool markerFree = false)
{
    const auto [start, end] = firstScan(jpeg);
    QByteArray damaged = jpeg;
    QRandomGenerator random(seed);
    const qsizetype at = start + (end - start) / 2 - length / 2;
    for (int k = 0; k < length; ++k)
        damaged[at + k] = char(random.bounded(markerFree ? 255 : 256));
    return damaged;
}

// The Huffman tables turned into comments, as motion-JPEG frames leave them
// out when they are the standard ones.
inline QByteArray withoutHuffmanTables(const QByteArray &jpeg)
{
    QByteArray out = jpeg;
    qsizetype i = 2;
    while (i + 4 <= out.size() && uchar(out[i]) == 0xFF && uchar(out[i + 1]) != 0xDA) {
        if (uchar(out[i + 1]) == 0xC4)
            out[i + 1] = char(0xFE);
        i += 2 + ((uchar(out[i + 2]) << 8) | uchar(out[i + 3]));
    }
    return out;
}

} // namespace ombrix::test
