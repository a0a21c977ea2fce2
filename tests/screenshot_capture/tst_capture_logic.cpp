// Choosing the display, the pixel copy with its releases, the PNG and the
// private capture file.
#include "screenshot/capture.h"
#include "screenshot_capture/capture_fakes.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <zlib.h>

using namespace ombrix;
using namespace ombrix::screenshot;
using platform::DisplayInfo;
using platform::ScreenPoint;

Q_DECLARE_METATYPE(std::vector<platform::DisplayInfo>)
Q_DECLARE_METATYPE(ombrix::screenshot::DisplayRect)

namespace {
DisplayInfo display(double w, double h, std::optional<ScreenPoint> origin = std::nullopt)
{
    DisplayInfo d;
    d.width = w;
    d.height = h;
    d.visibleOrigin = origin;
    return d;
}
} // namespace

class TestCaptureLogic : public QObject {
    Q_OBJECT
private slots:
    void displayBounds_data();
    void displayBounds();
    void copyFailures_data();
    void copyFailures();
    void copySuccess_data();
    void copySuccess();
    void pngRoundTrip_data();
    void pngRoundTrip();
    void pngIsLevelOneUnfiltered();
    void captureFileIsPrivate();
    void captureFolderRefusesForeignPath();
    void captureFileName();
};

void TestCaptureLogic::displayBounds_data()
{
    QTest::addColumn<std::vector<DisplayInfo>>("displays");
    QTest::addColumn<double>("cx");
    QTest::addColumn<double>("cy");
    QTest::addColumn<DisplayRect>("expected");

    const std::vector<DisplayInfo> two = {display(1920, 1080, ScreenPoint{0, 0}),
                                          display(1280, 720, ScreenPoint{1920, 0})};
    QTest::newRow("no displays: primary screen pixels") << std::vector<DisplayInfo>{} << 5.0 << 5.0
                                                         << DisplayRect{0, 0, 1920, 1080};
    QTest::newRow("cursor on first") << two << 100.0 << 100.0 << DisplayRect{0, 0, 1920, 1080};
    QTest::newRow("cursor on second") << two << 2000.0 << 300.0 << DisplayRect{1920, 0, 3200, 720};
    QTest::newRow("left/top edges are inside") << two << 1920.0 << 0.0 << DisplayRect{1920, 0, 3200, 720};
    QTest::newRow("right edge is outside") << two << 3200.0 << 10.0 << DisplayRect{0, 0, 1920, 1080};
    QTest::newRow("gap below the smaller display: first") << two << 2000.0 << 900.0
                                                           << DisplayRect{0, 0, 1920, 1080};
    QTest::newRow("no origin counts as (0, 0)") << std::vector<DisplayInfo>{display(800, 600)} << 10.0 << 10.0
                                                << DisplayRect{0, 0, 800, 600};
    QTest::newRow("negative origin") << std::vector<DisplayInfo>{display(1920, 1080, ScreenPoint{0, 0}),
                                                                 display(1024, 768, ScreenPoint{-1024, -100})}
                                     << -10.0 << -50.0 << DisplayRect{-1024, -100, 0, 668};
    // A zero-sized display never takes the cursor, but stays the fallback.
    QTest::newRow("zero-sized first display, cursor on it") << std::vector<DisplayInfo>{
        display(0, 1080, ScreenPoint{0, 0}), display(1920, 1080, ScreenPoint{1920, 0})}
        << 0.0 << 0.0 << DisplayRect{0, 0, 0, 1080};
    QTest::newRow("zero-sized first display, cursor on second") << std::vector<DisplayInfo>{
        display(1920, 0, ScreenPoint{0, 0}), display(1920, 1080, ScreenPoint{1920, 0})}
        << 2000.0 << 10.0 << DisplayRect{1920, 0, 3840, 1080};
    QTest::newRow("fractional bounds kept") << std::vector<DisplayInfo>{display(1536.5, 864.25, ScreenPoint{10.75, 0.5})}
                                            << 100.0 << 100.0 << DisplayRect{10.75, 0.5, 1547.25, 864.75};
}

void TestCaptureLogic::displayBounds()
{
    QFETCH(std::vector<DisplayInfo>, displays);
    QFETCH(double, cx);
    QFETCH(double, cy);
    QFETCH(DisplayRect, expected);
    test::FakeScreenDevice device;
    const DisplayRect r = getCurrentDisplayBounds(displays, ScreenPoint{cx, cy}, device);
    QCOMPARE(r.left, expected.left);
    QCOMPARE(r.top, expected.top);
    QCOMPARE(r.right, expected.right);
    QCOMPARE(r.bottom, expected.bottom);
}

void TestCaptureLogic::copyFailures_data()
{
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<QStringList>("expected");

    const QStringList head = {"GetDC", "CreateCompatibleDC screen", "CreateCompatibleBitmap screen 4x3",
                              "SelectObject memory bitmap", "BitBlt memory 0,0 4x3 screen 10,20 40cc0020"};
    const QStringList fourReleases = {"SelectObject memory previous", "DeleteObject bitmap", "DeleteDC memory",
                                      "ReleaseDC screen"};
    QTest::newRow("GetDC") << "GetDC" << QStringList{"GetDC"};
    QTest::newRow("CreateCompatibleDC") << "CreateCompatibleDC"
                                        << QStringList{"GetDC", "CreateCompatibleDC screen", "ReleaseDC screen"};
    QTest::newRow("CreateCompatibleBitmap")
        << "CreateCompatibleBitmap"
        << QStringList{"GetDC", "CreateCompatibleDC screen", "CreateCompatibleBitmap screen 4x3", "DeleteDC memory",
                       "ReleaseDC screen"};
    QTest::newRow("BitBlt") << "BitBlt" << head + fourReleases;
    QTest::newRow("GetDIBits") << "GetDIBits"
                               << head + QStringList{"alloc 44", "alloc 48",
                                                     "GetDIBits memory bitmap 0 3 usage 0 selected bitmap",
                                                     "free pixels", "free info"} + fourReleases;
    QTest::newRow("pixel buffer allocation") << "alloc"
                                             << head + QStringList{"alloc 44", "alloc 48", "free info"} + fourReleases;
}

void TestCaptureLogic::copyFailures()
{
    QFETCH(QString, failAt);
    QFETCH(QStringList, expected);
    test::FakeScreenDevice device;
    device.failAt = failAt;
    const QImage image = captureMemoryDirect(DisplayRect{10.9, 20.2, 14.95, 23.99}, device);
    QVERIFY(image.isNull());
    QCOMPARE(device.calls, expected);
    QVERIFY(device.allBlocksFreed());
}

void TestCaptureLogic::copySuccess_data()
{
    QTest::addColumn<DisplayRect>("rect");
    QTest::addColumn<QString>("blit");
    QTest::addColumn<QSize>("size");
    // Origin and size truncate toward zero, separately.
    QTest::newRow("whole numbers") << DisplayRect{0, 0, 5, 4} << "BitBlt memory 0,0 5x4 screen 0,0 40cc0020"
                                   << QSize(5, 4);
    QTest::newRow("fractional") << DisplayRect{10.75, 0.5, 16.5, 4.25}
                                << "BitBlt memory 0,0 5x3 screen 10,0 40cc0020" << QSize(5, 3);
    QTest::newRow("negative origin truncates toward zero") << DisplayRect{-3.7, -1.2, 1.0, 2.0}
                                                           << "BitBlt memory 0,0 4x3 screen -3,-1 40cc0020"
                                                           << QSize(4, 3);
}

void TestCaptureLogic::copySuccess()
{
    QFETCH(DisplayRect, rect);
    QFETCH(QString, blit);
    QFETCH(QSize, size);
    test::FakeScreenDevice device;
    const QImage image = captureMemoryDirect(rect, device);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    QVERIFY(device.headerProblems.isEmpty());
    QVERIFY(device.calls.contains(blit));
    const QStringList tail = device.calls.mid(device.calls.size() - 6);
    QCOMPARE(tail, (QStringList{"free pixels", "free info", "SelectObject memory previous", "DeleteObject bitmap",
                                "DeleteDC memory", "ReleaseDC screen"}));
    QVERIFY(device.allBlocksFreed());
    // Blue, green, red and the fourth byte as alpha, rows top-down.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            QCOMPARE(image.pixel(x, y), qRgba(0x80, y, x, 0x40 + x));
}

void TestCaptureLogic::pngRoundTrip_data()
{
    QTest::addColumn<bool>("opaque");
    QTest::newRow("opaque screen") << true;
    QTest::newRow("with transparency") << false;
}

void TestCaptureLogic::pngRoundTrip()
{
    QFETCH(bool, opaque);
    QImage image(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) & 0xFF, opaque ? 255 : (x * 13) & 0xFF));
    const QByteArray png = encodePngFast(image);
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    QImage back;
    QVERIFY(back.loadFromData(png, "PNG"));
    QCOMPARE(back.hasAlphaChannel(), !opaque);
    QCOMPARE(back.size(), image.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(back.pixel(x, y), image.pixel(x, y));
}

void TestCaptureLogic::pngIsLevelOneUnfiltered()
{
    QImage image(64, 8, QImage::Format_ARGB32);
    image.fill(qRgb(10, 20, 30));
    const QByteArray png = encodePngFast(image);
    // The zlib header of the first IDAT names the fastest level (FLEVEL 0).
    const int idat = png.indexOf("IDAT");
    QVERIFY(idat > 0);
    const auto cmf = uchar(png[idat + 4]), flg = uchar(png[idat + 5]);
    QCOMPARE(cmf & 0x0F, 8);
    QCOMPARE(flg >> 6, 0);
    QVERIFY(png.size() < 8 * 64 * 3 / 4); // compressed, not stored
    // Every row starts with filter type 0.
    const quint32 length = qFromBigEndian<quint32>(png.constData() + idat - 4);
    QByteArray raw(8 * (1 + 64 * 3), '\0');
    uLongf rawLength = uLongf(raw.size());
    QCOMPARE(uncompress(reinterpret_cast<Bytef *>(raw.data()), &rawLength,
                        reinterpret_cast<const Bytef *>(png.constData() + idat + 4), length),
             Z_OK);
    QCOMPARE(int(rawLength), raw.size());
    for (int row = 0; row < 8; ++row)
        QCOMPARE(int(raw[row * (1 + 64 * 3)]), 0);
}

void TestCaptureLogic::captureFileIsPrivate()
{
    QTemporaryDir root;
    const QString dir = privateCaptureDirectory(root.path());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    // A folder left open by someone is made private again.
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    QCOMPARE(privateCaptureDirectory(root.path()), dir);
    QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);

    const QString path = captureFilePath(dir, 1700000000123);
    // An older file of that name, readable by all, is replaced and closed off.
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents that are longer than the new ones");
    }
    ::chmod(QFile::encodeName(path).constData(), 0644);
    writePrivateFile(path, QByteArray("new"));
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("new"));
}

void TestCaptureLogic::captureFolderRefusesForeignPath()
{
    QTemporaryDir root, elsewhere;
    // A link planted where our folder would be.
    const QString name = QStringLiteral("ombrix-captures-%1").arg(::getuid());
    QVERIFY(QFile::link(elsewhere.path(), QDir(root.path()).filePath(name)));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, privateCaptureDirectory(root.path()));
    // And a link at the file's own path is not followed.
    const QString dir = privateCaptureDirectory(elsewhere.path());
    const QString target = QDir(elsewhere.path()).filePath("target");
    QVERIFY(QFile::link(target, captureFilePath(dir, 5)));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, writePrivateFile(captureFilePath(dir, 5), "x"));
    QVERIFY(!QFile::exists(target));
}

void TestCaptureLogic::captureFileName()
{
    QCOMPARE(captureFilePath("/tmp/x", 1734230400123), QString("/tmp/x/ombrix_gdi_1734230400123.png"));
}

QTEST_GUILESS_MAIN(TestCaptureLogic)
#include "tst_capture_logic.moc"
