#include "image_embedding.h"

#include "merge_error.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <qpdf/QPDF.hh>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace ombrix::pdf_merge {

namespace {

struct JpegInfo {
    int width = 0, height = 0, components = 0, bits = 8;
    bool adobe = false;
    bool exifSeen = false;
    int orientation = 1; // EXIF: 1 upright, 2-8 turned and/or mirrored
};

// The Orientation tag (0x0112) of IFD0 in an EXIF TIFF block; 1 when absent or unreadable.
int exifOrientation(const unsigned char *t, qsizetype n)
{
    if (n < 8)
        return 1;
    bool big = false;
    if (t[0] == 'M' && t[1] == 'M')
        big = true;
    else if (!(t[0] == 'I' && t[1] == 'I'))
        return 1;
    auto u16 = [&](qint64 at) -> quint32 { return big ? (t[at] << 8) | t[at + 1] : t[at] | (t[at + 1] << 8); };
    auto u32 = [&](qint64 at) -> quint32 {
        return big ? (u16(at) << 16) | u16(at + 2) : u16(at) | (u16(at + 2) << 16);
    };
    if (u16(2) != 42)
        return 1;
    const qint64 ifd = u32(4);
    if (ifd < 8 || ifd + 2 > n)
        return 1;
    const quint32 count = u16(ifd);
    for (quint32 k = 0; k < count; ++k) {
        const qint64 entry = ifd + 2 + 12 * qint64(k);
        if (entry + 12 > n)
            return 1;
        if (u16(entry) != 0x0112)
            continue;
        if (u16(entry + 2) != 3 || u32(entry + 4) != 1) // one SHORT
            return 1;
        const quint32 value = u16(entry + 8);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

// Reads the frame header of a JPEG stream; false when there is none.
bool readJpegInfo(const QByteArray &bytes, JpegInfo &info)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    qsizetype i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF)
            return false;
        unsigned char marker = p[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (i + 2 > n)
            return false;
        const int length = (p[i] << 8) | p[i + 1];
        if (length < 2 || i + length > n)
            return false;
        if (marker == 0xEE && length >= 7 && std::memcmp(p + i + 2, "Adobe", 5) == 0)
            info.adobe = true;
        // The first EXIF block counts, as in image viewers.
        if (marker == 0xE1 && !info.exifSeen && length >= 8 && std::memcmp(p + i + 2, "Exif\0\0", 6) == 0) {
            info.exifSeen = true;
            info.orientation = exifOrientation(p + i + 8, length - 8);
        }
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (length < 8)
                return false;
            info.bits = p[i + 2];
            info.height = (p[i + 3] << 8) | p[i + 4];
            info.width = (p[i + 5] << 8) | p[i + 6];
            info.components = p[i + 7];
            return info.width > 0 && info.height > 0
                && (info.components == 1 || info.components == 3 || info.components == 4);
        }
        if (marker == 0xDA || marker == 0xD9)
            return false;
        i += length;
    }
    return false;
}

QPDFObjectHandle jpegXObject(QPDF &pdf, const QByteArray &bytes, const JpegInfo &info)
{
    QPDFObjectHandle image = pdf.newStream();
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(info.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(info.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(info.bits));
    const char *space = info.components == 1 ? "/DeviceGray" : info.components == 3 ? "/DeviceRGB" : "/DeviceCMYK";
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(space));
    if (info.components == 4 && info.adobe) // Adobe writes CMYK inverted
        dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
    image.replaceStreamData(bytes.toStdString(), QPDFObjectHandle::newName("/DCTDecode"),
                            QPDFObjectHandle::newNull());
    return image;
}

// PNG row filtering (as PNG files use it) before Flate: photos and scans
// compress far better than with Flate alone. Each row picks the filter with the
// smallest sum of absolute differences, the usual heuristic.
std::string pngFiltered(const std::string &samples, size_t rowBytes, size_t pixelBytes)
{
    const size_t rows = rowBytes ? samples.size() / rowBytes : 0;
    std::string out(rows * (rowBytes + 1), '\0');
    std::string candidate(rowBytes, '\0'), best(rowBytes, '\0');
    const std::string zero(rowBytes, '\0');
    for (size_t y = 0; y < rows; ++y) {
        const auto *cur = reinterpret_cast<const unsigned char *>(samples.data() + y * rowBytes);
        const auto *up = reinterpret_cast<const unsigned char *>(y ? samples.data() + (y - 1) * rowBytes : zero.data());
        std::uint64_t bestCost = ~std::uint64_t(0); // a row sum can pass 32 bits (long is 32 on Windows)
        unsigned char bestType = 0;
        for (unsigned char type = 0; type < 5; ++type) {
            std::uint64_t cost = 0;
            for (size_t i = 0; i < rowBytes; ++i) {
                const int a = i >= pixelBytes ? cur[i - pixelBytes] : 0;
                const int b = up[i];
                const int c = i >= pixelBytes ? up[i - pixelBytes] : 0;
                int predicted = 0;
                switch (type) {
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4: {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default: break;
                }
                const auto v = static_cast<unsigned char>(cur[i] - predicted);
                candidate[i] = char(v);
                cost += v < 128 ? v : 256 - v;
            }
            if (cost < bestCost) {
                bestCost = cost;
                bestType = type;
                best.swap(candidate);
            }
        }
        out[y * (rowBytes + 1)] = char(bestType);
        std::memcpy(out.data() + y * (rowBytes + 1) + 1, best.data(), rowBytes);
    }
    return out;
}

QPDFObjectHandle rawImage(QPDF &pdf, int width, int height, const char *space, int bits, std::string &&samples)
{
    const int colors = std::strcmp(space, "/DeviceGray") == 0 ? 1 : 3;
    QPDFObjectHandle image = pdf.newStream();
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(bits));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(space));

    const size_t pixelBytes = size_t(colors) * size_t(bits / 8);
    const std::string filtered = pngFiltered(samples, pixelBytes * size_t(width), pixelBytes);
    samples = std::string(); // the raw copy is no longer needed
    // qCompress writes a 4-byte length and then a plain zlib stream: Flate's format.
    const QByteArray packed = qCompress(reinterpret_cast<const uchar *>(filtered.data()), qsizetype(filtered.size()), 6);
    QPDFObjectHandle parms = QPDFObjectHandle::newDictionary();
    parms.replaceKey("/Predictor", QPDFObjectHandle::newInteger(15));
    parms.replaceKey("/Colors", QPDFObjectHandle::newInteger(colors));
    parms.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(bits));
    parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(width));
    image.replaceStreamData(std::string(packed.constData() + 4, size_t(packed.size() - 4)),
                            QPDFObjectHandle::newName("/FlateDecode"), parms);
    return image;
}

// Decoded samples, rows top to bottom, 16-bit samples big-endian as PDF wants them.
struct Pixels {
    int width = 0, height = 0;
    int channels = 0; // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
    int bits = 8;     // 8 or 16 a sample
    std::string samples;
};

enum class PngResult { Ok, Broken, TooLarge };

struct PngSource {
    const unsigned char *data;
    size_t size;
    size_t at;
};

void pngRead(png_structp png, png_bytep out, size_t n)
{
    auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (n > source->size - source->at)
        png_error(png, "truncated");
    std::memcpy(out, source->data + source->at, n);
    source->at += n;
}

void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// Every PNG kind through libpng itself (Qt's reader garbles 16-bit RGB with a
// transparent colour): palettes, 1-, 2- and 4-bit grey and tRNS expand to 8-bit
// samples plus alpha, 16-bit stays 16-bit. The header's size is checked before
// any pixel memory is taken; `out` then carries the claimed size.
PngResult decodePng(const QByteArray &bytes, Pixels &out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return PngResult::Broken;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return PngResult::Broken;
    }
    PngSource source{reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()), 0};
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngResult::Broken;
    }
    png_set_read_fn(png, &source, pngRead);
    png_read_info(png, info);
    out.width = int(png_get_image_width(png, info));
    out.height = int(png_get_image_height(png, info));
    if (qint64(out.width) * out.height > kMaxImagePixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngResult::TooLarge;
    }
    png_set_expand(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.channels = png_get_channels(png, info);
    out.bits = png_get_bit_depth(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (out.width <= 0 || out.height <= 0 || out.channels < 1 || out.channels > 4
        || (out.bits != 8 && out.bits != 16) || rowBytes != size_t(out.width) * out.channels * (out.bits / 8)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngResult::Broken;
    }
    out.samples.assign(rowBytes * size_t(out.height), '\0');
    rows.resize(size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        rows[size_t(y)] = reinterpret_cast<png_bytep>(out.samples.data()) + rowBytes * size_t(y);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return PngResult::Ok;
}

// Pictures of other formats the codec reads, taken from one of four known
// layouts whatever the codec produced (1-bit with a transparent entry among them).
Pixels pixelsOf(const QImage &decoded)
{
    const bool wide = decoded.depth() == 64 || decoded.format() == QImage::Format_Grayscale16;
    bool gray = decoded.format() == QImage::Format_Grayscale8 || decoded.format() == QImage::Format_Grayscale16;
    if (decoded.colorCount() > 0) { // 1-bit and palette pictures: grey when every entry is
        const QList<QRgb> table = decoded.colorTable();
        gray = std::all_of(table.begin(), table.end(),
                           [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); });
    }
    const bool alpha = decoded.hasAlphaChannel();
    const QImage::Format format = gray && !alpha ? (wide ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8)
                                                 : (wide ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
    const QImage img = decoded.convertToFormat(format);
    if (img.isNull() || img.format() != format || img.size() != decoded.size())
        throw std::runtime_error("Cannot convert the image's pixels.");

    Pixels px;
    px.width = img.width();
    px.height = img.height();
    px.bits = wide ? 16 : 8;
    const int stride = gray && !alpha ? 1 : 4; // samples a pixel in `img`
    px.channels = gray ? (alpha ? 2 : 1) : (alpha ? 4 : 3);
    px.samples.resize(size_t(px.width) * size_t(px.height) * size_t(px.channels * px.bits / 8));
    auto *o = reinterpret_cast<unsigned char *>(px.samples.data());
    for (int y = 0; y < px.height; ++y) {
        const uchar *line = img.constScanLine(y);
        for (int x = 0; x < px.width; ++x) {
            for (int k = 0; k < px.channels; ++k) {
                // Grey with alpha came through RGBA: its red is the grey.
                const int from = x * stride + (gray && alpha && k == 1 ? 3 : k);
                if (wide) {
                    const quint16 v = reinterpret_cast<const quint16 *>(line)[from];
                    *o++ = uchar(v >> 8);
                    *o++ = uchar(v & 0xFF);
                } else {
                    *o++ = line[from];
                }
            }
        }
    }
    return px;
}

// Samples as an image XObject, alpha split off into a soft mask when the
// picture has any transparency.
QPDFObjectHandle pixelXObject(QPDF &pdf, Pixels &&px)
{
    const bool alpha = px.channels == 2 || px.channels == 4;
    const int colors = px.channels >= 3 ? 3 : 1;
    const size_t bytesPerSample = size_t(px.bits / 8);
    const size_t pixels = size_t(px.width) * size_t(px.height);
    if (px.samples.size() != pixels * px.channels * bytesPerSample)
        throw std::runtime_error("Cannot convert the image's pixels.");
    if (!alpha)
        return rawImage(pdf, px.width, px.height, colors == 1 ? "/DeviceGray" : "/DeviceRGB", px.bits,
                        std::move(px.samples));

    std::string color(pixels * colors * bytesPerSample, '\0');
    std::string mask(pixels * bytesPerSample, '\0');
    bool anyTransparency = false;
    const auto *in = reinterpret_cast<const unsigned char *>(px.samples.data());
    auto *c = reinterpret_cast<unsigned char *>(color.data());
    auto *m = reinterpret_cast<unsigned char *>(mask.data());
    const size_t colorBytes = colors * bytesPerSample;
    for (size_t i = 0; i < pixels; ++i) {
        std::memcpy(c, in, colorBytes);
        c += colorBytes;
        in += colorBytes;
        for (size_t b = 0; b < bytesPerSample; ++b) {
            anyTransparency |= in[b] != 0xFF;
            *m++ = in[b];
        }
        in += bytesPerSample;
    }
    px.samples = std::string();
    QPDFObjectHandle image =
        rawImage(pdf, px.width, px.height, colors == 1 ? "/DeviceGray" : "/DeviceRGB", px.bits, std::move(color));
    if (anyTransparency) {
        QPDFObjectHandle smask = rawImage(pdf, px.width, px.height, "/DeviceGray", px.bits, std::move(mask));
        image.getDict().replaceKey("/SMask", smask);
    }
    return image;
}

} // namespace

EmbeddedImage embedImage(QPDF &pdf, QByteArray bytes, const QString &name)
{
    const MergeError readFailed(QStringLiteral("Image read failed for ") + name + QStringLiteral("."));
    // A header may claim any size: refuse before anything is allocated for it.
    auto tooLarge = [&](qint64 width, qint64 height) {
        return MergeError(QStringLiteral("Image read failed for %1: %2 × %3 pixels is more than an image may have "
                                         "(%4 megapixels).")
                              .arg(name)
                              .arg(width)
                              .arg(height)
                              .arg(kMaxImagePixels / 1'000'000));
    };

    EmbeddedImage out;
    if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"))) {
        Pixels px;
        switch (decodePng(bytes, px)) {
        case PngResult::TooLarge: throw tooLarge(px.width, px.height);
        case PngResult::Broken: throw readFailed;
        case PngResult::Ok: break;
        }
        out.width = px.width;
        out.height = px.height;
        bytes = QByteArray(); // the samples replace the file from here on
        out.xobject = pixelXObject(pdf, std::move(px));
        return out;
    }

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize claimed = reader.size();
    if (claimed.isValid() && qint64(claimed.width()) * claimed.height() > kMaxImagePixels)
        throw tooLarge(claimed.width(), claimed.height());
    reader.setAllocationLimit(kMaxDecodedMegabytes);
    const QImage decoded = reader.read();
    buffer.close();
    if (decoded.isNull())
        throw readFailed;
    if (qint64(decoded.width()) * decoded.height() > kMaxImagePixels) // a header that lied
        throw tooLarge(decoded.width(), decoded.height());

    JpegInfo jpeg;
    if (readJpegInfo(bytes, jpeg)) {
        out.xobject = jpegXObject(pdf, bytes, jpeg);
        // Phones store the sensor's rows and say in EXIF how to turn them:
        // the bytes stay as they are and the page turns the picture upright.
        out.orientation = jpeg.orientation;
        out.width = jpeg.width;
        out.height = jpeg.height;
    } else {
        out.width = decoded.width();
        out.height = decoded.height();
        out.xobject = pixelXObject(pdf, pixelsOf(decoded));
    }
    return out;
}

} // namespace ombrix::pdf_merge
