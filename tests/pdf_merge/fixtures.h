#pragma once
// Small input files for merge tests, made on the spot.
#include <QByteArray>
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QVector>
#include <QtEndian>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <string>

namespace ombrix::test {

// Content of page `i` of a fixture: a filled rectangle whose width is the
// page's marker, so a merged page can be traced back to its source.
inline std::string markerContent(int marker)
{
    return "q 0.2 0.4 0.8 rg 10 10 " + std::to_string(marker) + " 20 re f Q\n";
}

inline std::string markerOp(int marker) { return "10 10 " + std::to_string(marker) + " 20 re"; }

// A PDF with one page per size; page i carries marker firstMarker + i.
inline void writePdf(const QString &path, const QVector<QSizeF> &sizes, int firstMarker = 100, int rotate = 0,
                     std::function<void(QPDFWriter &)> configure = {})
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper pages(pdf);
    for (int i = 0; i < sizes.size(); ++i) {
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(
                                         QPDFObjectHandle::Rectangle(0, 0, sizes[i].width(), sizes[i].height())));
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        page.replaceKey("/Contents", pdf.newStream(markerContent(firstMarker + i)));
        if (rotate)
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate));
        pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    const QByteArray name = QFile::encodeName(path);
    QPDFWriter writer(pdf, name.constData());
    if (configure)
        configure(writer);
    writer.write();
}

inline QByteArray imageBytes(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QImage gradientImage(int w, int h, bool alpha)
{
    QImage image(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor((x * 255) / qMax(1, w - 1), (y * 255) / qMax(1, h - 1), (x + y) % 256,
                                             alpha ? (x * 7 + y * 3) % 256 : 255));
    return image;
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}

// A JPEG with an EXIF APP1 segment carrying `orientation`, right after SOI.
inline QByteArray withExifOrientation(const QByteArray &jpeg, int orientation, bool bigEndian)
{
    QByteArray tiff = bigEndian ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4);
    auto u16 = [&](quint16 v) {
        char b[2];
        if (bigEndian)
            qToBigEndian(v, b);
        else
            qToLittleEndian(v, b);
        tiff.append(b, 2);
    };
    auto u32 = [&](quint32 v) {
        char b[4];
        if (bigEndian)
            qToBigEndian(v, b);
        else
            qToLittleEndian(v, b);
        tiff.append(b, 4);
    };
    u32(8);      // IFD0 right after the header
    u16(2);      // two entries: a resolution unit first, then the orientation
    u16(0x0128); // ResolutionUnit, SHORT, 1, inch
    u16(3);
    u32(1);
    u16(2);
    u16(0);
    u16(0x0112); // Orientation, SHORT, 1
    u16(3);
    u32(1);
    u16(quint16(orientation));
    u16(0);
    u32(0); // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    char len[2];
    qToBigEndian(quint16(payload.size() + 2), len);
    segment.append(len, 2);
    segment.append(payload);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace ombrix::test
