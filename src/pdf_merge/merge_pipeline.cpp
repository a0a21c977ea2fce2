#include "merge_pipeline.h"

#include "file_list.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <limits>

namespace ombrix::pdf_merge {

MergeError::MergeError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString MergeError::message() const { return QString::fromStdString(what()); }

FitRect _fitRect(double w, double h, double boxWidth, double boxHeight)
{
    const double s = std::min((boxWidth - 2 * kFitMargin) / w, (boxHeight - 2 * kFitMargin) / h);
    FitRect r;
    r.left = (boxWidth - w * s) / 2;
    r.top = (boxHeight - h * s) / 2;
    r.right = r.left + w * s;
    r.bottom = r.top + h * s;
    return r;
}

namespace {

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open %1: %2").arg(_fileNameOf(path), file.errorString()).toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(_fileNameOf(path), file.errorString()).toStdString());
    return bytes;
}

std::string number(double v)
{
    // Six decimals keep a scaled page within a thousandth of a point; trailing zeros trimmed.
    QByteArray text = QByteArray::number(std::abs(v) < 5e-7 ? 0.0 : v, 'f', 6);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text.toStdString();
}

// `cm` operands that map the unit square, or a box (llx, lly, w, h), onto the
// fitted rectangle of an A4 page (whose y axis points up).
std::string placement(double scaleX, double scaleY, double offsetX, double offsetY)
{
    return number(scaleX) + " 0 0 " + number(scaleY) + " " + number(offsetX) + " " + number(offsetY) + " cm";
}

QPDFObjectHandle newA4Page(QPDF &pdf, const std::string &resourceName, QPDFObjectHandle xobject,
                           const std::string &content)
{
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, kPageWidth, kPageHeight)));
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey(resourceName, xobject);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(content));
    return pdf.makeIndirectObject(page);
}

// Writes straight into the save file so the output never sits in memory twice.
class SaveFilePipeline : public Pipeline {
public:
    explicit SaveFilePipeline(QSaveFile &file) : Pipeline("merged output", nullptr), m_file(file) {}
    void write(unsigned char const *data, size_t len) override
    {
        if (m_file.write(reinterpret_cast<const char *>(data), qint64(len)) != qint64(len))
            throw std::runtime_error(QStringLiteral("Cannot write %1: %2")
                                         .arg(_fileNameOf(m_file.fileName()), m_file.errorString())
                                         .toStdString());
    }
    void finish() override {}

private:
    QSaveFile &m_file;
};

struct JpegInfo {
    int width = 0, height = 0, components = 0, bits = 8;
    bool adobe = false;
};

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

// Decoded pixels as an image XObject (8 or 16 bits a sample), alpha split off
// into a soft mask when the picture has any transparency.
QPDFObjectHandle pixelXObject(QPDF &pdf, const QImage &decoded)
{
    const bool wide = decoded.depth() == 64 || decoded.format() == QImage::Format_Grayscale16;
    const bool gray = decoded.format() == QImage::Format_Grayscale8 || decoded.format() == QImage::Format_Grayscale16
        || decoded.format() == QImage::Format_Mono || decoded.format() == QImage::Format_MonoLSB
        || (decoded.format() == QImage::Format_Indexed8 && decoded.isGrayscale());
    const bool alpha = decoded.hasAlphaChannel();
    const int w = decoded.width(), h = decoded.height();
    const int bytesPerSample = wide ? 2 : 1;
    const int channels = gray ? 1 : 3;

    QImage img;
    if (gray && !alpha)
        img = decoded.convertToFormat(wide ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
    else
        img = decoded.convertToFormat(wide ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);

    std::string color(size_t(w) * h * channels * bytesPerSample, '\0');
    std::string mask;
    bool anyTransparency = false;
    if (alpha)
        mask.resize(size_t(w) * h * bytesPerSample);

    size_t c = 0, m = 0;
    for (int y = 0; y < h; ++y) {
        const uchar *line = img.constScanLine(y);
        if (gray && !alpha) {
            if (wide) {
                const auto *s = reinterpret_cast<const quint16 *>(line);
                for (int x = 0; x < w; ++x) {
                    color[c++] = char(s[x] >> 8);
                    color[c++] = char(s[x] & 0xFF);
                }
            } else {
                std::memcpy(color.data() + c, line, size_t(w));
                c += size_t(w);
            }
            continue;
        }
        if (wide) {
            const auto *s = reinterpret_cast<const quint16 *>(line);
            for (int x = 0; x < w; ++x, s += 4) {
                for (int k = 0; k < 3; ++k) { // PDF samples are big-endian
                    color[c++] = char(s[k] >> 8);
                    color[c++] = char(s[k] & 0xFF);
                }
                if (alpha) {
                    anyTransparency |= s[3] != 0xFFFF;
                    mask[m++] = char(s[3] >> 8);
                    mask[m++] = char(s[3] & 0xFF);
                }
            }
        } else {
            const uchar *s = line;
            for (int x = 0; x < w; ++x, s += 4) {
                color[c++] = char(s[0]);
                color[c++] = char(s[1]);
                color[c++] = char(s[2]);
                if (alpha) {
                    anyTransparency |= s[3] != 0xFF;
                    mask[m++] = char(s[3]);
                }
            }
        }
    }
    QPDFObjectHandle image =
        rawImage(pdf, w, h, channels == 1 ? "/DeviceGray" : "/DeviceRGB", 8 * bytesPerSample, std::move(color));
    if (anyTransparency) {
        QPDFObjectHandle smask = rawImage(pdf, w, h, "/DeviceGray", 8 * bytesPerSample, std::move(mask));
        image.getDict().replaceKey("/SMask", smask);
    }
    return image;
}

} // namespace

struct MergeDocument::Source {
    QByteArray bytes; // the PDF's bytes; the source reads from them until written
    QPDF pdf;
};

MergeDocument::MergeDocument() : m_pdf(std::make_unique<QPDF>())
{
    m_pdf->emptyPDF();
}

MergeDocument::~MergeDocument()
{
    // The target refers into its sources: release it first.
    m_pdf.reset();
    m_sources.clear();
}

int MergeDocument::pageCount() const
{
    return int(QPDFPageDocumentHelper(*m_pdf).getAllPages().size());
}

void MergeDocument::_appendPdfFile(const QString &path)
{
    const QString name = _fileNameOf(path);
    auto source = std::make_unique<Source>();
    source->bytes = readWholeFile(path);
    source->pdf.setSuppressWarnings(true);
    const std::string description = name.toStdString();
    source->pdf.processMemoryFile(description.c_str(), source->bytes.constData(), size_t(source->bytes.size()));

    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source->pdf).getAllPages();
    if (pages.empty())
        throw MergeError(name + QStringLiteral(" has no pages."));

    QPDFPageDocumentHelper target(*m_pdf);
    for (QPDFPageObjectHelper &page : pages) {
        // The page as a form XObject; its /Matrix carries the page's rotation.
        QPDFObjectHandle form = page.getFormXObjectForPage(true);
        QPDFObjectHandle::Rectangle bbox = form.getDict().getKey("/BBox").getArrayAsRectangle();
        QPDFMatrix matrix; // identity unless the page is rotated or scaled
        if (form.getDict().getKey("/Matrix").isMatrix())
            matrix = QPDFMatrix(form.getDict().getKey("/Matrix").getArrayAsMatrix());
        const QPDFObjectHandle::Rectangle shown = matrix.transformRectangle(bbox);
        const double w = shown.urx - shown.llx, h = shown.ury - shown.lly;
        if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h))
            throw MergeError(name + QStringLiteral(" has a page without a size."));

        const FitRect r = _fitRect(w, h, kPageWidth, kPageHeight);
        const double s = r.width() / w;
        const std::string content = "q\n"
            + placement(s, s, r.left - s * shown.llx, (kPageHeight - r.bottom) - s * shown.lly)
            + "\n/Fx0 Do\nQ\n";
        QPDFObjectHandle copied = m_pdf->copyForeignObject(form);
        target.addPage(QPDFPageObjectHelper(newA4Page(*m_pdf, "/Fx0", copied, content)), false);
    }
    m_sources.push_back(std::move(source));
}

void MergeDocument::_appendImageFile(const QString &path)
{
    const QString name = _fileNameOf(path);
    const QByteArray bytes = readWholeFile(path);
    // The codec finds the format from the content, whatever the extension says.
    const QImage decoded = QImage::fromData(bytes);
    if (decoded.isNull())
        throw MergeError(QStringLiteral("Image read failed for ") + name + QStringLiteral("."));

    JpegInfo jpeg;
    QPDFObjectHandle image;
    int w = decoded.width(), h = decoded.height();
    if (readJpegInfo(bytes, jpeg)) {
        image = jpegXObject(*m_pdf, bytes, jpeg);
        w = jpeg.width;
        h = jpeg.height;
    } else {
        image = pixelXObject(*m_pdf, decoded);
    }

    const FitRect r = _fitRect(w, h, kPageWidth, kPageHeight);
    const std::string content =
        "q\n" + placement(r.width(), r.height(), r.left, kPageHeight - r.bottom) + "\n/Im0 Do\nQ\n";
    QPDFPageDocumentHelper(*m_pdf).addPage(
        QPDFPageObjectHelper(newA4Page(*m_pdf, "/Im0", image, content)), false);
    ++m_imageCount;
}

void MergeDocument::writeTo(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()).toStdString());
    SaveFilePipeline pipeline(file);
    QPDFWriter writer(*m_pdf);
    writer.setOutputPipeline(&pipeline);
    writer.setMinimumPDFVersion("1.7");
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    if (!file.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()).toStdString());
}

QString convertedFilePath(const QString &folder, const QString &source)
{
    const qint64 micros = qint64(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    return folder + u'/' + QString::number(micros) + u'_' + _fileNameOf(source) + QStringLiteral(".pdf");
}

QString createMergeTempFolder()
{
    namespace fs = std::filesystem;
    const QString base = QDir::tempPath();
    qint64 ms = QDateTime::currentMSecsSinceEpoch();
    std::error_code error;
    fs::create_directories(fs::path(QFile::encodeName(base).toStdString()), error);
    for (int attempt = 0; attempt < 100; ++attempt, ++ms) {
        const QString folder = base + QStringLiteral("/ombrix_pdf_merge_") + QString::number(ms);
        const fs::path native(QFile::encodeName(folder).toStdString());
        // A folder that already exists may not be ours: take a fresh name instead.
        if (fs::create_directory(native, error)) {
            fs::permissions(native, fs::perms::owner_all, fs::perm_options::replace, error);
            if (error)
                throw std::runtime_error(QStringLiteral("Cannot protect the temporary folder %1: %2")
                                             .arg(QDir::toNativeSeparators(folder),
                                                  QString::fromStdString(error.message()))
                                             .toStdString());
            return folder;
        }
        if (error)
            throw std::runtime_error(QStringLiteral("Cannot create the temporary folder %1: %2")
                                         .arg(QDir::toNativeSeparators(folder), QString::fromStdString(error.message()))
                                         .toStdString());
    }
    throw std::runtime_error("Cannot create a temporary folder for the merge.");
}

QStringList _prepareFiles(const QStringList &files, WordConverter &converter)
{
    const QString folder = createMergeTempFolder();
    QStringList prepared;
    prepared.reserve(files.size());
    for (const QString &file : files)
        prepared << (isWordExtension(_extensionOf(file)) ? converter._convertWordToPdf(file, folder) : file);
    return prepared;
}

void _mergeTo(const QStringList &files, const QString &outputPath, WordConverter &converter)
{
    const QStringList prepared = _prepareFiles(files, converter);
    MergeDocument document;
    for (const QString &file : prepared) {
        const QString extension = _extensionOf(file);
        if (extension == QLatin1String("pdf"))
            document._appendPdfFile(file);
        else if (isImageExtension(extension))
            document._appendImageFile(file);
        else
            throw MergeError(_fileNameOf(file) + QStringLiteral(" is not supported yet."));
    }
    document.writeTo(outputPath);
}

QString mergeReportingFailure(const QStringList &files, const QString &outputPath, WordConverter &converter)
{
    QString description;
    try {
        _mergeTo(files, outputPath, converter);
        return QString();
    } catch (const MergeError &e) {
        description = QStringLiteral("Exception: ") + e.message();
    } catch (const std::exception &e) {
        description = QString::fromStdString(e.what());
    } catch (...) {
        description = QStringLiteral("Unknown error");
    }
    return failureTextOf(description);
}

QString failureTextOf(const QString &description)
{
    QString text = description;
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

} // namespace ombrix::pdf_merge
