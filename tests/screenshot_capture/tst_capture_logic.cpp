// Choosing the display, the pixel copy with its releases, the PNG and the
// private capture file.
#include "screenshot/capture.h"
#include "screenshot_capture/capture_fakes.h"
#include "platform/x11/x11_pixel_format.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <zlib.h>

using namespace ombrix;
using namespace ombrix::screenshot;
using platform::DisplayInfo;
using platform::NativeRect;
using platform::ScreenPoint;

// These tests check how a display is chosen, how pixels are copied, converted and encoded, and how
// the capture file is stored, none of which needs a real screen. Most come in pairs: a data slot
// fills a table, and the slot of the same name runs once per row and fetches the columns by name.
// A fake screen device answers the drawing calls and logs them as text, so the order of calls and
// releases can be compared line by line. The file tests work on real files in temporary folders.
// Each run builds its own device or folder, so no state passes between tests. The declarations
// here let these types serve as table columns.
Q_DECLARE_METATYPE(std::vector<platform::DisplayInfo>)
Q_DECLARE_METATYPE(ombrix::screenshot::DisplayRect)
Q_DECLARE_METATYPE(ombrix::platform::ScreenPoint)
Q_DECLARE_METATYPE(std::optional<ombrix::platform::ScreenPoint>)
Q_DECLARE_METATYPE(ombrix::platform::XPixelFormat)

namespace {
// Leaves the native rectangle and the ratio at their defaults, which makes this a display known
// only in units. Without an origin the field stays empty, a case the tables cover separately.
DisplayInfo display(double w, double h, std::optional<ScreenPoint> origin = std::nullopt)
{
    DisplayInfo d;
    d.width = w;
    d.height = h;
    d.visibleOrigin = origin;
    return d;
}

// A display as the X11 service reports it: logical geometry from Qt and the
// monitor's own pixels.
DisplayInfo scaled(double w, double h, ScreenPoint origin, NativeRect native, double ratio = 0)
{
    // A ratio of 0 means it is not known. The expected logical size is then exactly the width and
    // height given here, even when they were rounded.
    DisplayInfo d = display(w, h, origin);
    d.nativeRect = native;
    d.pixelRatio = ratio;
    return d;
}

// One row of pixel values in the server's layout.
QByteArray packRow(const QList<quint32> &pixels, int bitsPerPixel, bool msbFirst)
{
    // Adds no padding at the end of the row, which is enough because the converter is only ever
    // given a single row here.
    QByteArray out;
    const int bytes = bitsPerPixel / 8;
    for (quint32 p : pixels)
        for (int i = 0; i < bytes; ++i) {
            // For the 16-bit value 0xF800, most significant byte first uses shifts 8 and 0 and
            // gives F8 00; the other order uses 0 and 8 and gives 00 F8. A 24-bit 0x123456 in the
            // second order becomes 56 34 12.
            const int shift = msbFirst ? 8 * (bytes - 1 - i) : 8 * i;
            out.append(char((p >> shift) & 0xFF));
        }
    return out;
}
} // namespace

// Qt Test finds the private slots by name and runs them in the order declared. A slot ending in
// _data is not a test itself; it supplies the rows for its partner, so the two names must stay in
// step.
class TestCaptureLogic : public QObject {
    Q_OBJECT
private slots:
    void displayBounds_data();
    void displayBounds();
    void captureTarget_data();
    void captureTarget();
    void serverPixelsToBgra_data();
    void serverPixelsToBgra();
    void serverLayoutsAccepted_data();
    void serverLayoutsAccepted();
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
    void onlyTheLatestCaptureFileStays_data();
    void onlyTheLatestCaptureFileStays();
};

// The rows fix three rules: a display covers its left and top edges but not its right and bottom
// ones, a point on no display falls back to the first in the list, and an empty list falls back to
// the device's screen size.
void TestCaptureLogic::displayBounds_data()
{
    QTest::addColumn<std::vector<DisplayInfo>>("displays");
    QTest::addColumn<double>("cx");
    QTest::addColumn<double>("cy");
    QTest::addColumn<DisplayRect>("expected");

    const std::vector<DisplayInfo> two = {display(1920, 1080, ScreenPoint{0, 0}),
                                          display(1280, 720, ScreenPoint{1920, 0})};
    // The 1920 x 1080 can only come from the fake device, since the list is empty.
    QTest::newRow("no displays: primary screen pixels") << std::vector<DisplayInfo>{} << 5.0 << 5.0
                                                         << DisplayRect{0, 0, 1920, 1080};
    QTest::newRow("cursor on first") << two << 100.0 << 100.0 << DisplayRect{0, 0, 1920, 1080};
    // The right edge is origin plus width, 1920 + 1280 = 3200, while the bottom is the display's
    // own 720 and not the taller neighbour's 1080.
    QTest::newRow("cursor on second") << two << 2000.0 << 300.0 << DisplayRect{1920, 0, 3200, 720};
    // x = 1920 is both the first display's right edge and the second's left edge. With the right
    // edge excluded, exactly one of them claims the point.
    QTest::newRow("left/top edges are inside") << two << 1920.0 << 0.0 << DisplayRect{1920, 0, 3200, 720};
    QTest::newRow("right edge is outside") << two << 3200.0 << 10.0 << DisplayRect{0, 0, 1920, 1080};
    // y = 900 is below the second display's 720 and x = 2000 is beyond the first one's 1920, so
    // neither holds the point.
    QTest::newRow("gap below the smaller display: first") << two << 2000.0 << 900.0
                                                           << DisplayRect{0, 0, 1920, 1080};
    QTest::newRow("no origin counts as (0, 0)") << std::vector<DisplayInfo>{display(800, 600)} << 10.0 << 10.0
                                                << DisplayRect{0, 0, 800, 600};
    // The edges are -1024 + 1024 = 0 and -100 + 768 = 668. The listed order also matters: the
    // match is second, so a plain fallback to the first would fail this row.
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
    // 10.75 + 1536.5 = 1547.25 and 0.5 + 864.25 = 864.75. Nothing is rounded at this stage;
    // truncation to whole pixels belongs to the copy, tested further down.
    QTest::newRow("fractional bounds kept") << std::vector<DisplayInfo>{display(1536.5, 864.25, ScreenPoint{10.75, 0.5})}
                                            << 100.0 << 100.0 << DisplayRect{10.75, 0.5, 1547.25, 864.75};
}

void TestCaptureLogic::displayBounds()
{
    QFETCH(std::vector<DisplayInfo>, displays);
    QFETCH(double, cx);
    QFETCH(double, cy);
    QFETCH(DisplayRect, expected);
    // Only the row without displays depends on the size this device reports.
    test::FakeScreenDevice device;
    const DisplayRect r = getCurrentDisplayBounds(displays, ScreenPoint{cx, cy}, device);
    QCOMPARE(r.left, expected.left);
    QCOMPARE(r.top, expected.top);
    QCOMPARE(r.right, expected.right);
    QCOMPARE(r.bottom, expected.bottom);
}

// Each row expects two rectangles for the same display: one in logical units and one in the pixels
// that will be copied. They differ only when both the pointer's native position and a usable
// native rectangle are available.
void TestCaptureLogic::captureTarget_data()
{
    QTest::addColumn<std::vector<DisplayInfo>>("displays");
    QTest::addColumn<ScreenPoint>("cursor");
    QTest::addColumn<std::optional<ScreenPoint>>("nativeCursor");
    QTest::addColumn<DisplayRect>("logical");
    QTest::addColumn<DisplayRect>("pixels");

    // 1920 x 1080 at ratio 2 reads 960 x 540 units: the copy takes all 1920 x 1080.
    QTest::newRow("one display, ratio 2")
        << std::vector<DisplayInfo>{scaled(960, 540, {0, 0}, {0, 0, 1920, 1080})} << ScreenPoint{500, 300}
        << std::optional<ScreenPoint>(ScreenPoint{1000, 600}) << DisplayRect{0, 0, 960, 540}
        << DisplayRect{0, 0, 1920, 1080};
    QTest::newRow("one display, ratio 1.5")
        << std::vector<DisplayInfo>{scaled(1280, 720, {0, 0}, {0, 0, 1920, 1080})} << ScreenPoint{10, 10}
        << std::optional<ScreenPoint>(ScreenPoint{15, 15}) << DisplayRect{0, 0, 1280, 720}
        << DisplayRect{0, 0, 1920, 1080};
    // Qt keeps each monitor's corner and divides its size: at ratio 2 the right
    // monitor (native x 1280) is (1280, 0) 960 x 540 in units, so the logical
    // point (1000, 300) lies on the left monitor's units and on the right
    // monitor's pixels. The pointer's native position decides.
    const std::vector<DisplayInfo> two = {scaled(640, 512, {0, 0}, {0, 0, 1280, 1024}),
                                          scaled(960, 540, {1280, 0}, {1280, 0, 1920, 1080})};
    // Native x = 2000 lies between 1280 and 3200, so the second monitor is chosen although the
    // logical x = 1000 is left of its origin. In units its right edge is 1280 + 960 = 2240, in
    // pixels 1280 + 1920 = 3200.
    QTest::newRow("two monitors, pointer on the second")
        << two << ScreenPoint{1000, 300} << std::optional<ScreenPoint>(ScreenPoint{2000, 600})
        << DisplayRect{1280, 0, 2240, 540} << DisplayRect{1280, 0, 3200, 1080};
    QTest::newRow("two monitors, pointer on the first")
        << two << ScreenPoint{300, 300} << std::optional<ScreenPoint>(ScreenPoint{600, 600})
        << DisplayRect{0, 0, 640, 512} << DisplayRect{0, 0, 1280, 1024};
    // Native y = 1050 is past the first monitor's 1024 rows, and x = 100 is left of the second
    // one's 1280. No monitor matches, so the first is taken.
    QTest::newRow("two monitors, pointer in the gap below the first: first")
        << two << ScreenPoint{100, 1040} << std::optional<ScreenPoint>(ScreenPoint{100, 1050})
        << DisplayRect{0, 0, 640, 512} << DisplayRect{0, 0, 1280, 1024};
    // Qt rounds 1366 / 1.5 to 911 units; the display is 910.67 units, so the
    // export maps units to pixels at exactly 1.5.
    QTest::newRow("rounded size in units, ratio known")
        << std::vector<DisplayInfo>{scaled(911, 512, {0, 0}, {0, 0, 1366, 768}, 1.5)} << ScreenPoint{5, 5}
        << std::optional<ScreenPoint>(ScreenPoint{5, 5}) << DisplayRect{0, 0, 1366 / 1.5, 512}
        << DisplayRect{0, 0, 1366, 768};
    // A monitor left of and above the primary.
    const std::vector<DisplayInfo> negative = {scaled(1280, 720, {0, 0}, {0, 0, 1920, 1080}),
                                               scaled(853, 576, {-1280, -200}, {-1280, -200, 1280, 864})};
    // The native point (-1, -200) is the last column and the top row of the second monitor, so it
    // is just inside. The ratio is not given, so the rounded width is kept: -1280 + 853 = -427. In
    // pixels the edges are -1280 + 1280 = 0 and -200 + 864 = 664.
    QTest::newRow("negative origin, ratio 1.5")
        << negative << ScreenPoint{-10, -10} << std::optional<ScreenPoint>(ScreenPoint{-1, -200})
        << DisplayRect{-1280, -200, -427, 376} << DisplayRect{-1280, -200, 0, 664};
    // Native x = 0 equals the left monitor's right edge, so the point belongs to the primary,
    // which starts there.
    QTest::newRow("negative origin, right edge is outside")
        << negative << ScreenPoint{0, 0} << std::optional<ScreenPoint>(ScreenPoint{0, 0})
        << DisplayRect{0, 0, 1280, 720} << DisplayRect{0, 0, 1920, 1080};
    // Without native figures (a service that has only units) both are the same.
    QTest::newRow("no native pointer: units")
        << std::vector<DisplayInfo>{scaled(960, 540, {0, 0}, {0, 0, 1920, 1080})} << ScreenPoint{5, 5}
        << std::optional<ScreenPoint>() << DisplayRect{0, 0, 960, 540} << DisplayRect{0, 0, 960, 540};
    // A native pointer alone is not enough: with no native rectangle to test it against, the
    // pixels equal the units.
    QTest::newRow("no native rectangles: units")
        << std::vector<DisplayInfo>{display(1920, 1080, ScreenPoint{0, 0})} << ScreenPoint{5, 5}
        << std::optional<ScreenPoint>(ScreenPoint{5, 5}) << DisplayRect{0, 0, 1920, 1080}
        << DisplayRect{0, 0, 1920, 1080};
    QTest::newRow("no displays: primary screen pixels")
        << std::vector<DisplayInfo>{} << ScreenPoint{5, 5} << std::optional<ScreenPoint>(ScreenPoint{5, 5})
        << DisplayRect{0, 0, 1920, 1080} << DisplayRect{0, 0, 1920, 1080};
    // The pixel rectangle is expected to be 540 high, like the units, and not 1080 as in the
    // native rectangle. An empty native rectangle therefore counts as none, and the choice does
    // not slip to the second display.
    QTest::newRow("zero-sized first display stays empty")
        << std::vector<DisplayInfo>{scaled(0, 540, {0, 0}, {0, 0, 0, 1080}),
                                    scaled(960, 540, {1920, 0}, {1920, 0, 1920, 1080})}
        << ScreenPoint{0, 0} << std::optional<ScreenPoint>(ScreenPoint{0, 0}) << DisplayRect{0, 0, 0, 540}
        << DisplayRect{0, 0, 0, 540};
}

void TestCaptureLogic::captureTarget()
{
    QFETCH(std::vector<DisplayInfo>, displays);
    QFETCH(ScreenPoint, cursor);
    QFETCH(std::optional<ScreenPoint>, nativeCursor);
    QFETCH(DisplayRect, logical);
    QFETCH(DisplayRect, pixels);
    test::FakeScreenDevice device;
    const CaptureTarget t = chooseCaptureTarget(displays, cursor, nativeCursor, device);
    // Comparing the rectangles as text shows all four edges in one failure message, and compares a
    // value such as 1366 / 1.5 as it prints instead of bit by bit.
    auto text = [](const DisplayRect &r) {
        return QStringLiteral("%1,%2 - %3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
    };
    QCOMPARE(text(t.logical), text(logical));
    QCOMPARE(text(t.pixels), text(pixels));
}

void TestCaptureLogic::serverPixelsToBgra_data()
{
    QTest::addColumn<platform::XPixelFormat>("format");
    QTest::addColumn<QList<quint32>>("pixels");
    QTest::addColumn<QList<quint32>>("expected"); // 0xAARRGGBB

    // The three masks are red, green and blue in that order, as the first three pixels of the
    // table show by coming out pure red, green and blue.
    const platform::XPixelFormat rgb565{16, 32, false, 0xF800, 0x07E0, 0x001F};
    // Full scale stays full scale; a 5-bit 16 widens to 132 (bits repeated).
    const QList<quint32> px565 = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410, 0x0821};
    // 0x8410 holds red 16, green 32 and blue 16. Five bits 10000 repeat to 10000100 = 0x84, and
    // six bits 100000 to 10000010 = 0x82. In 0x0821 each channel is 1, which gives 0x08, 0x04 and
    // 0x08.
    const QList<quint32> out565 = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                   0xFF000000, 0xFF848284, 0xFF080408};
    QTest::newRow("16-bit RGB565") << rgb565 << px565 << out565;
    platform::XPixelFormat rgb565msb = rgb565;
    rgb565msb.msbFirst = true;
    // The pixel values and results are the same as in the row before; only the byte order packed
    // into the row changes.
    QTest::newRow("16-bit RGB565, big-endian server") << rgb565msb << px565 << out565;
    // 30-bit: ten bits a channel in a 32-bit word, the top two bits unused.
    const platform::XPixelFormat rgb101010{32, 32, false, 0x3FF00000, 0x000FFC00, 0x000003FF};
    // Ten bits shrink to the top eight: 0x200 becomes 0x80, and green 4 in 0x00001000 becomes 1.
    // The white pixel has the two unused top bits set as well, and they must not disturb the red
    // channel.
    QTest::newRow("30-bit RGB101010")
        << rgb101010
        << QList<quint32>{0x3FF00000, 0x000FFC00, 0x000003FF, 0xFFFFFFFF, 0x00000000, 0x20080200, 0x00001000}
        << QList<quint32>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFF000100};
    // Red now sits in the low bits, so a converter that ignored the masks and assumed one channel
    // order would swap the two colours.
    const platform::XPixelFormat bgr101010{32, 32, false, 0x000003FF, 0x000FFC00, 0x3FF00000};
    QTest::newRow("30-bit BGR101010") << bgr101010 << QList<quint32>{0x3FF00000, 0x000003FF}
                                      << QList<quint32>{0xFF0000FF, 0xFFFF0000};
    // The pad byte of a 24-bit visual in 32-bit pixels must not become alpha.
    const platform::XPixelFormat rgb888{32, 32, false, 0xFF0000, 0x00FF00, 0x0000FF};
    QTest::newRow("24-bit in 32, pad byte set") << rgb888 << QList<quint32>{0x00123456, 0x7F123456}
                                                << QList<quint32>{0xFF123456, 0xFF123456};
    // Three bytes per pixel with nothing between them, so pixels after the first start at offsets
    // that are not multiples of four.
    const platform::XPixelFormat packed24{24, 32, false, 0xFF0000, 0x00FF00, 0x0000FF};
    QTest::newRow("24 bits per pixel") << packed24 << QList<quint32>{0x123456, 0xABCDEF, 0x000001}
                                       << QList<quint32>{0xFF123456, 0xFFABCDEF, 0xFF000001};
}

void TestCaptureLogic::serverPixelsToBgra()
{
    QFETCH(platform::XPixelFormat, format);
    QFETCH(QList<quint32>, pixels);
    QFETCH(QList<quint32>, expected);
    // A format must be accepted before a converter is built for it, so a wrong table entry stops
    // here and not in the conversion.
    QVERIFY(platform::isSupported(format));
    const QByteArray row = packRow(pixels, format.bitsPerPixel, format.msbFirst);
    // The filler has 0x12 as its top byte while the expected pixels all have 0xFF, so a pixel the
    // converter leaves untouched cannot pass by chance.
    QList<quint32> out(pixels.size(), 0x12345678u);
    platform::PixelConverter(format).convertRow(reinterpret_cast<const std::uint8_t *>(row.constData()),
                                                int(pixels.size()), reinterpret_cast<std::uint32_t *>(out.data()));
    for (qsizetype i = 0; i < out.size(); ++i)
        QVERIFY2(out[i] == expected[i], qPrintable(QStringLiteral("pixel %1: %2, expected %3")
                                                       .arg(i)
                                                       .arg(out[i], 8, 16, QLatin1Char('0'))
                                                       .arg(expected[i], 8, 16, QLatin1Char('0'))));
}

// The stride is expected for refused layouts too: it depends on the bits per pixel and the row
// padding, not on the masks.
void TestCaptureLogic::serverLayoutsAccepted_data()
{
    QTest::addColumn<platform::XPixelFormat>("format");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<int>("stride3"); // bytes in a row of 3 pixels
    QTest::newRow("32-bit") << platform::XPixelFormat{32, 32, false, 0xFF0000, 0xFF00, 0xFF} << true << 12;
    // Three pixels take 48 bits, which round up to 64, so 8 bytes and not 6.
    QTest::newRow("16-bit, rows padded to 32 bits") << platform::XPixelFormat{16, 32, false, 0xF800, 0x7E0, 0x1F}
                                                    << true << 8;
    // The masks may leave a bit of the pixel unused, here the top one.
    QTest::newRow("16-bit 555") << platform::XPixelFormat{16, 32, false, 0x7C00, 0x3E0, 0x1F} << true << 8;
    // Three pixels take 72 bits, padded to 96, which is 12 bytes and not 9.
    QTest::newRow("24 bits per pixel") << platform::XPixelFormat{24, 32, false, 0xFF0000, 0xFF00, 0xFF} << true
                                       << 12;
    // Palette pixels have no channel masks to take colours from, so empty masks are refused.
    QTest::newRow("8-bit palette") << platform::XPixelFormat{8, 32, false, 0, 0, 0} << false << 4;
    // Red and green both claim the bits 0xFF0000, so the channels could not be told apart.
    QTest::newRow("overlapping masks") << platform::XPixelFormat{32, 32, false, 0xFF0000, 0xFFFF00, 0xFF} << false
                                       << 12;
    // The red mask uses bits 16 to 23, which a 16-bit pixel does not have.
    QTest::newRow("mask beyond the pixel") << platform::XPixelFormat{16, 32, false, 0xFF0000, 0xFF00, 0xFF}
                                           << false << 8;
}

void TestCaptureLogic::serverLayoutsAccepted()
{
    QFETCH(platform::XPixelFormat, format);
    QFETCH(bool, supported);
    QFETCH(int, stride3);
    QCOMPARE(platform::isSupported(format), supported);
    QCOMPARE(int(platform::rowStride(format, 3)), stride3);
}

// Each row makes one call fail and lists the whole expected log. The rule is that whatever was
// obtained before the failure is released, in reverse order, and nothing that was never obtained
// is touched.
void TestCaptureLogic::copyFailures_data()
{
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<QStringList>("expected");

    // The numbers come from the rectangle in the test: 10.9 and 20.2 truncate to 10,20, and the
    // sizes 4.05 and 3.79 to 4x3.
    const QStringList head = {"GetDC", "CreateCompatibleDC screen", "CreateCompatibleBitmap screen 4x3",
                              "SelectObject memory bitmap", "BitBlt memory 0,0 4x3 screen 10,20 40cc0020"};
    // The previous object is selected back first because GDI does not delete a bitmap that is
    // still selected into a device context. The contexts go after the bitmap.
    const QStringList fourReleases = {"SelectObject memory previous", "DeleteObject bitmap", "DeleteDC memory",
                                      "ReleaseDC screen"};
    QTest::newRow("GetDC") << "GetDC" << QStringList{"GetDC"};
    QTest::newRow("CreateCompatibleDC") << "CreateCompatibleDC"
                                        << QStringList{"GetDC", "CreateCompatibleDC screen", "ReleaseDC screen"};
    // The memory context exists but the bitmap does not, so there is nothing to select back or
    // delete.
    QTest::newRow("CreateCompatibleBitmap")
        << "CreateCompatibleBitmap"
        << QStringList{"GetDC", "CreateCompatibleDC screen", "CreateCompatibleBitmap screen 4x3", "DeleteDC memory",
                       "ReleaseDC screen"};
    QTest::newRow("BitBlt") << "BitBlt" << head + fourReleases;
    // The info block (44 bytes) and the pixels (4 x 3 x 4 = 48 bytes) are both freed before the
    // four releases. The bitmap is still selected while its bits are read, as the log entry notes.
    QTest::newRow("GetDIBits") << "GetDIBits"
                               << head + QStringList{"alloc 44", "alloc 48",
                                                     "GetDIBits memory bitmap 0 3 usage 0 selected bitmap",
                                                     "free pixels", "free info"} + fourReleases;
    // The fake refuses the second allocation, the pixels, not the first. Only the info block is
    // then freed, and GetDIBits is not reached.
    QTest::newRow("pixel buffer allocation") << "alloc"
                                             << head + QStringList{"alloc 44", "alloc 48", "free info"} + fourReleases;
}

void TestCaptureLogic::copyFailures()
{
    QFETCH(QString, failAt);
    QFETCH(QStringList, expected);
    test::FakeScreenDevice device;
    device.failAt = failAt;
    // The fractions are chosen so that rounding would give a different origin and size, 11 and
    // 4x4, and break the log.
    const QImage image = captureMemoryDirect(DisplayRect{10.9, 20.2, 14.95, 23.99}, device);
    QVERIFY(image.isNull());
    // The full list is compared, so an extra, missing or reordered release fails the row.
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
    // The width is 16.5 - 10.75 = 5.75, cut to 5, and the height 3.75, cut to 3. Truncating both
    // edges first would give 16 - 10 = 6 and 4 - 0 = 4.
    QTest::newRow("fractional") << DisplayRect{10.75, 0.5, 16.5, 4.25}
                                << "BitBlt memory 0,0 5x3 screen 10,0 40cc0020" << QSize(5, 3);
    // -3.7 becomes -3, where rounding down would give -4. The size comes from the untruncated
    // edges: 1 + 3.7 = 4.7 gives 4, and 2 + 1.2 = 3.2 gives 3.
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
    // Only the last six calls are checked for order: on success both memory blocks are freed and
    // the same four releases follow as after a failure.
    const QStringList tail = device.calls.mid(device.calls.size() - 6);
    QCOMPARE(tail, (QStringList{"free pixels", "free info", "SelectObject memory previous", "DeleteObject bitmap",
                                "DeleteDC memory", "ReleaseDC screen"}));
    // The pixels are read after this check, so the image must own its data and not point into a
    // freed block. Column and row go into different channels, so a flipped or transposed copy
    // shows up.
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
    // The odd size avoids rows that happen to fit a round length. 36 * 7 = 252 and 22 * 11 = 242
    // fit in a byte, while the other two products are masked to wrap around. In the transparent
    // case column 0 has alpha 0, and its colours must still survive.
    QImage image(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) & 0xFF, opaque ? 255 : (x * 13) & 0xFF));
    const QByteArray png = encodePngFast(image);
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    QImage back;
    QVERIFY(back.loadFromData(png, "PNG"));
    // The source format has an alpha channel in both rows. An image whose pixels are all opaque is
    // expected to be written without one.
    QCOMPARE(back.hasAlphaChannel(), !opaque);
    QCOMPARE(back.size(), image.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(back.pixel(x, y), image.pixel(x, y));
}

void TestCaptureLogic::pngIsLevelOneUnfiltered()
{
    // The single opaque colour means three bytes per pixel in the file and data that compresses
    // well, which the size check below relies on.
    QImage image(64, 8, QImage::Format_ARGB32);
    image.fill(qRgb(10, 20, 30));
    const QByteArray png = encodePngFast(image);
    // The zlib header of the first IDAT names the fastest level (FLEVEL 0).
    const int idat = png.indexOf("IDAT");
    QVERIFY(idat > 0);
    // A PNG chunk is a four-byte length, a four-byte type and then the data, so the zlib stream
    // starts 4 bytes after the position of "IDAT". Its first byte holds the method in the low four
    // bits, 8 for deflate, and the second holds the level in the top two.
    const auto cmf = uchar(png[idat + 4]), flg = uchar(png[idat + 5]);
    QCOMPARE(cmf & 0x0F, 8);
    QCOMPARE(flg >> 6, 0);
    // The limit is 384 bytes, a quarter of the 1536 bytes of colour data.
    QVERIFY(png.size() < 8 * 64 * 3 / 4); // compressed, not stored
    // Every row starts with filter type 0.
    const quint32 length = qFromBigEndian<quint32>(png.constData() + idat - 4);
    // Each row is one filter byte plus 64 * 3 colour bytes, 193 in all, so eight rows take 1544.
    QByteArray raw(8 * (1 + 64 * 3), '\0');
    uLongf rawLength = uLongf(raw.size());
    // The call gets the data of one chunk only, so Z_OK also requires that the encoder put the
    // whole stream into a single IDAT. Rows with alpha would need more room than the buffer has
    // and fail here.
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
    // The mask drops the file type bits that stat returns in the same field.
    QCOMPARE(int(st.st_mode & 0777), 0700);
    // A folder left open by someone is made private again.
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    // A second call on an existing folder must return the same path and also reset its mode, not
    // just accept what is there.
    QCOMPARE(privateCaptureDirectory(root.path()), dir);
    QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);

    const QString path = captureFilePath(dir, 1700000000123);
    // An older file of that name, readable by all, is replaced and closed off.
    {
        // The old text is longer than "new", so a write that did not truncate or replace the file
        // would leave a tail behind.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents that are longer than the new ones");
    }
    ::chmod(QFile::encodeName(path).constData(), 0644);
    writePrivateFile(path, QByteArray("new"));
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // POSIX open applies its mode argument only to a file it creates, so an existing 0644 file
    // would keep that mode unless the write deals with it.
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
    // The target is never created, so the link dangles. A write that followed it would create the
    // file, and the last check looks for exactly that.
    const QString target = QDir(elsewhere.path()).filePath("target");
    QVERIFY(QFile::link(target, captureFilePath(dir, 5)));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, writePrivateFile(captureFilePath(dir, 5), "x"));
    QVERIFY(!QFile::exists(target));
}

void TestCaptureLogic::captureFileName()
{
    // The number does not fit in 32 bits, so narrowing it on the way into the name would fail the
    // comparison.
    QCOMPARE(captureFilePath("/tmp/x", 1734230400123), QString("/tmp/x/ombrix_gdi_1734230400123.png"));
}

void TestCaptureLogic::onlyTheLatestCaptureFileStays_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("left");
    // The latest is "ombrix_gdi_3.png"; only earlier captures go.
    QTest::newRow("alone") << QStringList{"ombrix_gdi_3.png"} << QStringList{"ombrix_gdi_3.png"};
    QTest::newRow("after earlier captures")
        << QStringList{"ombrix_gdi_1.png", "ombrix_gdi_2.png", "ombrix_gdi_3.png"} << QStringList{"ombrix_gdi_3.png"};
    // The number 9 is higher than 3, yet that file goes: the path passed in decides what is kept,
    // not the order of the names.
    QTest::newRow("a later name stays only if it is the latest")
        << QStringList{"ombrix_gdi_3.png", "ombrix_gdi_9.png"} << QStringList{"ombrix_gdi_3.png"};
    // Both the prefix and the .png ending have to match before a file is removed. The expected
    // names are in sorted order because the folder listing is.
    QTest::newRow("other files are not ours")
        << QStringList{"ombrix_gdi_1.png", "ombrix_gdi_3.png", "notes.txt", "ombrix_gdi_2.jpg"}
        << QStringList{"notes.txt", "ombrix_gdi_2.jpg", "ombrix_gdi_3.png"};
}

void TestCaptureLogic::onlyTheLatestCaptureFileStays()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, left);
    QTemporaryDir root;
    const QString dir = privateCaptureDirectory(root.path());
    for (const QString &name : present)
        writePrivateFile(QDir(dir).filePath(name), "x");
    // The path for number 3 is the "ombrix_gdi_3.png" that each row contains, so the file to keep
    // is always present.
    removeEarlierCaptureFiles(captureFilePath(dir, 3));
    QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name), left);
}

// This main creates no GUI application, so the tests run without a display; QImage does not need
// one.
QTEST_GUILESS_MAIN(TestCaptureLogic)
#include "tst_capture_logic.moc"
