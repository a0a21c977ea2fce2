// Real office documents come through whole: filled forms and stamps, every kind
// of PNG, phone photos turned upright, pages shown the way a viewer shows them.
// Checked from outside, with poppler's renderer and text extractor.
#include "fixtures.h"
#include "form_fixture.h"
#include "png_fixture.h"
#include "render.h"
#include "merge_pipeline.h"
#include "word_converter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <zlib.h>

using namespace ombrix::pdf_merge;
using namespace ombrix::test;

namespace {

// Builds input files in a temporary folder, merges each to a PDF, and judges the output by its
// pixels, its extracted text and its object structure. Source geometry goes through _fitRect and
// devicePoint to name the pixel where a known point should land, and near compares the colour
// found there. initTestCase has to run first: it points temporary files into m_dir and skips the
// run when poppler is absent. Except for fullFilesystem, the tests take their rows from a _data
// twin. The last two tests expect the merge to fail, so they call mergeReportingFailure and check
// its message and what is left on disk.
constexpr double kA4W = 595, kA4H = 842;

// Device pixel of the rendered A4 page (at `dpi`) where the point (fx, fy) of the
// fitted content lands; fx, fy run 0..1 from the content's top left corner.
QPoint devicePoint(const FitRect &r, double fx, double fy, double dpi)
{
    // PDF lengths are in points of 1/72 inch, so k is pixels per point: 1 at the 72 dpi the tests
    // use, 2 at 144. r.top counts down from the top of the page, as image rows do, so y needs no
    // flip here.
    const double k = dpi / 72.0;
    return QPoint(int((r.left + fx * r.width()) * k), int((r.top + fy * r.height()) * k));
}

// Frames data as a PNG chunk: length, type, data, CRC, both numbers big-endian. The length counts
// the data alone while the CRC covers type and data, so an empty IEND has length 0 and still takes
// 12 bytes. Exactly four characters are read from type.
QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk;
    char len[4];
    qToBigEndian(quint32(data.size()), len);
    chunk.append(len, 4);
    const QByteArray body = QByteArray(type, 4) + data;
    chunk.append(body);
    char crc[4];
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))), crc);
    chunk.append(crc, 4);
    return chunk;
}

// A PNG whose header claims w x h pixels, with one row of real data behind it.
QByteArray pngClaiming(quint32 w, quint32 h)
{
    // IHDR is 13 bytes: width at 0, height at 4, then depth and colour type. The last three stay
    // zero, which means the standard compression and filter methods and no interlacing.
    QByteArray ihdr(13, '\0');
    qToBigEndian(w, ihdr.data());
    qToBigEndian(h, ihdr.data() + 4);
    ihdr[8] = 8; // depth
    ihdr[9] = 2; // RGB
    // One filter byte plus 64 RGB pixels makes 193 bytes, whatever width the header claims.
    // qCompress puts a four-byte length before the zlib stream; mid(4) drops it because IDAT holds
    // the bare stream.
    const QByteArray row(1 + 3 * 64, '\0');
    const QByteArray idat = qCompress(row).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat)
        + pngChunk("IEND", QByteArray());
}

// Gives an empty array both for an empty file and for one that cannot be opened, so compare the
// result with content that is not empty, as fullFilesystem does.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestMergeFidelity : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // _mergeTo takes a converter, but the sources passed here are PDF, PNG and JPEG files, none of
    // them a Word document, so a default-constructed one serves for each call.
    void merge(const QStringList &files, const QString &out)
    {
        LibreOfficeConverter unused;
        _mergeTo(files, out, unused);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The folder has to exist before TMPDIR names it, because QTemporaryDir does not create
        // missing parents. On Unix, Qt takes its temporary path from TMPDIR, so the folders made
        // by renderPage and fullFilesystem land inside m_dir. m_dir itself was created earlier, in
        // the usual place.
        const QString temp = m_dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        qputenv("TMPDIR", QFile::encodeName(temp));
        // A QSKIP in initTestCase skips all tests of the class, even oversizedImageFailsClearly,
        // which renders nothing.
        if (!haveProgram(QStringLiteral("pdftoppm")) || !haveProgram(QStringLiteral("pdftotext")))
            QSKIP("poppler-utils (pdftoppm, pdftotext) are needed to look at the output");
    }

    // Field values, stamps, ticks and ink are part of the page as it prints.
    void filledFormKeepsWhatPrints_data()
    {
        QTest::addColumn<int>("rotate");
        QTest::newRow("upright") << 0;
        QTest::newRow("page turned 90") << 90;
    }

    void filledFormKeepsWhatPrints()
    {
        QFETCH(int, rotate);
        const QString source = path(QStringLiteral("application_%1.pdf").arg(rotate));
        writeFilledForm(source);
        // The form is written upright, so the turned row reopens it and sets /Rotate. The result
        // goes to a second name because QPDF still reads objects from the source while writing.
        // QFile::rename refuses an existing target, so the source is removed first.
        if (rotate) {
            QPDF pdf;
            pdf.processFile(QFile::encodeName(source).constData());
            QPDFPageDocumentHelper(pdf).getAllPages()[0].getObjectHandle().replaceKey(
                "/Rotate", QPDFObjectHandle::newInteger(rotate));
            const QByteArray turned = QFile::encodeName(source + QStringLiteral(".r")); // outlives the writer
            QPDFWriter w(pdf, turned.constData());
            w.write();
            QVERIFY(QFile::remove(source));
            QVERIFY(QFile::rename(source + QStringLiteral(".r"), source));
        }
        const QString out = path(QStringLiteral("form_out_%1.pdf").arg(rotate));
        merge({source}, out);

        // The checks further down find neither /Annots nor /AcroForm in the output, so text found
        // here has to be drawn into the page itself rather than held in a field or annotation.
        const QString text = pdfText(out);
        for (const char *shown : {"Loan application", "JANE BORROWER 123", "LOAN 456000", "APPROVED"})
            QVERIFY2(text.contains(QLatin1String(shown)), qPrintable(QStringLiteral("%1 missing from: %2").arg(shown, text)));
        // What does not print stays out, as on paper.
        QVERIFY2(!text.contains(QLatin1String("HIDDEN NOTE")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("SCREEN ONLY")), qPrintable(text));

        QPDF merged;
        merged.processFile(QFile::encodeName(out).constData());
        auto pages = QPDFPageDocumentHelper(merged).getAllPages();
        QCOMPARE(pages.size(), size_t(1));
        QVERIFY(!pages[0].getObjectHandle().hasKey("/Annots")); // links are not carried over
        QVERIFY(!merged.getRoot().hasKey("/AcroForm"));

        const double dpi = 72;
        const QImage page = renderPage(out, 1, dpi);
        QVERIFY(!page.isNull());
        const bool turned = rotate == 90;
        // A quarter turn swaps the shown width and height, so the fit is computed from the swapped
        // pair; the stored pair would put the samples in the wrong places.
        const FitRect r = turned ? _fitRect(FormFixture::height, FormFixture::width, kA4W, kA4H)
                                 : _fitRect(FormFixture::width, FormFixture::height, kA4W, kA4H);
        // Page-space point -> fraction of the shown page from its top left.
        auto at = [&](double x, double y) {
            // PDF y grows upward and fy grows downward, hence 1 - y / height. Turning 90 clockwise
            // sends (fx, fy) to (1 - fy, fx): the upright top left corner (0, 0) becomes (1, 0),
            // the top right.
            const double fx = x / FormFixture::width, fy = 1 - y / FormFixture::height;
            return turned ? devicePoint(r, 1 - fy, fx, dpi) : devicePoint(r, fx, fy, dpi);
        };
        struct Expect {
            const char *what;
            double x, y;
            QRgb colour;
        };
        // The points are in the form's own unrotated page space, and at() applies the turn. The
        // last entry expects white, meaning nothing was painted where the hidden note sits.
        const Expect expected[] = {{"stamp", FormFixture::stampX, FormFixture::stampY + 15, qRgb(255, 0, 0)},
                                   {"tick", FormFixture::tickX, FormFixture::tickY, qRgb(0, 0, 0)},
                                   {"ink", FormFixture::inkX, FormFixture::inkY, qRgb(0, 0, 255)},
                                   {"hidden note", FormFixture::hiddenX, FormFixture::hiddenY, qRgb(255, 255, 255)}};
        for (const Expect &e : expected) {
            const QRgb seen = page.pixel(at(e.x, e.y));
            QVERIFY2(near(seen, e.colour, 40), qPrintable(QStringLiteral("%1 at %2,%3 shows %4, expected %5")
                                                              .arg(e.what).arg(at(e.x, e.y).x()).arg(at(e.x, e.y).y())
                                                              .arg(rgbText(seen), rgbText(e.colour))));
        }
    }

    // Every PNG kind: the page shows what the file's pixels mean, composited on white.
    void pngKindsRenderAsTheirSource_data()
    {
        // The values of a row must follow the order and types of these columns. trns and
        // interlaced are both bool, so swapping them in a row would still compile and run, but
        // test another kind.
        QTest::addColumn<int>("colorType");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("trns");
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<QSize>("size");
        const QSize small(24, 16);
        // With the loops below, this covers the 15 pairs of colour type and depth that PNG allows:
        // five grey, two each for grey+alpha, RGB and RGBA, and four palette. The single rows add
        // transparency, interlacing and other sizes.
        for (int depth : {1, 2, 4, 8, 16})
            QTest::addRow("grey %d", depth) << PNG_COLOR_TYPE_GRAY << depth << false << false << small;
        QTest::newRow("grey 1, white transparent, signature size")
            << PNG_COLOR_TYPE_GRAY << 1 << true << false << QSize(64, 64);
        QTest::newRow("grey 1, white transparent") << PNG_COLOR_TYPE_GRAY << 1 << true << false << small;
        QTest::newRow("grey 4, transparent") << PNG_COLOR_TYPE_GRAY << 4 << true << false << small;
        QTest::newRow("grey 8, transparent") << PNG_COLOR_TYPE_GRAY << 8 << true << false << small;
        QTest::newRow("grey 16, transparent") << PNG_COLOR_TYPE_GRAY << 16 << true << false << small;
        for (int depth : {8, 16}) {
            QTest::addRow("grey+alpha %d", depth) << PNG_COLOR_TYPE_GRAY_ALPHA << depth << false << false << small;
            QTest::addRow("RGB %d", depth) << PNG_COLOR_TYPE_RGB << depth << false << false << small;
            QTest::addRow("RGB %d, transparent", depth) << PNG_COLOR_TYPE_RGB << depth << true << false << small;
            QTest::addRow("RGBA %d", depth) << PNG_COLOR_TYPE_RGBA << depth << false << false << small;
        }
        for (int depth : {1, 2, 4, 8}) {
            QTest::addRow("palette %d", depth) << PNG_COLOR_TYPE_PALETTE << depth << false << false << small;
            QTest::addRow("palette %d, tRNS", depth) << PNG_COLOR_TYPE_PALETTE << depth << true << false << small;
        }
        QTest::newRow("palette 1, tRNS, signature size") << PNG_COLOR_TYPE_PALETTE << 1 << true << false << QSize(64, 64);
        QTest::newRow("interlaced grey 1, transparent") << PNG_COLOR_TYPE_GRAY << 1 << true << true << small;
        QTest::newRow("interlaced palette 4, tRNS") << PNG_COLOR_TYPE_PALETTE << 4 << true << true << small;
        QTest::newRow("interlaced RGB 16") << PNG_COLOR_TYPE_RGB << 16 << false << true << small;
        QTest::newRow("interlaced RGBA 8, tall") << PNG_COLOR_TYPE_RGBA << 8 << false << true << QSize(12, 30);
        QTest::newRow("interlaced grey+alpha 16") << PNG_COLOR_TYPE_GRAY_ALPHA << 16 << false << true << small;
    }

    void pngKindsRenderAsTheirSource()
    {
        QFETCH(int, colorType);
        QFETCH(int, depth);
        QFETCH(bool, trns);
        QFETCH(bool, interlaced);
        QFETCH(QSize, size);
        const QString source = path(QStringLiteral("kind.png"));
        const PngKind kind{colorType, depth, trns, interlaced};
        QVERIFY(writePng(source, size.width(), size.height(), kind));

        const QString out = path(QStringLiteral("kind_out.pdf"));
        merge({source}, out);
        const double dpi = 72;
        const QImage page = renderPage(out, 1, dpi);
        QVERIFY(!page.isNull());
        const FitRect r = _fitRect(size.width(), size.height(), kA4W, kA4H);
        int wrong = 0;
        QString first;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb src = pngMeaning(x, y, kind);
                const int a = qAlpha(src);
                // Composites on white in integers; adding 127 before dividing by 255 rounds to
                // nearest. Black at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127, alpha 0
                // gives 255, and alpha 255 returns c unchanged.
                auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
                const QRgb expected = qRgb(over(qRed(src)), over(qGreen(src)), over(qBlue(src)));
                // The added half aims at the centre of a source pixel, away from the borders it
                // shares with its neighbours: x = 0 in a 24-wide image gives 0.5 / 24, about
                // 0.021.
                const QPoint at = devicePoint(r, (x + 0.5) / size.width(), (y + 0.5) / size.height(), dpi);
                const QRgb seen = page.pixel(at);
                // PNG is lossless, so 3 per channel leaves room for little more than rounding,
                // against 40 where JPEG loss or edges come in.
                if (!near(seen, expected, 3)) {
                    // wrong++ yields the old count, so the text is built for the first mismatch
                    // alone while the loop goes on counting.
                    if (!wrong++)
                        first = QStringLiteral("pixel %1,%2 renders %3, source %4")
                                    .arg(x).arg(y).arg(rgbText(seen), rgbText(expected));
                }
            }
        }
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 pixels differ; first: %2").arg(wrong).arg(first)));
    }

    // A phone photo carries its turn in EXIF; the page shows it upright while the
    // JPEG's bytes go in unchanged.
    void jpegOrientationShownUpright_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("bigEndian");
        // Odd orientations get little-endian EXIF and even ones big-endian, so each byte order is
        // tried with four of the eight values.
        for (int o = 1; o <= 8; ++o)
            QTest::addRow("orientation %d", o) << o << (o % 2 == 0);
    }

    void jpegOrientationShownUpright()
    {
        QFETCH(int, orientation);
        QFETCH(bool, bigEndian);
        // As stored by the camera: four coloured quarters, wider than tall.
        QImage stored(80, 48, QImage::Format_RGB32);
        QPainter painter(&stored);
        painter.fillRect(0, 0, 40, 24, QColor(220, 30, 30));
        painter.fillRect(40, 0, 40, 24, QColor(30, 200, 30));
        painter.fillRect(0, 24, 40, 24, QColor(30, 30, 220));
        painter.fillRect(40, 24, 40, 24, QColor(240, 220, 20));
        // Ends painting before the image is encoded; otherwise the painter would stay active on it
        // until the function returns.
        painter.end();
        const QByteArray bytes = withExifOrientation(imageBytes(stored, "jpg", 95), orientation, bigEndian);
        const QString source = path(QStringLiteral("phone_%1.jpg").arg(orientation));
        writeBytes(source, bytes);

        // How an image viewer shows it.
        QImageReader reader(source);
        // QImageReader ignores the EXIF turn unless asked. Once applied, orientations 5 to 8 swap
        // the axes, so the 80 x 48 picture reads as 48 x 80.
        reader.setAutoTransform(true);
        const QImage upright = reader.read();
        QVERIFY(!upright.isNull());
        QCOMPARE(upright.size(), orientation >= 5 ? QSize(48, 80) : QSize(80, 48));

        const QString out = path(QStringLiteral("phone_out.pdf"));
        merge({source}, out);

        QPDF pdf;
        pdf.processFile(QFile::encodeName(out).constData());
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        QCOMPARE(pages.size(), size_t(1));
        // The raw stream is not decoded, so the comparison covers the entire JPEG file, EXIF
        // included. The lookup relies on the image being named /Im0 directly in the page's
        // resources, not inside a form XObject.
        QPDFObjectHandle image = pages[0].getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im0");
        auto raw = image.getRawStreamData();
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(raw->getBuffer()), qsizetype(raw->getSize())), bytes);
        // This is the stored width even for orientations 5 to 8, which show 48 columns: the turn
        // belongs to how the image is drawn, not to its samples.
        QCOMPARE(image.getDict().getKey("/Width").getIntValue(), 80);

        const double dpi = 72;
        const QImage page = renderPage(out, 1, dpi);
        QVERIFY(!page.isNull());
        const FitRect r = _fitRect(upright.width(), upright.height(), kA4W, kA4H);
        // The fractions hit the middle of each quarter: (20, 12), (60, 12), (20, 36) and (60, 36)
        // in an 80 x 48 picture. Any two quarter colours differ by at least 190 in some channel,
        // so a tolerance of 40 absorbs JPEG loss without hiding a wrong turn or a mirrored
        // picture.
        for (double fy : {0.25, 0.75}) {
            for (double fx : {0.25, 0.75}) {
                const QRgb expected = upright.pixel(int(fx * upright.width()), int(fy * upright.height()));
                const QRgb seen = page.pixel(devicePoint(r, fx, fy, dpi));
                QVERIFY2(near(seen, expected, 40), qPrintable(QStringLiteral("at %1,%2 of the picture: %3, upright %4")
                                                                  .arg(fx).arg(fy).arg(rgbText(seen), rgbText(expected))));
            }
        }
        // Nothing drawn outside the upright picture's place.
        const QPoint outside = devicePoint(r, -0.02, 0.5, dpi);
        QVERIFY(near(page.pixel(outside), qRgb(255, 255, 255), 5));
    }

    // The page is placed as a viewer shows it: through its CropBox (else its
    // MediaBox), turned by /Rotate; a smaller TrimBox cuts nothing.
    void pageShownThroughItsCropBox_data()
    {
        QTest::addColumn<QString>("crop");
        QTest::addColumn<QString>("trim");
        QTest::addColumn<int>("rotate");
        QTest::newRow("TrimBox inside the MediaBox") << "" << "[100 100 500 700]" << 0;
        QTest::newRow("CropBox, smaller TrimBox") << "[50 40 550 760]" << "[150 140 450 660]" << 0;
        QTest::newRow("CropBox, smaller TrimBox, turned 90") << "[50 40 550 760]" << "[150 140 450 660]" << 90;
        QTest::newRow("CropBox, turned 270") << "[50 40 550 760]" << "" << 270;
        QTest::newRow("CropBox reaching past the MediaBox") << "[-100 -100 700 900]" << "[100 100 500 700]" << 0;
    }

    void pageShownThroughItsCropBox()
    {
        QFETCH(QString, crop);
        QFETCH(QString, trim);
        QFETCH(int, rotate);
        // A 600 x 800 page with a coloured square in each corner of what a viewer
        // shows, and a black bar just outside it that must stay clipped away.
        QPDFObjectHandle::Rectangle shown(0, 0, 600, 800);
        // Intersects the CropBox with the 600 x 800 MediaBox: [50 40 550 760] stays as it is and
        // shows 500 x 720, while [-100 -100 700 900] shrinks to the full page. The TrimBox has no
        // part in the expected result.
        if (!crop.isEmpty()) {
            auto c = QPDFObjectHandle::parse(crop.toStdString()).getArrayAsRectangle();
            shown = QPDFObjectHandle::Rectangle(std::max(c.llx, 0.0), std::max(c.lly, 0.0), std::min(c.urx, 600.0),
                                                std::min(c.ury, 800.0));
        }
        const double sq = 30;
        // std::to_string writes a double in fixed notation, 30 as 30.000000, which matters because
        // PDF numbers cannot have an exponent.
        auto square = [&](double x, double y, const char *rgb) {
            return std::string(rgb) + " rg " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(sq)
                + " " + std::to_string(sq) + " re f\n";
        };
        // The squares touch the edges of the shown box, so placing the page by a smaller TrimBox
        // would cut them off. PDF y grows upward, so the top pair starts at ury - sq.
        std::string content = square(shown.llx, shown.ury - sq, "1 0 0")      // top left: red
            + square(shown.urx - sq, shown.ury - sq, "0 0.8 0")                // top right: green
            + square(shown.llx, shown.lly, "0 0 1")                            // bottom left: blue
            + square(shown.urx - sq, shown.lly, "1 0.85 0");                   // bottom right: yellow
        // With llx = 50 the bar covers x 30 to 45: inside the MediaBox, but 5 points outside the
        // CropBox. When the shown box starts at 0 there is no room for a bar.
        if (shown.llx > 0)
            content += "0 g " + std::to_string(shown.llx - 20) + " 300 15 200 re f\n";

        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 600 800] /Resources << >> >>");
        if (!crop.isEmpty())
            page.replaceKey("/CropBox", QPDFObjectHandle::parse(crop.toStdString()));
        if (!trim.isEmpty())
            page.replaceKey("/TrimBox", QPDFObjectHandle::parse(trim.toStdString()));
        if (rotate)
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate));
        page.replaceKey("/Contents", pdf.newStream(content));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
        const QString source = path(QStringLiteral("boxes.pdf"));
        {
            const QByteArray name = QFile::encodeName(source); // outlives the writer
            QPDFWriter w(pdf, name.constData());
            w.write();
        }
        const QString out = path(QStringLiteral("boxes_out.pdf"));
        merge({source}, out);

        const double w = shown.urx - shown.llx, h = shown.ury - shown.lly;
        const bool turned = rotate == 90 || rotate == 270;
        const FitRect r = turned ? _fitRect(h, w, kA4W, kA4H) : _fitRect(w, h, kA4W, kA4H);
        const double dpi = 72;
        const QImage rendered = renderPage(out, 1, dpi);
        QVERIFY(!rendered.isNull());
        // Corner colours in the source's upright view: TL, TR, BR, BL.
        const QRgb corners[4] = {qRgb(255, 0, 0), qRgb(0, 204, 0), qRgb(255, 217, 0), qRgb(0, 0, 255)};
        // Turning by 90 clockwise moves each corner one place on around the ring.
        const int turns = rotate / 90;
        // This equals 12 / max(w, h). For 500 x 720 it is 1/60, or 8.3 points across and 12 down,
        // both inside the 30-point square. Dividing by the longer side keeps both distances at 12
        // points or less.
        const double in = 0.5 * sq / std::max(w, h) * 0.8; // well inside each square, as a fraction
        const QPointF places[4] = {{in, in}, {1 - in, in}, {1 - in, 1 - in}, {in, 1 - in}};
        for (int i = 0; i < 4; ++i) {
            // With /Rotate 270, turns is 3, so the red top left corner is looked for at places[3],
            // the bottom left; the modulo wraps the other corners around the ring.
            const QPointF f = places[(i + turns) % 4];
            const QRgb seen = rendered.pixel(devicePoint(r, f.x(), f.y(), dpi));
            QVERIFY2(near(seen, corners[i], 40), qPrintable(QStringLiteral("corner %1 shows %2, expected %3")
                                                                .arg(i).arg(rgbText(seen), rgbText(corners[i]))));
        }
        // The bar outside the box stays clipped: nothing dark left of the placed page.
        for (int y = int(r.top) + 2; y < int(r.bottom) - 2; y += 3) {
            // Columns stop short of the placed page, so blended pixels at its edge are not judged.
            // With r.left below 2 there are no columns to look at.
            for (int x = 0; x < int(r.left) - 1; ++x)
                QVERIFY2(qGray(rendered.pixel(x, y)) > 200, qPrintable(QStringLiteral("dark at %1,%2").arg(x).arg(y)));
        }
    }

    // A header may claim any size: the merge refuses what it cannot hold
    // instead of trying to allocate it.
    void oversizedImageFailsClearly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("PNG 100000 x 100000")
            << pngClaiming(100000, 100000)
            << QStringLiteral("Image read failed for huge.png: 100000 × 100000 pixels is more than an image may have "
                              "(60 megapixels).");
        // 81,000,000 pixels, moderately over the limit. The row above claims 10,000,000,000, a
        // count that does not fit in 32 bits.
        QTest::newRow("PNG 9000 x 9000")
            << pngClaiming(9000, 9000)
            << QStringLiteral("Image read failed for huge.png: 9000 × 9000 pixels is more than an image may have "
                              "(60 megapixels).");
    }

    void oversizedImageFailsClearly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString source = path(QStringLiteral("huge.png"));
        writeBytes(source, bytes);
        LibreOfficeConverter unused;
        // The message is compared in full, so a change to its wording has to be made in both rows
        // too.
        QCOMPARE(mergeReportingFailure({source}, path(QStringLiteral("huge.pdf")), unused), message);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("huge.pdf"))));
    }

    // An output folder on a full filesystem: the system's reason is reported,
    // nothing partial is left and an earlier file of that name stays as it was.
    void fullFilesystem()
    {
#ifdef Q_OS_WIN
        QSKIP("a small filesystem of the test's own is a Linux tmpfs");
#else
        if (geteuid() != 0)
            QSKIP("mounting a small filesystem needs root");
        QTemporaryDir mountPoint;
        QVERIFY(mountPoint.isValid());
        const QByteArray target = QFile::encodeName(mountPoint.path());
        if (::mount("ombrix-test", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(QString::fromLocal8Bit(strerror(errno)))));
        // Unmounts on each way out, including the early return of a failed QVERIFY2. Being
        // declared after mountPoint, it is destroyed first, and mountPoint then removes a plain
        // folder. MNT_DETACH works even while a file there is still open.
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
        } unmount{target};

        // A scan big enough not to fit: noise does not compress.
        QImage noise(300, 300, QImage::Format_RGB888);
        // The fixed seed gives the same picture on each run. The unsigned arithmetic wraps modulo
        // 2^32, and the top byte is used: the first step yields 87628868, whose top byte is 5.
        quint32 seed = 12345;
        for (int y = 0; y < noise.height(); ++y) {
            uchar *line = noise.scanLine(y);
            for (int i = 0; i < noise.width() * 3; ++i) {
                seed = seed * 1664525u + 1013904223u;
                line[i] = uchar(seed >> 24);
            }
        }
        const QString scan = path(QStringLiteral("noise.png"));
        writeBytes(scan, imageBytes(noise, "png"));
        const QString out = mountPoint.filePath(QStringLiteral("bundle.pdf"));
        const QByteArray previous("the bundle sent last week");
        writeBytes(out, previous);

        LibreOfficeConverter unused;
        const QString text = mergeReportingFailure({scan}, out, unused);
        QVERIFY2(text.contains(QLatin1String("No space left on device")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("bundle.pdf")), qPrintable(text));
        // For this to hold, the merge cannot truncate or write into bundle.pdf before the new
        // content is complete.
        QCOMPARE(fileBytes(out), previous);
        // Hidden and system entries are listed too, so a leftover temporary file with a leading
        // dot would be seen.
        QCOMPARE(QDir(mountPoint.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("bundle.pdf")});
#endif
    }
};

QTEST_GUILESS_MAIN(TestMergeFidelity)
#include "tst_merge_fidelity.moc"
