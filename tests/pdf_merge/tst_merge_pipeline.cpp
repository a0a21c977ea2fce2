// Assembly of merged PDFs, checked from the outside by reading the output back.
#include "fixtures.h"
#include "jpeg_fixture.h"
#include "file_list.h"
#include "merge_pipeline.h"
#include "word_converter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <qpdf/QPDFMatrix.hh>

#include <csignal>
#include <sys/stat.h>

using namespace ombrix::pdf_merge;
using namespace ombrix::test;

namespace {

// The A4 page in points, the unit of PDF coordinates. Every merged page is expected to have this
// size, and the height also serves to turn PDF's upward y axis into distances from the top.
constexpr double kA4W = 595, kA4H = 842;

// What one output page draws and where. The tests expect one xobject per page: a form for a PDF
// page, an image for a picture.
struct Placement {
    QString resource; // "/Fx0" or "/Im0"
    QPDFObjectHandle xobject;
    FitRect rect; // where the xobject's visible box lands, from the page's top left
};

// Decodes through the general-purpose filters such as Flate, so the result is the readable
// operators or plain samples. JPEG data is not covered by these filters, which is why the JPEG
// test reads the raw stream instead.
std::string streamText(QPDFObjectHandle stream)
{
    auto data = stream.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
}

// Reads "a b c d e f cm" from a page's content stream.
QPDFMatrix contentMatrix(QPDFPageObjectHelper &page)
{
    // Takes /Contents as a single stream; an array of streams would not pass through streamText.
    const std::string content = streamText(page.getObjectHandle().getKey("/Contents"));
    // Six plain decimals followed by the operator; numbers with an exponent do not match. Only the
    // first match on the page is used, so a page that set up its position in several steps would
    // be read wrongly.
    static const QRegularExpression cm(QStringLiteral(
        R"(([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+cm)"));
    const auto match = cm.match(QString::fromStdString(content));
    // With no cm the identity is returned, so the xobject counts as drawn at its own size and the
    // comparison of rectangles reports the difference.
    if (!match.hasMatch())
        return QPDFMatrix();
    return QPDFMatrix(match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble(),
                      match.captured(4).toDouble(), match.captured(5).toDouble(), match.captured(6).toDouble());
}

// Works out the page's drawn rectangle from the file alone: the xobject's own box goes through the
// form's matrix, then through the page's cm, and the result is flipped to be measured from the
// top.
Placement placementOf(QPDFPageObjectHelper page)
{
    Placement p;
    QPDFObjectHandle xobjects = page.getObjectHandle().getKey("/Resources").getKey("/XObject");
    // With several entries the last name in sorted order would win; the callers' pages carry one.
    for (const std::string &key : xobjects.getKeys()) {
        p.resource = QString::fromStdString(key);
        p.xobject = xobjects.getKey(key);
    }
    QPDFMatrix m = contentMatrix(page);
    // Image space is one unit wide and high whatever the pixel count, so the cm alone holds the
    // drawn size. A form replaces this box with its /BBox below.
    QPDFObjectHandle::Rectangle box(0, 0, 1, 1); // an image fills the unit square
    if (p.xobject.isStream() && p.xobject.getDict().getKey("/Subtype").getName() == "/Form") {
        box = p.xobject.getDict().getKey("/BBox").getArrayAsRectangle();
        // /Matrix is optional and counts as the identity when absent. A quarter turn of a rotated
        // page may sit here or in the cm; both are folded into one matrix, so the tests need not
        // know which.
        if (p.xobject.getDict().getKey("/Matrix").isMatrix()) {
            // The form's own matrix applies first, then the page's cm.
            m.concat(QPDFMatrix(p.xobject.getDict().getKey("/Matrix").getArrayAsMatrix()));
        }
    }
    // The bounding box of the transformed corners, so left stays below right and bottom below top
    // even after a quarter turn.
    const QPDFObjectHandle::Rectangle shown = m.transformRectangle(box);
    // Top and bottom trade places in the flip. For a US Letter page the upper edge lies at y =
    // 774.94, which gives a top of 842 - 774.94 = 67.06.
    p.rect = {shown.llx, kA4H - shown.ury, shown.urx, kA4H - shown.lly};
    return p;
}

// A file that cannot be opened gives the same empty array as an empty file. The check for ended
// processes relies on this: a process that is gone has no /proc entry to read.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// In hex, so that a failed comparison prints two short strings instead of the bytes of a picture.
QByteArray md5(const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex(); }

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table of rows for
// the test of the same name. Most tests write inputs, run a merge and read the output back with
// qpdf. Simple ones share m_dir and overwrite one another's outputs; tests that check the exact
// folder listing make a QTemporaryDir of their own, since leftovers in the shared folder would
// break that comparison.
class TestMergePipeline : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The folder that QDir::tempPath() returns for the whole run, once initTestCase has set the
    // environment.
    QString m_tempRoot;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Throws when the file is not a readable PDF, which fails the running test. qpdf reads objects
    // on demand, so the returned QPDF must outlive the pages and handles taken from it; callers
    // keep it in a local for the length of the test.
    std::unique_ptr<QPDF> openOutput(const QString &file)
    {
        auto pdf = std::make_unique<QPDF>();
        pdf->processFile(QFile::encodeName(file).constData());
        return pdf;
    }

    // A failed QCOMPARE returns from this helper only: the test is marked failed, but its caller
    // carries on with the next statement.
    void checkA4(QPDF &pdf)
    {
        for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            const auto box = page.getObjectHandle().getKey("/MediaBox").getArrayAsRectangle();
            QCOMPARE(box.llx, 0.0);
            QCOMPARE(box.lly, 0.0);
            QCOMPARE(box.urx, kA4W);
            QCOMPARE(box.ury, kA4H);
        }
    }

    // The system's own words for a file that is not there ("No such file or
    // directory" on Linux, "File not found." under Wine).
    static QString missingFileReason()
    {
        // The _data functions that call this run after initTestCase, so the name is looked up in
        // the test's own temporary folder, where nothing creates it.
        QFile file(QDir::temp().filePath(QStringLiteral("ombrix-no-such-file")));
        // Opening is meant to fail: that is what sets the error string read on the next line.
        file.open(QIODevice::ReadOnly);
        return file.errorString();
    }

    // The actual rectangle was computed from decimals printed in the content stream, so it can
    // differ from the expected one by rounding; a thousandth of a point is allowed. As with
    // checkA4, a failure here does not stop the calling test.
    static void compareRect(const FitRect &actual, const FitRect &expected)
    {
        QVERIFY2(qAbs(actual.left - expected.left) < 1e-3 && qAbs(actual.top - expected.top) < 1e-3
                     && qAbs(actual.right - expected.right) < 1e-3 && qAbs(actual.bottom - expected.bottom) < 1e-3,
                 qPrintable(QStringLiteral("placed at %1,%2,%3,%4; expected %5,%6,%7,%8")
                                .arg(actual.left).arg(actual.top).arg(actual.right).arg(actual.bottom)
                                .arg(expected.left).arg(expected.top).arg(expected.right).arg(expected.bottom)));
    }

private slots:
    // Qt Test calls this once before the other slots, and a failure here keeps them from running.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Keep the merge's temporary folders inside this test's own folder.
        m_tempRoot = m_dir.filePath(QStringLiteral("tmp"));
        // The folder has to exist before a merge tries to create its own folder inside it.
        QVERIFY(QDir().mkpath(m_tempRoot));
        // Qt takes the temporary path from TMPDIR on Unix. It must be set before the first merge,
        // or the runs' folders would land in the system's shared temporary folder.
        qputenv("TMPDIR", QFile::encodeName(m_tempRoot));
        // Windows' GetTempPath reads TMP first.
        qputenv("TMP", QFile::encodeName(QDir::toNativeSeparators(m_tempRoot)));
        // Proves the variables took effect. temporaryFolderIsPrivate and the LibreOffice test look
        // for the runs' folders under this path.
        QCOMPARE(QDir::tempPath(), m_tempRoot);
    }

    // The numbers follow from a margin of 24 points on each side, which leaves 595 - 48 = 547 by
    // 842 - 48 = 794. The scale is the smaller of 547 / w and 794 / h, and the rest of the page is
    // split evenly on both sides.
    void fitRect_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("drawnW");
        QTest::addColumn<double>("drawnH");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("top");
        QTest::newRow("A4 portrait") << 595.0 << 842.0 << 0.9193 << 547.0 << 774.07 << 24.0 << 33.96;
        // Width bound: 547 / 842 = 0.6496, the height becomes 595 x 0.6496 = 386.54, and the top
        // is (842 - 386.54) / 2 = 227.73.
        QTest::newRow("A4 landscape") << 842.0 << 595.0 << 0.6496 << 547.0 << 386.54 << 24.0 << 227.73;
        QTest::newRow("US Letter") << 612.0 << 792.0 << 0.8938 << 547.0 << 707.88 << 24.0 << 67.06;
        QTest::newRow("1000 x 1000") << 1000.0 << 1000.0 << 0.547 << 547.0 << 547.0 << 24.0 << 147.5;
        // Small pages grow to fill the area: 547 / 100 = 5.47 is below 794 / 50 = 15.88, so the
        // width sets the scale. A cap at 1 would fail this row.
        QTest::newRow("100 x 50, enlarged") << 100.0 << 50.0 << 5.47 << 547.0 << 273.5 << 24.0 << 284.25;
        // The one row where the height decides: 794 / 1000 = 0.794 against 547 / 500 = 1.094. The
        // drawing is 397 wide, so left is (595 - 397) / 2 = 99.
        QTest::newRow("500 x 1000, height bound") << 500.0 << 1000.0 << 0.794 << 397.0 << 794.0 << 99.0 << 24.0;
    }

    void fitRect()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(double, scale);
        QFETCH(double, drawnW);
        QFETCH(double, drawnH);
        QFETCH(double, left);
        QFETCH(double, top);
        const FitRect r = _fitRect(w, h, kA4W, kA4H);
        // The scale is not returned, so it is recovered from the drawn width. The tolerances here
        // and below are half a unit of the last decimal in the table: four decimals for the scale,
        // two for the lengths.
        QVERIFY(qAbs(r.width() / w - scale) < 5e-5);
        QVERIFY(qAbs(r.width() - drawnW) < 5e-3);
        QVERIFY(qAbs(r.height() - drawnH) < 5e-3);
        QVERIFY(qAbs(r.left - left) < 5e-3);
        QVERIFY(qAbs(r.top - top) < 5e-3);
        // Centred: equal space on opposite sides.
        QVERIFY(qAbs(r.left - (kA4W - r.right)) < 1e-9);
        QVERIFY(qAbs(r.top - (kA4H - r.bottom)) < 1e-9);
    }

    // "size" is the page box as written and "shown" is what a reader sees after the page's
    // rotation; a turn of 90 or 270 degrees swaps the sides.
    void pdfPagePlacement_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("rotate");
        QTest::addColumn<QSizeF>("shown");
        QTest::newRow("A4 portrait") << QSizeF(595, 842) << 0 << QSizeF(595, 842);
        QTest::newRow("A4 landscape") << QSizeF(842, 595) << 0 << QSizeF(842, 595);
        QTest::newRow("US Letter") << QSizeF(612, 792) << 0 << QSizeF(612, 792);
        QTest::newRow("1000 x 1000") << QSizeF(1000, 1000) << 0 << QSizeF(1000, 1000);
        QTest::newRow("100 x 50") << QSizeF(100, 50) << 0 << QSizeF(100, 50);
        // Fitted by its unturned box this page would get the scale 0.9193; fitted as shown, 842
        // wide, it gets 0.6496. The two turned rows tell a merge that ignores the rotation from
        // one that honours it.
        QTest::newRow("portrait page turned 90") << QSizeF(595, 842) << 90 << QSizeF(842, 595);
        QTest::newRow("landscape page turned 270") << QSizeF(842, 595) << 270 << QSizeF(595, 842);
    }

    void pdfPagePlacement()
    {
        QFETCH(QSizeF, size);
        QFETCH(int, rotate);
        QFETCH(QSizeF, shown);
        // The row's name goes into the file name, so each row has its own source, while the output
        // is overwritten by each row.
        const QString source = path(QStringLiteral("place_%1.pdf").arg(QTest::currentDataTag()));
        writePdf(source, {size}, 7, rotate);
        const QString out = path(QStringLiteral("place_out.pdf"));
        // The merge takes a converter in any case; with no Word document in the list there is
        // nothing for it to convert.
        LibreOfficeConverter unused;
        _mergeTo({source}, out, unused);

        auto pdf = openOutput(out);
        auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
        QCOMPARE(pages.size(), size_t(1));
        checkA4(*pdf);
        Placement p = placementOf(pages[0]);
        QCOMPARE(p.resource, QStringLiteral("/Fx0"));
        QCOMPARE(p.xobject.getDict().getKey("/Subtype").getName(), std::string("/Form"));
        // Vector content carried over as is: the source's drawing is in the form.
        QVERIFY(streamText(p.xobject).find(markerOp(7)) != std::string::npos);
        // The expectation comes from _fitRect itself, so this checks that the written page agrees
        // with the function; the fitRect test checks the function against fixed numbers.
        compareRect(p.rect, _fitRect(shown.width(), shown.height(), kA4W, kA4H));
    }

    // Puts a picture between two PDFs of several pages, so that a merge which grouped files by
    // type would give another order.
    void pagesKeepListOrder()
    {
        const QString first = path(QStringLiteral("three.pdf"));
        // The pages carry markers counting up from the given number: 100, 101 and 102 here, 200
        // and 201 in the second file. This lets each output page be traced to its source page.
        writePdf(first, {QSizeF(595, 842), QSizeF(842, 595), QSizeF(612, 792)}, 100);
        const QString photo = path(QStringLiteral("photo.jpg"));
        writeBytes(photo, imageBytes(gradientImage(320, 240, false), "jpg", 85));
        const QString second = path(QStringLiteral("two.pdf"));
        writePdf(second, {QSizeF(300, 300), QSizeF(200, 400)}, 200);

        const QString out = path(QStringLiteral("order.pdf"));
        LibreOfficeConverter unused;
        _mergeTo({first, photo, second}, out, unused);

        auto pdf = openOutput(out);
        auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
        QCOMPARE(pages.size(), size_t(6));
        checkA4(*pdf);
        // One entry per output page, 3 + 1 + 2 = 6. The -1 stands for the photo, which has no
        // marker and is recognised by its image resource.
        const int markers[] = {100, 101, 102, -1, 200, 201};
        for (int i = 0; i < 6; ++i) {
            Placement p = placementOf(pages[i]);
            if (markers[i] < 0) {
                QCOMPARE(p.resource, QStringLiteral("/Im0"));
                continue;
            }
            QCOMPARE(p.resource, QStringLiteral("/Fx0"));
            QVERIFY2(streamText(p.xobject).find(markerOp(markers[i])) != std::string::npos, qPrintable(QString::number(i)));
        }
    }

    // Each row is a file whose bytes must end up in the PDF untouched. "decode" is the text
    // expected for the image's /Decode array; empty means that there must be none.
    void jpegEmbeddedUnchanged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("colorSpace");
        QTest::addColumn<QByteArray>("decode");
        const QImage photo = gradientImage(640, 480, false);
        QTest::newRow("colour photo") << "photo.jpg" << imageBytes(photo, "jpg", 90)
                                      << QSize(640, 480) << QByteArray("/DeviceRGB") << QByteArray();
        // A JPEG with one component has to be declared as /DeviceGray; the colour space given in
        // the PDF must match the number of components in the data.
        QTest::newRow("grey scan, tall") << "scan.JPEG"
                                         << imageBytes(gradientImage(300, 900, false).convertToFormat(QImage::Format_Grayscale8), "jpg", 80)
                                         << QSize(300, 900) << QByteArray("/DeviceGray") << QByteArray();
        // The content decides, not the extension: taken for a PNG by its name, this file would not
        // come out as a /DCTDecode stream.
        QTest::newRow("JPEG named .png") << "misnamed.png" << imageBytes(gradientImage(100, 50, false), "jpg", 75)
                                         << QSize(100, 50) << QByteArray("/DeviceRGB") << QByteArray();
        QTest::newRow("progressive") << "web.jpg" << jpegBytes(photo, {.progressive = true})
                                     << QSize(640, 480) << QByteArray("/DeviceRGB") << QByteArray();
        QTest::newRow("restart markers") << "camera.jpg" << jpegBytes(photo, {.restartRows = 1})
                                         << QSize(640, 480) << QByteArray("/DeviceRGB") << QByteArray();
        QTest::newRow("progressive grey, restart markers")
            << "fax.jpg" << jpegBytes(photo, {.progressive = true, .restartRows = 2, .grey = true})
            << QSize(640, 480) << QByteArray("/DeviceGray") << QByteArray();
        // Adobe's CMYK JPEGs hold inverted ink values. The array maps each of the four channels
        // from 1 down to 0, which turns them back without touching the data.
        QTest::newRow("Adobe CMYK") << "print.jpg" << jpegBytes(photo, {.cmyk = true})
                                    << QSize(640, 480) << QByteArray("/DeviceCMYK") << QByteArray("[ 1 0 1 0 1 0 1 0 ]");
        // Damage a viewer shows as a smudge (no marker among the bad bytes) goes in as it is.
        QTest::newRow("smudged scan") << "smudged.jpg" << withDamagedScan(imageBytes(photo, "jpg", 90), 300, 7, true)
                                      << QSize(640, 480) << QByteArray("/DeviceRGB") << QByteArray();
        QTest::newRow("motion JPEG frame, standard tables left out")
            << "frame.jpg" << withoutHuffmanTables(jpegBytes(photo, {})) << QSize(640, 480) << QByteArray("/DeviceRGB")
            << QByteArray();
        // The zero bytes after the end marker are part of the comparison too, so the file is
        // expected whole and not trimmed at its last marker.
        QTest::newRow("bytes after the end") << "padded.jpg" << imageBytes(photo, "jpg", 90) + QByteArray(4096, '\0')
                                             << QSize(640, 480) << QByteArray("/DeviceRGB") << QByteArray();
    }

    void jpegEmbeddedUnchanged()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QByteArray, colorSpace);
        QFETCH(QByteArray, decode);
        const QString source = path(name);
        writeBytes(source, bytes);
        const QString out = path(QStringLiteral("jpeg_out.pdf"));
        LibreOfficeConverter unused;
        _mergeTo({source}, out, unused);

        auto pdf = openOutput(out);
        auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
        QCOMPARE(pages.size(), size_t(1));
        checkA4(*pdf);
        Placement p = placementOf(pages[0]);
        QCOMPARE(p.resource, QStringLiteral("/Im0"));
        QPDFObjectHandle dict = p.xobject.getDict();
        // getName() expects a single name here, so the stream must have DCT as its one filter, not
        // an array with a second compression around it.
        QCOMPARE(dict.getKey("/Filter").getName(), std::string("/DCTDecode"));
        QCOMPARE(dict.getKey("/Width").getIntValue(), size.width());
        QCOMPARE(dict.getKey("/Height").getIntValue(), size.height());
        QCOMPARE(QByteArray::fromStdString(dict.getKey("/ColorSpace").getName()), colorSpace);
        // An absent key reads as null and is turned into an empty string, to match the rows that
        // expect no array. unparse() writes the array with single spaces, as the CMYK row spells
        // it.
        QCOMPARE(QByteArray::fromStdString(dict.getKey("/Decode").isNull() ? std::string() : dict.getKey("/Decode").unparse()),
                 decode);
        // The raw data is the stream as stored, before any filter is undone, so it can be compared
        // with the source file byte for byte.
        auto raw = p.xobject.getRawStreamData();
        const QByteArray embedded(reinterpret_cast<const char *>(raw->getBuffer()), qsizetype(raw->getSize()));
        QCOMPARE(md5(embedded), md5(bytes));
        compareRect(p.rect, _fitRect(size.width(), size.height(), kA4W, kA4H));
    }

    // A JPEG is checked from its markers, not decoded; what a decoder would
    // refuse, or a file cut short, still fails with the picture's name and
    // leaves no output.
    void damagedJpegFails_data()
    {
        // "viewerRefuses" records whether Qt's decoder rejects the bytes. It separates files that
        // no longer decode from cut ones that still show a picture but must fail the merge as
        // well.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("viewerRefuses");
        const QByteArray photo = imageBytes(gradientImage(640, 480, false), "jpg", 90);
        const QString failed = QStringLiteral("Image read failed for photo.jpg.");
        QTest::newRow("half its bytes") << photo.left(photo.size() / 2) << failed << false;
        QTest::newRow("progressive, half its bytes")
            << jpegBytes(gradientImage(640, 480, false), {.progressive = true}).chopped(photo.size() / 2) << failed
            << false;
        // Drops just the two bytes of the end marker (FF D9); all picture data is still there.
        QTest::newRow("no end marker") << photo.chopped(2) << failed << false;
        QByteArray huge = photo;
        // Start of the baseline frame header. From this offset, +4 is the sample precision, +5 and
        // +6 the height, +7 and +8 the width. Three bytes per component begin at +10: its number,
        // its sampling factors and its quantisation table.
        const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
        // Height and width become 0xFFFF each. That claims over four thousand million pixels in a
        // small file, so the size has to be refused from the header, before memory is set aside
        // for it.
        huge[sof + 5] = huge[sof + 6] = huge[sof + 7] = huge[sof + 8] = char(0xFF);
        QTest::newRow("header claiming 65535 x 65535")
            << huge
            << QStringLiteral("Image read failed for photo.jpg: 65535 × 65535 pixels is more than an image may have "
                              "(60 megapixels).")
            << true;
        QTest::newRow("garbage sector in the scan") << withDamagedScan(photo, 512, 1) << failed << true;
        QTest::newRow("garbage sector in a progressive scan")
            << withDamagedScan(jpegBytes(gradientImage(640, 480, false), {.progressive = true}), 512, 2) << failed
            << true;
        QByteArray twelveBit = photo;
        // The precision byte, 8 in an ordinary JPEG. The samples themselves are unchanged; the
        // header's claim alone has to cause the refusal.
        twelveBit[sof + 4] = char(12);
        QTest::newRow("12-bit samples") << twelveBit << failed << true;
        QByteArray noTables = photo;
        const qsizetype dqt = noTables.indexOf(QByteArray("\xFF\xDB", 2));
        // Only the marker's second byte changes. The segment keeps its length, so a reader can
        // still step over it and finds the rest of the file in order.
        noTables[dqt + 1] = char(0xFE); // the quantisation tables become a comment
        QTest::newRow("no quantisation table") << noTables << failed << true;
        QByteArray fractional = photo; // luma 3 x 2 units to chroma 2 x 1: no whole factor between them
        // The sampling byte holds the horizontal factor in its high half and the vertical one in
        // its low half: 0x32 is 3 x 2 for the first component, and 0x21 on the next line is 2 x 1
        // for the second. Horizontally that is 3 / 2.
        fractional[sof + 11] = char(0x32);
        fractional[sof + 14] = char(0x21);
        QByteArray shortTable = photo; // a quantisation table two values short (found by fuzzing)
        // The low byte of the segment's length. The last two table values stay in the file but now
        // lie outside the segment, where the next marker is expected.
        shortTable[dqt + 3] = char(uchar(shortTable[dqt + 3]) - 2);
        QTest::newRow("quantisation table cut short") << shortTable << failed << true;
        // One scan held every component: libjpeg takes no second one (found by fuzzing).
        const qsizetype sos = photo.indexOf(QByteArray("\xFF\xDA", 2));
        // The end marker is removed and everything from the scan header onwards is added again, so
        // the file holds the same full scan twice and still ends in a proper end marker.
        const QByteArray twoScans = photo.chopped(2) + photo.mid(sos);
        QTest::newRow("second scan after a complete one") << twoScans << failed << true;
        // A scan naming the frame's components out of their order (found by fuzzing).
        QByteArray swapped = photo;
        // Swaps the numbers of the second and third components in the frame header and leaves the
        // scan header alone, so every number still exists on both sides and only the order
        // differs.
        std::swap(swapped[sof + 13], swapped[sof + 16]); // the frame lists 1, 3, 2; the scan 1, 2, 3
        QTest::newRow("scan components out of the frame's order") << swapped << failed << true;
        QTest::newRow("fractional sampling") << fractional << failed << true;
        // A progressive frame has no standard tables to fall back on (found by fuzzing).
        QTest::newRow("progressive, Huffman tables left out")
            << withoutHuffmanTables(jpegBytes(gradientImage(640, 480, false), {.progressive = true})) << failed << true;
    }

    void damagedJpegFails()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QFETCH(bool, viewerRefuses);
        // What a viewer makes of it: most refuse; a cut file shows grey below the cut.
        QCOMPARE(QImage::fromData(bytes).isNull(), viewerRefuses);

        // A folder for this row alone, because the listing at the end must hold exactly the three
        // inputs.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString before = dir.filePath(QStringLiteral("cover.pdf"));
        // The bad picture stands between two good files. A page has already been taken in when the
        // failure comes, so an output written along the way would show up.
        writePdf(before, {QSizeF(595, 842)});
        const QString bad = dir.filePath(QStringLiteral("photo.jpg"));
        writeBytes(bad, bytes);
        const QString after = dir.filePath(QStringLiteral("good.jpg"));
        writeBytes(after, imageBytes(gradientImage(64, 48, false), "jpg", 80));
        const QString out = dir.filePath(QStringLiteral("out.pdf"));
        LibreOfficeConverter unused;
        // mergeReportingFailure hands back the text shown to the user; a merge that succeeds gives
        // an empty string.
        QCOMPARE(mergeReportingFailure({before, bad, after}, out, unused), message);
        QVERIFY(!QFileInfo::exists(out));
        // Besides the missing output, this catches temporary files left next to it under some
        // other name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"cover.pdf", "good.jpg", "photo.jpg"}));
    }

    // Pictures prepared side by side make the very bytes of a run that takes
    // them one after another (and two runs of the same files agree), apart from
    // the file identifier, which the writer makes from the clock and the name.
    void preparedSideBySideSameBytes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        auto file = [&](const QString &name, const QByteArray &bytes) {
            writeBytes(dir.filePath(name), bytes);
            return dir.filePath(name);
        };
        const QString pdf = dir.filePath(QStringLiteral("letter.pdf"));
        writePdf(pdf, {QSizeF(612, 792), QSizeF(842, 595)});
        const QImage photo = gradientImage(320, 200, false);
        // Covers the different ways a picture can be prepared: rotation from EXIF, transparency,
        // 16-bit samples, CMYK and progressive JPEG. The PDF appears twice, so its pages have to
        // be taken in between the prepared pictures.
        const QStringList files{
            file("phone.jpg", withExifOrientation(imageBytes(photo, "jpg", 85), 6, false)),
            pdf,
            file("scan.png", imageBytes(gradientImage(90, 60, true), "png")),
            file("grey.png", imageBytes(gradientImage(70, 50, false).convertToFormat(QImage::Format_Grayscale16), "png")),
            file("print.jpg", jpegBytes(photo, {.cmyk = true})),
            file("web.jpg", jpegBytes(photo, {.progressive = true})),
            file("wide.png", imageBytes(gradientImage(33, 17, true).convertToFormat(QImage::Format_RGBA64), "png")),
            pdf,
        };
        QByteArray first;
        // The second run with one worker shows that two equal runs agree at all; without it a
        // difference at 2 or 4 workers could not be blamed on the threads.
        for (int workers : {1, 1, 2, 4}) {
            const QString out = dir.filePath(QStringLiteral("out_%1.pdf").arg(workers));
            {
                // The inner scope ends the document before its output is read back.
                MergeDocument document;
                appendInOrder(document, files, workers);
                // Six pictures with one page each and the two-page PDF taken twice: 6 + 2 x 2 =
                // 10.
                QCOMPARE(document.pageCount(), 10);
                document.writeTo(out);
            }
            QByteArray bytes = fileBytes(out);
            static const QRegularExpression id(QStringLiteral("/ID \\[<[0-9a-f]{32}><[0-9a-f]{32}>\\]"));
            // Latin-1 maps each byte to one character and back, so binary streams survive the trip
            // through QString and just the identifier is changed.
            const QString text = QString::fromLatin1(bytes);
            // Exactly one match is required: with none the runs would differ through the
            // identifier, and with more the replacement could hide a real difference.
            QCOMPARE(text.count(id), 1);
            bytes = QString(text).replace(id, QStringLiteral("/ID [<id><id>]")).toLatin1();
            // The first run becomes the reference for the three that follow.
            if (first.isEmpty())
                first = bytes;
            else
                QVERIFY2(bytes == first, qPrintable(QStringLiteral("%1 workers").arg(workers)));
        }
    }

    // Run after run of pictures prepared on threads while the document takes
    // PDF pages: each run's threads start and end, and every run makes the
    // same pages. (In the Windows build, buffers kept in thread-local storage
    // corrupted the heap as such threads ended.)
    void preparedRunAfterRun()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pdf = dir.filePath(QStringLiteral("letter.pdf"));
        writePdf(pdf, {QSizeF(612, 792)});
        QStringList files{pdf};
        // Each picture is followed by the PDF again, so the document takes in pages while other
        // pictures are being prepared. Sizes differ from picture to picture, and every other one
        // has transparency.
        for (int i = 0; i < 6; ++i) {
            const QString name = dir.filePath(QStringLiteral("p%1.png").arg(i));
            writeBytes(name, imageBytes(gradientImage(120 + 20 * i, 80, i % 2 == 0), "png"));
            files << name << pdf;
        }
        // The outputs are not written, as the point is the start and end of the threads. The page
        // count is the opening PDF plus six pairs: 1 + 6 x 2 = 13.
        for (int run = 0; run < 40; ++run) {
            MergeDocument document;
            appendInOrder(document, files, 4);
            QCOMPARE(document.pageCount(), 13);
        }
    }

    // With pictures prepared ahead, a run still fails at the first bad file in list order.
    void preparedSideBySideFailsAtTheFirstBadFile_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("message");
        // Both bad.png and cut.jpg fail. Whichever is prepared first, the message must name
        // bad.png, since it comes earlier in the list.
        QTest::newRow("two bad pictures") << QStringList{"a.jpg", "bad.png", "b.png", "cut.jpg", "c.jpg"}
                                          << "Image read failed for bad.png.";
        QTest::newRow("bad picture late") << QStringList{"a.jpg", "b.png", "c.jpg", "d.png", "cut.jpg"}
                                          << "Image read failed for cut.jpg.";
        // A file refused for its type counts in the same order: notes.txt stands before bad.png,
        // so its message wins although the picture may already have failed on a thread.
        QTest::newRow("unsupported before a bad picture")
            << QStringList{"a.jpg", "notes.txt", "bad.png", "b.png"} << "notes.txt is not supported yet.";
        QTest::newRow("missing picture") << QStringList{"a.jpg", "gone.png", "bad.png"}
                                         << "Cannot open gone.png: " + missingFileReason();
    }

    void preparedSideBySideFailsAtTheFirstBadFile()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray jpeg = imageBytes(gradientImage(200, 150, false), "jpg", 85);
        QStringList files;
        // The name decides the content. The prefixes "bad" and "cut" are tested before the
        // extensions, because bad.png and cut.jpg would otherwise be written as good pictures.
        // gone.png matches no branch, so it is listed but not created.
        for (const QString &name : names) {
            const QString path = dir.filePath(name);
            if (name.startsWith(QLatin1String("bad")))
                writeBytes(path, QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(200, 'x'));
            else if (name.startsWith(QLatin1String("cut")))
                writeBytes(path, jpeg.left(jpeg.size() / 2));
            else if (name.endsWith(QLatin1String(".png")) && !name.startsWith(QLatin1String("gone")))
                writeBytes(path, imageBytes(gradientImage(120, 80, true), "png"));
            else if (name.endsWith(QLatin1String(".jpg")))
                writeBytes(path, jpeg);
            else if (name.endsWith(QLatin1String(".txt")))
                writeBytes(path, "hello");
            files << path;
        }
        // The run without parallel work sets the standard: four workers must give the very same
        // text.
        for (int workers : {1, 4}) {
            QString text;
            try {
                MergeDocument document;
                appendInOrder(document, files, workers);
            } catch (const MergeError &e) {
                text = e.message();
            } catch (const std::exception &e) {
                // An exception from a library is turned into text too, so an unexpected kind of
                // failure shows up in the comparison instead of ending the test early.
                text = QString::fromStdString(e.what());
            }
            QCOMPARE(text, message);
        }
    }

    void pngStoredLosslessly_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QByteArray>("colorSpace");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("softMask");
        QTest::newRow("RGBA, transparency") << gradientImage(40, 20, true) << QByteArray("/DeviceRGB") << 8 << true;
        QTest::newRow("RGB, opaque") << gradientImage(33, 17, false) << QByteArray("/DeviceRGB") << 8 << false;
        QTest::newRow("grey") << gradientImage(25, 60, false).convertToFormat(QImage::Format_Grayscale8)
                              << QByteArray("/DeviceGray") << 8 << false;
        // Both the colour samples and the mask have to keep 16 bits; cutting them down to 8 would
        // fail the comparison of samples.
        QTest::newRow("16 bits, transparency") << gradientImage(12, 9, true).convertToFormat(QImage::Format_RGBA64)
                                               << QByteArray("/DeviceRGB") << 16 << true;
        QImage opaqueAlpha = gradientImage(10, 10, false).convertToFormat(QImage::Format_ARGB32);
        // The image has an alpha channel in which each pixel is opaque. A mask would add nothing,
        // so none is expected: the pixels decide, not the format.
        QTest::newRow("alpha channel, all opaque") << opaqueAlpha << QByteArray("/DeviceRGB") << 8 << false;
    }

    void pngStoredLosslessly()
    {
        QFETCH(QImage, image);
        QFETCH(QByteArray, colorSpace);
        QFETCH(int, bits);
        QFETCH(bool, softMask);
        const QString source = path(QStringLiteral("picture.png"));
        writeBytes(source, imageBytes(image, "png"));
        const QImage decoded(source); // what the file holds, as the codec reads it
        QVERIFY(!decoded.isNull());

        const QString out = path(QStringLiteral("png_out.pdf"));
        LibreOfficeConverter unused;
        _mergeTo({source}, out, unused);
        auto pdf = openOutput(out);
        auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
        QCOMPARE(pages.size(), size_t(1));
        Placement p = placementOf(pages[0]);
        QPDFObjectHandle dict = p.xobject.getDict();
        QCOMPARE(QByteArray::fromStdString(dict.getKey("/ColorSpace").getName()), colorSpace);
        QCOMPARE(dict.getKey("/BitsPerComponent").getIntValue(), bits);
        // A missing /SMask reads as null, which is not a stream, so the one check covers both the
        // rows with a mask and those without.
        QCOMPARE(dict.getKey("/SMask").isStream(), softMask);
        compareRect(p.rect, _fitRect(image.width(), image.height(), kA4W, kA4H));

        // Every sample survives: compare with the decoded pixels.
        const std::string samples = streamText(p.xobject);
        const std::string mask = softMask ? streamText(dict.getKey("/SMask")) : std::string();
        const int channels = colorSpace == "/DeviceGray" ? 1 : 3;
        const int bytesPer = bits / 8;
        // Rows follow one another without padding: 33 x 17 RGB pixels at 8 bits make 33 x 17 x 3 =
        // 1683 bytes. This check has to precede the loop, whose indexing relies on the size; on a
        // mismatch QCOMPARE leaves the test here.
        QCOMPARE(samples.size(), size_t(image.width()) * image.height() * channels * bytesPer);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const size_t i = (size_t(y) * image.width() + x);
                const QRgba64 px = decoded.pixelColor(x, y).rgba64();
                const quint16 expected[4] = {px.red(), px.green(), px.blue(), px.alpha()};
                // Brings both depths to 16 bits. PDF stores 16-bit samples with the high byte
                // first; an 8-bit value is multiplied by 257, which repeats the byte: 0x80 becomes
                // 0x8080 and 0xFF becomes 0xFFFF, just as Qt widens its colours.
                auto sample = [&](const std::string &s, size_t at) {
                    const auto *u = reinterpret_cast<const unsigned char *>(s.data());
                    return bytesPer == 2 ? quint16((u[at] << 8) | u[at + 1]) : quint16(u[at] * 257);
                };
                if (channels == 1) {
                    // For a grey pixel the three colours are equal and qGray returns that same
                    // value, so the comparison is exact.
                    QCOMPARE(sample(samples, i * bytesPer), quint16(qGray(decoded.pixel(x, y)) * 257));
                } else {
                    for (int k = 0; k < 3; ++k)
                        QCOMPARE(sample(samples, (i * 3 + k) * bytesPer), expected[k]);
                }
                // The mask has one channel at the same depth as the picture, so the pixel index
                // needs no factor of 3.
                if (softMask)
                    QCOMPARE(sample(mask, i * bytesPer), expected[3]);
            }
        }
    }

    void encryptedWithoutOpenPassword()
    {
        // Only an owner password: anyone may open it, so it merges.
        const QString source = path(QStringLiteral("restricted.pdf"));
        // The empty first argument is the password for opening; the second is the owner's. The
        // permissions that follow are all refused, printing included, and the merge is expected to
        // go through regardless.
        writePdf(source, {QSizeF(595, 842), QSizeF(612, 792)}, 300, 0, [](QPDFWriter &w) {
            w.setR6EncryptionParameters("", "owner", false, false, false, false, false, false, qpdf_r3p_none, true);
        });
        const QString out = path(QStringLiteral("restricted_out.pdf"));
        LibreOfficeConverter unused;
        _mergeTo({source}, out, unused);
        auto pdf = openOutput(out);
        auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
        QCOMPARE(pages.size(), size_t(2));
        // The restriction must not pass to the result. Finding marker 301 in the second page then
        // shows that the content was really decrypted.
        QVERIFY(!pdf->isEncrypted());
        QVERIFY(streamText(placementOf(pages[1]).xobject).find(markerOp(301)) != std::string::npos);
    }

    void outputMayBeOneOfTheInputs()
    {
        const QString a = path(QStringLiteral("self_a.pdf"));
        const QString b = path(QStringLiteral("self_b.pdf"));
        writePdf(a, {QSizeF(595, 842), QSizeF(595, 842)}, 400);
        writePdf(b, {QSizeF(842, 595)}, 500);
        LibreOfficeConverter unused;
        // qpdf reads its sources on demand, so writing straight over an input could destroy pages
        // still to be copied. The three pages below show that the sources were read in full before
        // the file was replaced.
        _mergeTo({a, b}, a, unused);
        auto pdf = openOutput(a);
        auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
        QCOMPARE(pages.size(), size_t(3));
        QVERIFY(streamText(placementOf(pages[0]).xobject).find(markerOp(400)) != std::string::npos);
        QVERIFY(streamText(placementOf(pages[2]).xobject).find(markerOp(500)) != std::string::npos);
    }

    // "exact" is false where part of the text comes from a library or contains a path; there the
    // message has to contain the given words.
    void failures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("exact");
        QTest::newRow("damaged PDF") << "damaged" << "broken.pdf" << false;
        QTest::newRow("PDF needing a password") << "encrypted" << "secret.pdf: invalid password" << false;
        QTest::newRow("image that does not decode") << "undecodable" << "Image read failed for scan.png." << true;
        QTest::newRow("file vanished") << "missing" << "Cannot open gone.pdf: " + missingFileReason() << true;
        QTest::newRow("unwritable output folder") << "unwritable" << "Cannot write" << false;
        QTest::newRow("type not supported") << "unsupported" << "notes.txt is not supported yet." << true;
        QTest::newRow("Word converter missing")
            << "noconverter" << "Word convert failed for Offer.docx. Please make sure LibreOffice is installed." << true;
#ifndef Q_OS_WIN // Windows converts through Word, not LibreOffice
        // The program runs and reports success but creates no PDF, so the exit code alone must not
        // count as a conversion.
        QTest::newRow("Word converter writes nothing")
            << "silentconverter" << "Word convert failed for Offer.docx. Please make sure LibreOffice is installed."
            << true;
#endif
    }

    void failures()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, message);
        QFETCH(bool, exact);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Listed ahead of the bad file, so that the failure comes after a page has been taken in.
        const QString good = dir.filePath(QStringLiteral("good.pdf"));
        writePdf(good, {QSizeF(595, 842)});
        QString bad;
        QString out = dir.filePath(QStringLiteral("out.pdf"));
        QString program = QStringLiteral("soffice");
        if (scenario == QLatin1String("damaged")) {
            bad = dir.filePath(QStringLiteral("broken.pdf"));
            // The header and the end marker are in place, so the file looks like a PDF, but there
            // is no cross-reference table and no page tree.
            writeBytes(bad, "%PDF-1.4\n1 0 obj << /Type /Catalog >> garbage\n%%EOF\n");
        } else if (scenario == QLatin1String("encrypted")) {
            bad = dir.filePath(QStringLiteral("secret.pdf"));
            // Here the user password is set, so unlike restricted.pdf the file cannot even be
            // opened without it. The permissions granted make no difference.
            writePdf(bad, {QSizeF(595, 842)}, 100, 0, [](QPDFWriter &w) {
                w.setR6EncryptionParameters("user", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
            });
        } else if (scenario == QLatin1String("undecodable")) {
            bad = dir.filePath(QStringLiteral("scan.png"));
            // A correct PNG signature followed by filler: the type is recognised, and the failure
            // comes from decoding.
            writeBytes(bad, QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(200, 'x'));
        } else if (scenario == QLatin1String("missing")) {
            bad = dir.filePath(QStringLiteral("gone.pdf"));
        } else if (scenario == QLatin1String("unwritable")) {
            // Both inputs are good in this scenario, so the failure can come from the output
            // alone.
            bad = good;
            // A plain file stands where the output's folder would have to be. This blocks writing
            // for any account, while permission bits would not stop root.
            writeBytes(dir.filePath(QStringLiteral("plainfile")), "x");
            out = dir.filePath(QStringLiteral("plainfile/out.pdf"));
        } else if (scenario == QLatin1String("unsupported")) {
            bad = dir.filePath(QStringLiteral("notes.txt"));
            writeBytes(bad, "hello");
        } else if (scenario == QLatin1String("noconverter") || scenario == QLatin1String("silentconverter")) {
            bad = dir.filePath(QStringLiteral("Offer.docx"));
            writeBytes(bad, "not really a document");
            program = scenario == QLatin1String("noconverter") ? dir.filePath(QStringLiteral("no-such-office"))
                                                               : QStringLiteral("/bin/true");
        }
        // An existing output must survive a failed merge unchanged. The unwritable case is left
        // out because its path cannot be created.
        const QByteArray previous("previous content");
        if (scenario != QLatin1String("unwritable"))
            writeBytes(out, previous);
        // Taken after all inputs and the old output are in place, so any difference later was
        // caused by the merge.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);

        // The limit is in milliseconds: 20 seconds, far more than the two converter scenarios
        // need.
        LibreOfficeConverter converter(program, 20'000);
        const QString text = mergeReportingFailure({good, bad}, out, converter);
        if (exact)
            QCOMPARE(text, message);
        else
            QVERIFY2(text.contains(message), qPrintable(text));
        // The internal prefix must not reach the user; failureTextOf has to have removed it.
        QVERIFY(!text.startsWith(QLatin1String("Exception: ")));

        // Nothing partial: the old output is untouched and no stray file is left.
        if (scenario != QLatin1String("unwritable"))
            QCOMPARE(fileBytes(out), previous);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), before);
    }

    // One occurrence is removed, wherever it stands: "twice" keeps its second prefix, and "inside"
    // loses one from the middle of the text.
    void failureTextDropsOnlyTheFirstPrefix_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shown");
        QTest::newRow("own message") << "Exception: Image read failed for a.png." << "Image read failed for a.png.";
        QTest::newRow("library message") << "a.pdf: invalid password" << "a.pdf: invalid password";
        QTest::newRow("twice") << "Exception: Exception: x" << "Exception: x";
        QTest::newRow("inside") << "Error: Exception: y" << "Error: y";
    }

    void failureTextDropsOnlyTheFirstPrefix()
    {
        QFETCH(QString, description);
        QFETCH(QString, shown);
        QCOMPARE(failureTextOf(description), shown);
    }

    void temporaryFolderIsPrivate()
    {
        const QString folder = createMergeTempFolder();
        QVERIFY(folder.startsWith(QDir::tempPath() + QStringLiteral("/ombrix_pdf_merge_")));
        // Thirteen digits are milliseconds since 1970, a length that holds until the year 2286.
        static const QRegularExpression stamp(QStringLiteral("ombrix_pdf_merge_(\\d{13})$"));
        QVERIFY(stamp.match(folder).hasMatch());
#ifndef Q_OS_WIN // no mode bits there: the folder has the ACL of the user's own %TEMP%
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // The mask strips the file type bits. What remains must give the owner full access and
        // group and others none, as the folder receives copies of people's documents.
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
#endif
        // Two runs in the same millisecond still get folders of their own.
        QVERIFY(createMergeTempFolder() != createMergeTempFolder());
    }

    void convertedFileName()
    {
        const QString out = convertedFilePath(QStringLiteral("/tmp/x"), QStringLiteral("/home/a/Offer.docx"));
        // The source's full name is kept, extension included, with .pdf added after it, so
        // Offer.doc and Offer.docx get different names. The sixteen digits in front are the time
        // stamp checked below.
        static const QRegularExpression form(QStringLiteral("^/tmp/x/(\\d{16})_Offer\\.docx\\.pdf$"));
        const auto m = form.match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        // Microseconds since 1970: a stamp of this century, read without the clock.
        const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(m.captured(1).toLongLong() / 1000, QTimeZone::utc());
        // The wide range proves the unit: a stamp in milliseconds or nanoseconds would fall far
        // outside this century. It does not depend on the machine's clock being right.
        QVERIFY2(stamp > QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc())
                     && stamp < QDateTime(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc()),
                 qPrintable(stamp.toString(Qt::ISODate)));
    }

    void wordConversionTimesOut()
    {
#ifdef Q_OS_WIN
        QSKIP("the stand-in office is a shell script; Windows converts through Word (wine_ps_script)");
#endif
        QTemporaryDir dir;
        const QString pids = dir.filePath(QStringLiteral("pids"));
        const QString script = dir.filePath(QStringLiteral("slow-office"));
        // A converter that hangs, with a child of its own, as soffice.bin would.
        writeBytes(script, QStringLiteral("#!/bin/sh\necho $$ > '%1'\nsleep 120 &\necho $! >> '%1'\nwait\n")
                               .arg(pids)
                               .toUtf8());
        // The file is created without the right to execute, and without that right the converter
        // could not start it.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString doc = dir.filePath(QStringLiteral("Slow.docx"));
        writeBytes(doc, "x");
        const QString out = dir.filePath(QStringLiteral("out.pdf"));

        // Two seconds, given in milliseconds; the expected message repeats the limit in seconds.
        LibreOfficeConverter converter(script, 2000);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(mergeReportingFailure({doc}, out, converter),
                 QStringLiteral("Word convert timed out for Slow.docx after 2 seconds."));
        // The child sleeps for 120 seconds, so a merge that waited for it would be far over this
        // limit. The margin above 2 seconds is for slow machines.
        QVERIFY(timer.elapsed() < 15000);
        QVERIFY(!QFileInfo::exists(out));

        // Both the converter and its child were ended. A killed process may take
        // a moment to go on a busy machine: its end is waited for, not timed.
        const QList<QByteArray> lines = fileBytes(pids).trimmed().split('\n');
        // The script's own process number and that of its background child. If the script had not
        // run, the list would be too short and the checks below would prove nothing.
        QCOMPARE(lines.size(), 2);
        for (const QByteArray &line : lines) {
            auto gone = [&] {
                // The state letter follows the program name in parentheses, and that name may
                // itself contain spaces or a closing parenthesis, so the text after the last one
                // is used. From "4711 (sleep) S 1" this leaves "S 1". Z marks a process that has
                // ended but has not been collected by its parent, which counts as gone.
                const QString stat =
                    QString::fromLatin1(fileBytes(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(line))));
                return stat.isEmpty() || stat.section(u')', -1).trimmed().startsWith(u'Z');
            };
            // Evaluates the check again and again until it holds, for up to 10 seconds.
            QTRY_VERIFY2_WITH_TIMEOUT(gone(), qPrintable(QStringLiteral("process %1 still runs").arg(QString::fromLatin1(line))),
                                      10000);
        }
    }

    // All Word documents of a run go to the office in one call; two whose PDFs
    // would share a name take a second call. Each document still answers for itself.
    void wordDocumentsConvertInOneCall_data()
    {
        QTest::addColumn<QStringList>("documents"); // relative paths; a "Broken" one gives no PDF
        QTest::addColumn<int>("calls");
        QTest::addColumn<QString>("failure");
        QTest::newRow("three documents") << QStringList{"a/Offer.docx", "a/Payslip.doc", "a/ID.docx"} << 1 << "";
        // Both documents would become Offer.pdf in the same output folder and one would overwrite
        // the other, so the second goes into a call of its own. Payslip.doc needs no third one.
        QTest::newRow("same name in two folders")
            << QStringList{"a/Offer.docx", "b/Offer.docx", "a/Payslip.doc"} << 2 << "";
        // The other two convert in the same single call, yet the merge as a whole fails and names
        // the one document without a PDF.
        QTest::newRow("one fails")
            << QStringList{"a/Offer.docx", "a/Broken.docx", "a/Payslip.doc"} << 1
            << "Word convert failed for Broken.docx. Please make sure LibreOffice is installed.";
    }

    void wordDocumentsConvertInOneCall()
    {
#ifdef Q_OS_WIN
        QSKIP("the stand-in office is a shell script; Windows converts through Word (wine_ps_script)");
#endif
        QFETCH(QStringList, documents);
        QFETCH(int, calls);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("calls.log"));
        // A stand-in office: one line per call, and "<name>.pdf" in --outdir for each
        // document, copied from the PDF the test left beside it.
        const QString office = dir.filePath(QStringLiteral("office"));
        // The first loop finds the argument after --outdir. The second copies the prepared PDF for
        // each .doc or .docx argument, named as LibreOffice would name it: the last extension is
        // replaced, so Payslip.doc gives Payslip.pdf. Names beginning with Broken are passed over
        // without an error.
        writeBytes(office, QStringLiteral("#!/bin/sh\necho call >> '%1'\nout=; prev=\n"
                                          "for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=\"$a\"; prev=\"$a\"; done\n"
                                          "for a in \"$@\"; do case \"$a\" in *.doc|*.docx) n=$(basename \"$a\"); "
                                          "case \"$n\" in Broken*) ;; *) cp \"$a.pdf\" \"$out/${n%.*}.pdf\";; esac;; esac; done\n")
                               .arg(log)
                               .toUtf8());
        QFile::setPermissions(office, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QStringList files;
        for (int i = 0; i < documents.size(); ++i) {
            const QString doc = dir.filePath(documents[i]);
            QVERIFY(QDir().mkpath(QFileInfo(doc).path()));
            writeBytes(doc, "a Word document");
            // Each document gets its own marker, 700, 701 and 702, so a PDF matched to the wrong
            // document would be noticed.
            writePdf(doc + QStringLiteral(".pdf"), {QSizeF(595, 842)}, 700 + i);
            files << doc;
        }
        const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
        writeBytes(photo, imageBytes(gradientImage(64, 48, false), "jpg"));
        // The photo separates the first Word document from the others: they must be gathered into
        // one call although they do not stand together, and their pages must still return to their
        // own places.
        files.insert(1, photo);

        const QString out = dir.filePath(QStringLiteral("bundle.pdf"));
        LibreOfficeConverter converter(office, 20'000);
        QStringList steps;
        const QString text =
            mergeReportingFailure(files, out, converter, [&](const QString &step) { steps << step; });
        QCOMPARE(text, failure);
        // The script adds one line to the log each time it starts, so the count is the number of
        // office runs.
        QCOMPARE(fileBytes(log).count("call"), calls);
        // Each row has three documents. value(0) gives an empty string when no step was reported,
        // so the comparison fails instead of reading past the end of the list.
        QCOMPARE(steps.value(0), QStringLiteral("Converting 3 Word files\u2026"));
        if (!failure.isEmpty()) {
            QVERIFY(!QFileInfo::exists(out));
            return;
        }
        // Pages in list order, each from its own document.
        QCOMPARE(steps.last(), QStringLiteral("Assembling 4 pages\u2026"));
        auto pdf = openOutput(out);
        auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
        QCOMPARE(pages.size(), size_t(4));
        QCOMPARE(placementOf(pages[1]).resource, QStringLiteral("/Im0"));
        // Indexed by output page; the -1 belongs to the photo, which the loop below skips.
        const int markerOfPage[] = {700, -1, 701, 702};
        for (int i : {0, 2, 3})
            QVERIFY2(streamText(placementOf(pages[i]).xobject).find(markerOp(markerOfPage[i])) != std::string::npos,
                     qPrintable(QString::number(i)));
    }

    void wordDocumentsConvertWithLibreOffice()
    {
        // Looks along PATH. This is the one test that needs a real LibreOffice, and it is skipped
        // on machines without it.
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (office.isEmpty())
            QSKIP("LibreOffice is not installed");
        QTemporaryDir dir;
        // A small .docx made by LibreOffice itself from plain text.
        const QString text = dir.filePath(QStringLiteral("letter.txt"));
        writeBytes(text, "Dear client,\nplease find your documents attached.\n");
        QProcess make;
        make.setWorkingDirectory(dir.path());
        // A profile of its own keeps this run apart from a LibreOffice that is already open: with
        // a shared profile the call could be handed to the running program instead.
        make.start(office, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("docx"),
                            QStringLiteral("--outdir"), dir.path(), text});
        // Generous, because the first start with a new profile has to set that profile up.
        QVERIFY(make.waitForFinished(120'000));
        const QString docx = dir.filePath(QStringLiteral("letter.docx"));
        QVERIFY2(QFileInfo::exists(docx), make.readAll().constData());

        // Each form of apostrophe a client's name may carry, plus a leading dash.
        const QStringList names{QStringLiteral("O'Brien.docx"), QStringLiteral("O\u2018Brien.docx"),
                                QStringLiteral("O\u2019Brien.docx"), QStringLiteral("O\u201ABrien.docx"),
                                QStringLiteral("O\u201BBrien.docx"), QStringLiteral("-rf $(x) \"q\".docx")};
        // All files are copies of the one document, so a failure points to the name. Passed
        // through a shell, the quotes and $(x) would change their meaning, and a leading dash
        // could be taken for an option.
        QStringList files;
        for (const QString &name : names) {
            QVERIFY(QFile::copy(docx, dir.filePath(name)));
            files << dir.filePath(name);
        }
        const QString out = dir.filePath(QStringLiteral("merged.pdf"));
        LibreOfficeConverter converter;
        QCOMPARE(mergeReportingFailure(files, out, converter), QString());

        auto pdf = openOutput(out);
        // The letter fits on one page, so there must be as many pages as names.
        QCOMPARE(QPDFPageDocumentHelper(*pdf).getAllPages().size(), size_t(names.size()));
        checkA4(*pdf);

        // Converted files sit in the newest private temporary folder under their own names.
        QDir temp(QDir::tempPath());
        // The folders' time stamps have the same number of digits, so sorting by name sorts by
        // age, and the reversed order puts this run's folder ahead of those left by earlier tests.
        const QStringList runs =
            temp.entryList({QStringLiteral("ombrix_pdf_merge_*")}, QDir::Dirs, QDir::Name | QDir::Reversed);
        QVERIFY(!runs.isEmpty());
        const QDir run(temp.filePath(runs.first()));
        for (const QString &name : names) {
            // The part before the underscore is the time stamp. The names hold no wildcard
            // characters, so the rest of the pattern matches literally, and exactly one PDF per
            // document is expected.
            const QStringList converted = run.entryList({QStringLiteral("*_") + name + QStringLiteral(".pdf")}, QDir::Files);
            QCOMPARE(converted.size(), 1);
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(run.filePath(converted.first())).constData(), &st), 0);
            // Read and write for the owner and nothing for anyone else, in addition to the closed
            // folder around the files.
            QCOMPARE(st.st_mode & 0777, mode_t(0600));
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed; QImage works without one. The
// .moc file has to be included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMergePipeline)
#include "tst_merge_pipeline.moc"
