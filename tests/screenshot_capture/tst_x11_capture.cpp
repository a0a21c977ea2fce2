// The X server side: the pixel copy of the X11 screen device and the global
// hotkey's passive grab. Needs an X display (the test run's Xvfb).
#include "screenshot/capture.h"
#include "platform/x11/screen_device_x11.h"
#include "x11/x11_hotkey_service.h"

#include <QGuiApplication>
#include <QProcess>
#include <QtTest>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

using namespace ombrix;
using namespace ombrix::screenshot;

namespace {

// Runs the tool to its end. The result is true just when it started and exited with 0:
// QProcess::execute gives -2 when the program cannot be started and -1 when it crashes, so a
// machine without xdotool fails the check instead of looking like a hotkey that did not fire.
bool xdotool(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// A window of one colour drawn by the server itself, at a fixed place.
struct ColourWindow {
    // A connection of its own makes this window belong to another X client than Qt's. It is opened
    // by the member initializer, so it exists before the constructor body asks it for an id.
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    xcb_window_t id = 0;
    ColourWindow(int x, int y, int w, int h, uint32_t rgb)
    {
        xcb_screen_t *s = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        id = xcb_generate_id(conn);
        // The values must follow the order of the mask bits, lowest first: background pixel, then
        // override-redirect. The 1 keeps a window manager from moving or framing the window, so it
        // stays at the coordinates asked for.
        const uint32_t values[] = {rgb, 1};
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, id, s->root, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(conn, id);
        xcb_aux_sync();
    }
    // A round trip. The server handles the requests of one connection in order, so once this reply
    // is back the create and map requests have been handled too. The reply is allocated by xcb and
    // freed here.
    void xcb_aux_sync() { free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); }
    // Closing the connection also destroys the window, as the server frees what a departing client
    // owned.
    ~ColourWindow() { xcb_disconnect(conn); }
};

} // namespace

class TestX11Capture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void copiesWhatIsOnScreen_data();
    void copiesWhatIsOnScreen();
    void primaryScreenMetrics();
    void repeatedCapturesReuseTheDevice();
    void hotkeyFiresWithLocks_data();
    void hotkeyFiresWithLocks();
    void hotkeyOwnedByAnotherClientThrows();
    void unregisterAllReleasesTheKey();

private:
    xcb_screen_t *m_screen = nullptr;
};

void TestX11Capture::initTestCase()
{
    // A skip in initTestCase skips every test of the class, so the tests may rely on m_screen.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display");
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The screen data lies inside the setup block that Qt's connection owns. It must not be freed
    // here and is good for as long as that connection lives.
    m_screen = xcb_setup_roots_iterator(xcb_get_setup(x11->connection())).data;
}

void TestX11Capture::copiesWhatIsOnScreen_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("capture");
    QTest::addColumn<QPoint>("inside");   // a picture point over the window
    QTest::addColumn<QPoint>("offScreen"); // a picture point beyond the screen, or (-1,-1)
    // Picture point (15, 15) is screen point (105, 125), inside the window's columns 100 to 159
    // and rows 120 to 159.
    QTest::newRow("inside the screen") << QRect(100, 120, 60, 40) << QRect(90, 110, 100, 80) << QPoint(15, 15)
                                       << QPoint(-1, -1);
    // Beyond the right and bottom edges a GDI copy gives black; so must we.
    QTest::newRow("over the edge") << QRect(-1, -1, 0, 0) << QRect(-1, -1, 0, 0) << QPoint(-1, -1)
                                   << QPoint(0, 0);
}

void TestX11Capture::copiesWhatIsOnScreen()
{
    QFETCH(QRect, window);
    QFETCH(QRect, capture);
    QFETCH(QPoint, inside);
    QFETCH(QPoint, offScreen);
    const int sw = m_screen->width_in_pixels, sh = m_screen->height_in_pixels;
    // An empty window rectangle in the row means the geometry depends on the screen size. On a
    // 1920 x 1080 screen the picture starts at (1860, 1030), so its first 60 columns and 50 rows
    // are on screen, and the point (95, 85) lies beyond both edges.
    if (window.width() <= 0) {
        window = QRect(sw - 50, sh - 40, 50, 40);
        capture = QRect(sw - 60, sh - 50, 100, 90);
        inside = QPoint(20, 20);
        offScreen = QPoint(capture.width() - 5, capture.height() - 5);
    }
    ColourWindow w(window.x(), window.y(), window.width(), window.height(), 0x12AB56);
    QTest::qWait(50);
    X11ScreenDevice device;
    // The right and bottom values are exclusive: left plus width, not QRect::right(), which is one
    // less. From 90 to 190 gives the 100 columns checked below.
    const QImage image = captureMemoryDirect(
        DisplayRect{double(capture.left()), double(capture.top()), double(capture.left() + capture.width()),
                    double(capture.top() + capture.height())},
        device);
    QCOMPARE(image.size(), capture.size());
    QCOMPARE(image.pixel(inside), qRgba(0x12, 0xAB, 0x56, 0xFF));
    if (offScreen.x() >= 0)
        QCOMPARE(image.pixel(offScreen), qRgba(0, 0, 0, 0xFF));
    // The window's edge lands where it is on screen.
    const QPoint corner = window.topLeft() - capture.topLeft();
    // In both rows the corner is picture point (10, 10). It must have the colour and its left
    // neighbour must not, which catches a copy shifted sideways by one pixel.
    QCOMPARE(image.pixel(corner), qRgba(0x12, 0xAB, 0x56, 0xFF));
    if (corner.x() > 0)
        QVERIFY(image.pixel(corner - QPoint(1, 0)) != qRgba(0x12, 0xAB, 0x56, 0xFF));
}

void TestX11Capture::primaryScreenMetrics()
{
    X11ScreenDevice device;
    QCOMPARE(device.getSystemMetrics(kSmCxScreen), int(m_screen->width_in_pixels));
    QCOMPARE(device.getSystemMetrics(kSmCyScreen), int(m_screen->height_in_pixels));
}

void TestX11Capture::repeatedCapturesReuseTheDevice()
{
    X11ScreenDevice device;
    ColourWindow w(10, 10, 30, 30, 0xFF0000);
    QTest::qWait(50);
    // Growing and then shrinking on one device shows that nothing kept from a former capture fixes
    // the size of the next. Point (15, 15) lies in the window and also in the smallest picture.
    for (int size : {40, 80, 20}) {
        const QImage image = captureMemoryDirect(DisplayRect{0, 0, double(size), double(size)}, device);
        QCOMPARE(image.size(), QSize(size, size));
        QCOMPARE(image.pixel(15, 15), qRgba(0xFF, 0, 0, 0xFF));
    }
}

void TestX11Capture::hotkeyFiresWithLocks_data()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<uint>("vk");
    QTest::addColumn<uint>("modifiers");
    QTest::addColumn<QString>("keys");
    QTest::newRow("F1") << "" << uint(platform::kVkF1) << uint(platform::ModNone) << "F1";
    // X counts Num Lock and Caps Lock as modifiers, and a passive grab matches the exact modifier
    // state. A grab for bare F1 alone would therefore miss F1 while a lock is on.
    QTest::newRow("F1, Num Lock on") << "Num_Lock" << uint(platform::kVkF1) << uint(platform::ModNone) << "F1";
    QTest::newRow("F1, Caps Lock on") << "Caps_Lock" << uint(platform::kVkF1) << uint(platform::ModNone) << "F1";
    QTest::newRow("Ctrl+Alt+A, Num Lock on") << "Num_Lock" << uint('A')
                                             << uint(platform::ModControl | platform::ModAlt) << "ctrl+alt+a";
    QTest::newRow("Alt+A") << "" << uint('A') << uint(platform::ModAlt) << "alt+a";
}

void TestX11Capture::hotkeyFiresWithLocks()
{
    QFETCH(QString, lock);
    QFETCH(uint, vk);
    QFETCH(uint, modifiers);
    QFETCH(QString, keys);
    platform::X11HotkeyService service;
    int fired = 0;
    platform::HotKey key;
    key.virtualKey = vk;
    key.modifiers = modifiers;
    service.registerHotKey(key, [&] { ++fired; });
    if (!lock.isEmpty())
        QVERIFY(xdotool({"key", lock}));
    // The lock state belongs to the X server and would carry over into later rows. A second press
    // toggles it back, and the guard does so even when a failing check returns early.
    auto unlock = qScopeGuard([&] {
        if (!lock.isEmpty())
            xdotool({"key", lock});
    });
    QVERIFY(xdotool({"key", keys}));
    // The key press reaches the service as an X event, so the test has to run the event loop until
    // it arrives.
    QTRY_COMPARE_WITH_TIMEOUT(fired, 1, 3000);
    // The same key with other modifiers is not ours.
    QVERIFY(xdotool({"key", "shift+" + keys}));
    QTest::qWait(150);
    QCOMPARE(fired, 1);
}

void TestX11Capture::hotkeyOwnedByAnotherClientThrows()
{
    // Another client holds F2 first.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    xcb_screen_t *s = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const xcb_keycode_t f2 = xcb_keycode_t(XKeysymToKeycode(x11->display(), 0xFFBF /* XK_F2 */));
    // The checked form lets the grab's error be fetched. A null result means this client now holds
    // F2 without modifiers, the same combination the service asks for below.
    QVERIFY(!xcb_request_check(other, xcb_grab_key_checked(other, 1, s->root, 0, f2, XCB_GRAB_MODE_ASYNC,
                                                             XCB_GRAB_MODE_ASYNC)));
    platform::X11HotkeyService service;
    platform::HotKey key;
    key.virtualKey = platform::kVkF1 + 1;
    // The server refuses a key and modifier pair that another client has grabbed, and the service
    // must turn that refusal into an exception.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, service.registerHotKey(key, [] {}));
    xcb_disconnect(other);
    // Once it is free again it can be taken.
    QTest::qWait(50);
    // The same service object is used again, so the failed attempt must leave nothing behind that
    // blocks a retry. An exception here would fail the test.
    service.registerHotKey(key, [] {});
}

void TestX11Capture::unregisterAllReleasesTheKey()
{
    platform::X11HotkeyService first;
    platform::HotKey key;
    key.virtualKey = platform::kVkF1 + 2; // F3
    int fired = 0;
    first.registerHotKey(key, [&] { ++fired; });
    first.unregisterAll();
    QVERIFY(xdotool({"key", "F3"}));
    QTest::qWait(150);
    QCOMPARE(fired, 0);
    // Another client can take it now.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    xcb_screen_t *s = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const xcb_keycode_t f3 = xcb_keycode_t(XKeysymToKeycode(x11->display(), 0xFFC0 /* XK_F3 */));
    // The service object is still alive, so the key must have been freed by unregisterAll() and
    // not by its destruction. A grab still in place would give an error here.
    xcb_generic_error_t *error = xcb_request_check(
        other, xcb_grab_key_checked(other, 1, s->root, 0, f3, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    QVERIFY(!error);
    xcb_disconnect(other);
}

QTEST_MAIN(TestX11Capture)
#include "tst_x11_capture.moc"
