#include "image_embedding.h"

#include "file_list.h"
#include "jpeg_stream.h"
#include "merge_error.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace ombrix::pdf_merge {

std::shared_ptr<Buffer> readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open %1: %2").arg(_fileNameOf(path), file.errorString()).toStdString());
    auto readFailed = [&] {
        return std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(_fileNameOf(path), file.errorString()).toStdString());
    };
    // Sized once from the file; a file that changes meanwhile is read as it is then.
    const qint64 expected = file.size();
    auto bytes = std::make_shared<Buffer>(size_t(std::max<qint64>(expected, 0)));
    qint64 got = 0;
    while (got < expected) {
        const qint64 n = file.read(reinterpret_cast<char *>(bytes->getBuffer()) + got, expected - got);
        if (n < 0)
            throw readFailed();
        if (n == 0)
            break;
        got += n;
    }
    const QByteArray more = file.readAll(); // grew while being read
    if (file.error() != QFileDevice::NoError)
        throw readFailed();
    if (got == expected && more.isEmpty())
        return bytes;
    auto exact = std::make_shared<Buffer>(size_t(got + more.size()));
    std::memcpy(exact->getBuffer(), bytes->getBuffer(), size_t(got));
    std::memcpy(exact->getBuffer() + got, more.constData(), size_t(more.size()));
    return exact;
}

namespace {

// Decoded samples, rows top to bottom, 16-bit samples big-endian as PDF wants them.
struct Pixels {
    int width = 0, height = 0;
    int channels = 0; // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
    int bits = 8;     // 8 or 16 a sample
    const unsigned char *samples = nullptr;
    size_t rowBytes() const { return size_t(width) * size_t(channels) * size_t(bits / 8); }
};

unsigned char *sized(std::vector<unsigned char> &v, size_t n)
{
    if (v.size() < n)
        v.resize(n);
    return v.data();
}

// PNG row filtering (as PNG files use it) before Flate: photos and scans
// compress far better than with Flate alone. Each row picks the filter with the
// smallest sum of absolute differences, the usual heuristic (the first of equal
// ones). `up` is the previous row (zeros above the first); `work` holds two
// rows. Writes the filter type and the filtered row to `out` (rowBytes + 1 bytes).
void filterRow(const unsigned char *cur, const unsigned char *up, size_t n, size_t bpp, unsigned char *work,
               unsigned char *out)
{
    auto cost = [n](const unsigned char *v) {
        std::uint64_t sum = 0; // a row sum can pass 32 bits (long is 32 on Windows)
        for (size_t i = 0; i < n; ++i)
            sum += v[i] < 128 ? v[i] : 256 - v[i];
        return sum;
    };
    unsigned char *candidate = work, *best = work + n;
    const unsigned char *bestRow = cur; // type 0: the row itself
    std::uint64_t bestCost = cost(cur);
    unsigned char bestType = 0;
    auto consider = [&](unsigned char type) {
        const std::uint64_t c = cost(candidate);
        if (c < bestCost) {
            bestCost = c;
            bestType = type;
            std::swap(candidate, best);
            bestRow = best;
        }
    };
    const size_t head = std::min(bpp, n);
    for (size_t i = 0; i < head; ++i) // Sub
        candidate[i] = cur[i];
    for (size_t i = bpp; i < n; ++i)
        candidate[i] = static_cast<unsigned char>(cur[i] - cur[i - bpp]);
    consider(1);
    for (size_t i = 0; i < n; ++i) // Up
        candidate[i] = static_cast<unsigned char>(cur[i] - up[i]);
    consider(2);
    for (size_t i = 0; i < head; ++i) // Average
        candidate[i] = static_cast<unsigned char>(cur[i] - up[i] / 2);
    for (size_t i = bpp; i < n; ++i)
        candidate[i] = static_cast<unsigned char>(cur[i] - (cur[i - bpp] + up[i]) / 2);
    consider(3);
    for (size_t i = 0; i < head; ++i) // Paeth: with nothing to the left it predicts from above
        candidate[i] = static_cast<unsigned char>(cur[i] - up[i]);
    for (size_t i = bpp; i < n; ++i) {
        const int a = cur[i - bpp], b = up[i], c = up[i - bpp];
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        candidate[i] = static_cast<unsigned char>(cur[i] - ((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c)));
    }
    consider(4);
    out[0] = bestType;
    std::memcpy(out + 1, bestRow, n);
}

// One plane of the samples (the colour channels, or the alpha channel) as a
// Flate stream with PNG predictors: each row is taken out, filtered and
// deflated in turn, so no filtered copy of the picture is ever made.
PreparedStream flatePlane(ImageScratch &s, const Pixels &px, int first, int count, const char *colorSpace)
{
    const size_t sampleBytes = size_t(px.bits / 8);
    const size_t pixelBytes = size_t(count) * sampleBytes;
    const size_t rowBytes = size_t(px.width) * pixelBytes;
    const size_t stride = size_t(px.channels) * sampleBytes;
    const bool whole = first == 0 && count == px.channels; // rows used in place
    unsigned char *rows = sized(s.rows, 6 * (rowBytes + 1));
    unsigned char *current = rows, *previous = rows + rowBytes + 1, *work = rows + 2 * (rowBytes + 1),
                  *filtered = rows + 4 * (rowBytes + 1), *zeros = rows + 5 * (rowBytes + 1);
    std::memset(zeros, 0, rowBytes); // the row above the first

    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK)
        throw std::bad_alloc();
    const size_t total = size_t(px.height) * (rowBytes + 1);
    const size_t bound = deflateBound(&z, uLong(total));
    z.next_out = sized(s.packed, bound);
    z.avail_out = uInt(bound);
    const unsigned char *up = zeros;
    for (int y = 0; y < px.height; ++y) {
        const unsigned char *source = px.samples + size_t(y) * px.rowBytes();
        const unsigned char *row = source;
        if (!whole) {
            for (int x = 0; x < px.width; ++x)
                std::memcpy(current + size_t(x) * pixelBytes, source + size_t(x) * stride + size_t(first) * sampleBytes,
                            pixelBytes);
            row = current;
        }
        filterRow(row, up, rowBytes, pixelBytes, work, filtered);
        z.next_in = filtered;
        z.avail_in = uInt(rowBytes + 1);
        const bool last = y + 1 == px.height;
        const int result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        if ((last ? result != Z_STREAM_END : result != Z_OK) || z.avail_in != 0) {
            deflateEnd(&z);
            throw std::runtime_error("Cannot compress the image's pixels.");
        }
        if (!whole) {
            std::swap(current, previous);
            up = previous;
        } else {
            up = source;
        }
    }
    const size_t packed = size_t(z.total_out);
    deflateEnd(&z);

    PreparedStream stream;
    stream.data = std::make_shared<Buffer>(packed);
    std::memcpy(stream.data->getBuffer(), s.packed.data(), packed);
    stream.width = px.width;
    stream.height = px.height;
    stream.bits = px.bits;
    stream.colorSpace = colorSpace;
    stream.colors = count;
    return stream;
}

// Samples as image streams, alpha split off into a soft mask when the picture
// has any transparency.
PreparedImage pixelImage(ImageScratch &scratch, const Pixels &px)
{
    const bool alpha = px.channels == 2 || px.channels == 4;
    const int colors = px.channels >= 3 ? 3 : 1;
    const char *space = colors == 1 ? "/DeviceGray" : "/DeviceRGB";
    PreparedImage image;
    image.image = flatePlane(scratch, px, 0, colors, space);
    if (!alpha)
        return image;
    // A fully opaque alpha channel needs no mask.
    const size_t sampleBytes = size_t(px.bits / 8), stride = size_t(px.channels) * sampleBytes;
    const size_t pixels = size_t(px.width) * size_t(px.height);
    bool anyTransparency = false;
    for (size_t i = 0; i < pixels && !anyTransparency; ++i) {
        const unsigned char *a = px.samples + i * stride + size_t(colors) * sampleBytes;
        anyTransparency = a[0] != 0xFF || (sampleBytes == 2 && a[1] != 0xFF);
    }
    if (anyTransparency)
        image.softMask = flatePlane(scratch, px, colors, 1, "/DeviceGray");
    // Only colour went into the first stream: alpha-less pixels of the colour plane.
    return image;
}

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
// any pixel memory is taken; `out` then carries the claimed size. The samples
// go to `scratch`.
PngResult decodePng(ImageScratch &scratch, const Buffer &bytes, Pixels &out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return PngResult::Broken;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return PngResult::Broken;
    }
    PngSource source{bytes.getBuffer(), bytes.getSize(), 0};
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
        || (out.bits != 8 && out.bits != 16) || rowBytes != out.rowBytes()) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngResult::Broken;
    }
    unsigned char *samples = sized(scratch.samples, rowBytes * size_t(out.height));
    rows.resize(size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        rows[size_t(y)] = samples + rowBytes * size_t(y);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    out.samples = samples;
    return PngResult::Ok;
}

// Pictures of other formats the codec reads, taken from one of four known
// layouts whatever the codec produced (1-bit with a transparent entry among them).
Pixels pixelsOf(ImageScratch &scratch, const QImage &decoded)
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
    unsigned char *o = sized(scratch.samples, px.rowBytes() * size_t(px.height));
    px.samples = o;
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

QPDFObjectHandle streamOf(QPDF &pdf, PreparedStream &&s)
{
    QPDFObjectHandle image = pdf.newStream();
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(s.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(s.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(s.bits));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(s.colorSpace));
    if (s.invertedCmyk)
        dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
    if (s.dct) {
        image.replaceStreamData(std::move(s.data), QPDFObjectHandle::newName("/DCTDecode"),
                                QPDFObjectHandle::newNull());
        return image;
    }
    QPDFObjectHandle parms = QPDFObjectHandle::newDictionary();
    parms.replaceKey("/Predictor", QPDFObjectHandle::newInteger(15));
    parms.replaceKey("/Colors", QPDFObjectHandle::newInteger(s.colors));
    parms.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(s.bits));
    parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(s.width));
    image.replaceStreamData(std::move(s.data), QPDFObjectHandle::newName("/FlateDecode"), parms);
    return image;
}

} // namespace

PreparedImage prepareImage(const QString &path, ImageScratch &scratch)
{
    const QString name = _fileNameOf(path);
    std::shared_ptr<Buffer> bytes = readWholeFile(path);
    const auto *data = bytes->getBuffer();
    const qsizetype size = qsizetype(bytes->getSize());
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

    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) {
        Pixels px;
        switch (decodePng(scratch, *bytes, px)) {
        case PngResult::TooLarge: throw tooLarge(px.width, px.height);
        case PngResult::Broken: throw readFailed;
        case PngResult::Ok: break;
        }
        bytes.reset(); // the samples replace the file from here on
        return pixelImage(scratch, px);
    }

    const char *chars = reinterpret_cast<const char *>(data);
    if (looksLikeJpeg(chars, size)) {
        // Checked from its markers, not decoded: the bytes go in as they are.
        JpegInfo jpeg;
        switch (checkJpeg(chars, size, kMaxImagePixels, jpeg)) {
        case JpegCheck::TooLarge: throw tooLarge(jpeg.width, jpeg.height);
        case JpegCheck::Broken: throw readFailed;
        case JpegCheck::Ok: break;
        }
        PreparedImage image;
        image.image.data = std::move(bytes);
        image.image.dct = true;
        image.image.width = jpeg.width;
        image.image.height = jpeg.height;
        image.image.bits = jpeg.bits;
        image.image.colors = jpeg.components;
        image.image.colorSpace =
            jpeg.components == 1 ? "/DeviceGray" : jpeg.components == 3 ? "/DeviceRGB" : "/DeviceCMYK";
        image.image.invertedCmyk = jpeg.components == 4 && jpeg.adobe;
        // Phones store the sensor's rows and say in EXIF how to turn them:
        // the bytes stay as they are and the page turns the picture upright.
        image.orientation = jpeg.orientation;
        return image;
    }

    const QByteArray view = QByteArray::fromRawData(chars, size);
    QBuffer buffer;
    buffer.setData(view);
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
    return pixelImage(scratch, pixelsOf(scratch, decoded));
}

PreparedImage prepareImage(const QString &path)
{
    ImageScratch scratch;
    return prepareImage(path, scratch);
}

QPDFObjectHandle imageXObject(QPDF &pdf, PreparedImage &&image)
{
    QPDFObjectHandle xobject = streamOf(pdf, std::move(image.image));
    if (image.softMask)
        xobject.getDict().replaceKey("/SMask", streamOf(pdf, std::move(*image.softMask)));
    return xobject;
}

} // namespace ombrix::pdf_merge
