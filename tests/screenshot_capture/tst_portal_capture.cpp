// The Wayland road of the screenshot tool with a stand-in desktop portal on a
// private session bus: the picture cut to one output in native pixels, the
// portal's file removed only when it was written for us, refusals and
// failures as one diagnostic line, and the global shortcut through the
// GlobalShortcuts portal (bound, activated, re-bound on a new choice).
#include "fake/fake_window_service.h"
#include "platform/portal/portal_hotkey_service.h"
#include "platform/portal/portal_screenshot.h"
#include "platform/portal_capture_service.h"
#include "platform/wayland/kwin_screenshot2.h"
#include "platform/session.h"
#include "platform/output_choice.h"
#include "screenshot/screenshot_controller.h"
#include "screenshot_capture/capture_fakes.h"
#include "services.h"
#include "support/private_session_bus.h"
#include "support/qml_test_util.h"

#include <QDBusMessage>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QTimeZone>
#include <QtTest>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

Q_IMPORT_QML_PLUGIN(Ombrix_ScreenshotPlugin)

using namespace ombrix;
using namespace ombrix::screenshot;
using platform::portal::PortalHotkeyService;
using platform::portal::PortalScreenshot;

namespace {

// Every pixel different from its neighbours, so any shift or scaling shows.
QImage pattern(QSize size)
{
    // Red and green hold the low eight bits of x and y, and blue packs the high bits, x in the
    // upper half and y in the lower. Pixel (700, 300) gets red 188, green 44 and blue 2 << 4 | 1 =
    // 33. Colours stay unique up to 4096 pixels a side; the widest picture used here is 3840.
    QImage img(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Writing through QRgb fits because ARGB32 holds one 32-bit value per pixel. qRgb sets
        // alpha to 255, so the later conversions to RGB32 lose nothing.
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x & 0xff, y & 0xff, ((x >> 8) << 4 | (y >> 8)) & 0xff);
    }
    return img;
}

// Builds the output list by position in rects. A missing ratio becomes 1 and a missing name
// becomes an empty string, so a test gives just what it cares about.
QList<OutputInfo> outputsOf(const QList<QRect> &rects, const QList<double> &ratios, const QStringList &names = {})
{
    QList<OutputInfo> out;
    for (int i = 0; i < rects.size(); ++i)
        out.append({rects[i], ratios.value(i, 1), names.value(i)});
    return out;
}

// Counts lines that begin with the prefix; a line that has it further in is not counted, and empty
// lines are dropped first.
int countLines(const QString &text, const QString &prefix)
{
    int n = 0;
    for (const QString &l : text.split('\n', Qt::SkipEmptyParts))
        n += l.startsWith(prefix) ? 1 : 0;
    return n;
}

bool activate(test::PrivateSessionBus &bus, const QString &id, const QString &token = {})
{
    auto call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                               "org.ombrix.FakePortal", "Activate");
    call << id << token;
    return bus.connection().call(call).type() == QDBusMessage::ReplyMessage;
}

platform::HotKey key(uint32_t vk, unsigned mods)
{
    platform::HotKey k;
    k.virtualKey = vk;
    k.modifiers = mods;
    return k;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a test once for each row
// of its matching _data slot. The tests share the bus and the picture; portals, services and
// controllers are made anew inside each test.
class TestPortalCapture : public QObject {
    Q_OBJECT

    test::PrivateSessionBus m_bus;
    QTemporaryDir m_files;
    QString m_picturePath;
    QImage m_picture;

    // The controller on the portal road with fake window services.
    struct Rig {
        // Members are destroyed in reverse order, so the controller goes before the portal and the
        // windows it was given pointers to, and the folder it writes into goes last. Keep the
        // controller below them.
        QTemporaryDir dir;
        platform::FakeWindowService window;
        QQuickWindow quickWindow;
        PortalScreenshot portal;
        ScreenshotController controller;
        explicit Rig(const QDBusConnection &bus) : portal(bus)
        {
            platform::Services::setWindow(&window);
            window.attached = &quickWindow;
            // Settings and captures are sent into this Rig's own folder. The folder is new, so no
            // saved hotkey exists and a controller starts from its default choice.
            controller.setSettingsFile(dir.filePath("appdata/ombrix_hotkey.txt"));
            controller.setTempRoot(dir.filePath("tmp"));
            QDir().mkpath(dir.filePath("tmp"));
            controller.setDesktopPictureSource(&portal);
        }
        // The global service pointers are cleared before the members die, so nothing reaches a
        // destroyed window through them. The hotkey service is set by some tests, not by Rig;
        // those tests declare it before the Rig, so it is still alive when its pointer is cleared
        // here.
        ~Rig()
        {
            platform::Services::setWindow(nullptr);
            platform::Services::setHotkeys(nullptr);
        }
        // Runs one attempt to its end. The spy exists before the start and its count is looked at
        // first, because wait() sees only signals that come after it is called and an attempt may
        // end at once. True means that the attempt finished, not that it gave a picture; callers
        // check isCapturing() for that.
        bool capture()
        {
            QSignalSpy finished(&controller, &ScreenshotController::captureAttemptFinished);
            controller.startCapture();
            return finished.count() > 0 || finished.wait(10000);
        }
    };

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, so none of them runs without a
        // bus.
        if (!m_bus.start())
            QFAIL(qPrintable(m_bus.error())); // dbus-daemon is installed by the install script
        m_picture = pattern(QSize(1280, 720));
        m_picturePath = m_files.filePath("desktop.png");
        QVERIFY(m_picture.save(m_picturePath));
    }
    void cleanupTestCase() { m_bus.stop(); }
    // Runs after each data row. This is what lets the rows with mode "none" find a bus on which
    // nobody answers as the portal.
    void cleanup() { m_bus.stopPortal(); }

    // ---- which road -------------------------------------------------------------

    void waylandSession_data()
    {
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<bool>("wayland");
        QTest::newRow("plain X11") << QByteArray() << QByteArray("x11") << false;
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << false;
        QTest::newRow("WAYLAND_DISPLAY") << QByteArray("wayland-0") << QByteArray() << true;
        // A set WAYLAND_DISPLAY outweighs a session type of x11.
        QTest::newRow("XWayland client of a Wayland session") << QByteArray("wayland-1") << QByteArray("x11") << true;
        QTest::newRow("session type only") << QByteArray() << QByteArray("wayland") << true;
        // The session type has to match whatever its case and with white space at its end, here a
        // line feed.
        QTest::newRow("session type in capitals") << QByteArray() << QByteArray("Wayland\n") << true;
        QTest::newRow("tty") << QByteArray() << QByteArray("tty") << false;
    }
    void waylandSession()
    {
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, sessionType);
        QFETCH(bool, wayland);
        // The check gets its variables through this function and not from the real environment, so
        // the result does not depend on the session the tests run in. An unlisted name reads as
        // empty, the same as unset.
        const auto env = [&](const char *name) {
            return qstrcmp(name, "WAYLAND_DISPLAY") == 0 ? waylandDisplay
                 : qstrcmp(name, "XDG_SESSION_TYPE") == 0 ? sessionType
                                                          : QByteArray();
        };
        QCOMPARE(platform::isWaylandSession(env), wayland);
    }

    // ---- cutting the picture ------------------------------------------------

    void cropToOutput_data()
    {
        QTest::addColumn<QList<QRect>>("outputs");
        QTest::addColumn<QList<double>>("ratios");
        QTest::addColumn<int>("index");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("cut");     // in the picture
        QTest::addColumn<QSize>("native");  // the result's size
        QTest::newRow("one output at scale 1") << QList<QRect>{{0, 0, 1280, 720}} << QList<double>{1} << 0
                                               << QSize(1280, 720) << QRect(0, 0, 1280, 720) << QSize(1280, 720);
        // 640 x 360 logical units at ratio 2 make 1280 x 720 pixels, so the cut is the whole
        // picture.
        QTest::newRow("one output at scale 2") << QList<QRect>{{0, 0, 640, 360}} << QList<double>{2} << 0
                                               << QSize(1280, 720) << QRect(0, 0, 1280, 720) << QSize(1280, 720);
        QTest::newRow("one output at scale 1.5") << QList<QRect>{{0, 0, 640, 360}} << QList<double>{1.5} << 0
                                                 << QSize(960, 540) << QRect(0, 0, 960, 540) << QSize(960, 540);
        // Qt 6.4 reads a 1.5 output as 2: the portal's pixels are kept.
        QTest::newRow("scale 1.5 read as 2") << QList<QRect>{{0, 0, 1280, 720}} << QList<double>{2} << 0
                                             << QSize(1920, 1080) << QRect(0, 0, 1920, 1080) << QSize(1920, 1080);
        // GNOME's outputs in device pixels: the picture is already native.
        QTest::newRow("GNOME's layout, scale 2") << QList<QRect>{{0, 0, 2560, 1440}} << QList<double>{2} << 0
                                                 << QSize(2560, 1440) << QRect(0, 0, 2560, 1440) << QSize(2560, 1440);
        // The two outputs span 1280 + 2560 = 3840 by 1440 units, exactly the picture's size, so
        // one unit is one pixel here. The cut starts at 1280; multiplying by the output's ratio of
        // 2 would put it at 2560.
        QTest::newRow("GNOME's layout, scale 2 beside scale 1")
            << QList<QRect>{{0, 0, 1280, 720}, {1280, 0, 2560, 1440}} << QList<double>{1, 2} << 1 << QSize(3840, 1440)
            << QRect(1280, 0, 2560, 1440) << QSize(2560, 1440);
        // 1600 / 1280 gives the true scale of 1.25. The result keeps those 1600 x 900 pixels and
        // is not enlarged to the 2560 x 1440 that a ratio of 2 would suggest.
        QTest::newRow("scale 1.25 read as 2") << QList<QRect>{{0, 0, 1280, 720}} << QList<double>{2} << 0
                                              << QSize(1600, 900) << QRect(0, 0, 1600, 900) << QSize(1600, 900);
        // The picture covers the box around both outputs, 400 + 640 = 1040 wide, so the second
        // output's part starts at x 400.
        QTest::newRow("right of two at scale 1")
            << QList<QRect>{{0, 0, 400, 300}, {400, 0, 640, 360}} << QList<double>{1, 1} << 1 << QSize(1040, 360)
            << QRect(400, 0, 640, 360) << QSize(640, 360);
        // The box is 320 x 360 units and the picture 640 x 720, a factor of 2, so the lower
        // output's top at 180 becomes row 360.
        QTest::newRow("lower of two at scale 2")
            << QList<QRect>{{0, 0, 320, 180}, {0, 180, 320, 180}} << QList<double>{2, 2} << 1 << QSize(640, 720)
            << QRect(0, 360, 640, 360) << QSize(640, 360);
        // The box starts at x -400, and that corner is the picture's pixel 0. The output's
        // position must be taken relative to it: -400 - (-400) = 0.
        QTest::newRow("output left of the origin")
            << QList<QRect>{{0, 0, 640, 360}, {-400, 0, 400, 300}} << QList<double>{1, 1} << 1 << QSize(1040, 360)
            << QRect(0, 0, 400, 300) << QSize(400, 300);
        // The box would be 1040 x 360, but the picture has the size of the wanted output alone. It
        // is then taken whole; cutting at x 640 would fall outside it.
        QTest::newRow("a portal that shot only this output")
            << QList<QRect>{{0, 0, 640, 360}, {640, 0, 400, 300}} << QList<double>{1, 1} << 1 << QSize(400, 300)
            << QRect(0, 0, 400, 300) << QSize(400, 300);
        // Drawn at scale 2 throughout: the scale-1 output's part is halved.
        QTest::newRow("scale 1 output in a scale 2 picture")
            << QList<QRect>{{0, 0, 320, 180}, {320, 0, 400, 300}} << QList<double>{2, 1} << 1 << QSize(1440, 600)
            << QRect(640, 0, 800, 600) << QSize(400, 300);
    }
    void cropToOutput()
    {
        QFETCH(QList<QRect>, outputs);
        QFETCH(QList<double>, ratios);
        QFETCH(int, index);
        QFETCH(QSize, picture);
        QFETCH(QRect, cut);
        QFETCH(QSize, native);
        const QImage desktop = pattern(picture);
        const QImage part = ombrix::screenshot::cropToOutput(desktop, outputsOf(outputs, ratios), index);
        QCOMPARE(part.size(), native);
        // The expected part is worked out separately from the cut written in the table. Only the
        // last row needs scaling: a box of 720 x 300 units in a 1440 x 600 picture gives a factor
        // of 2, so x 320 becomes 640, and the 800 x 600 cut shrinks to the output's own 400 x 300.
        // The comparison is exact, so the tested code must scale with the same smooth result.
        QImage expected = desktop.copy(cut);
        if (expected.size() != native)
            expected = expected.scaled(native, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Both sides are brought to one format first, so that a difference in pixel format alone
        // does not fail the test.
        QCOMPARE(part.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    }

    // The rectangle the overlay measures its selection in.
    void outputRect_data()
    {
        QTest::addColumn<QList<QRect>>("outputs");
        QTest::addColumn<QList<double>>("ratios");
        QTest::addColumn<int>("index");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("scale 1") << QList<QRect>{{0, 0, 1280, 720}} << QList<double>{1} << 0 << QSize(1280, 720)
                                 << QRectF(0, 0, 1280, 720);
        QTest::newRow("logical layout, scale 2") << QList<QRect>{{0, 0, 1280, 720}} << QList<double>{2} << 0
                                                 << QSize(2560, 1440) << QRectF(0, 0, 1280, 720);
        // The same picture as in the row above, but the layout is already in pixels. The rectangle
        // must still come out in logical units, so 2560 x 1440 is divided by the ratio of 2.
        QTest::newRow("GNOME's layout, scale 2") << QList<QRect>{{0, 0, 2560, 1440}} << QList<double>{2} << 0
                                                 << QSize(2560, 1440) << QRectF(0, 0, 1280, 720);
        // The size is halved, but the position stays at 1280 as the layout gives it.
        QTest::newRow("GNOME's layout, scale 2 beside scale 1")
            << QList<QRect>{{0, 0, 1280, 720}, {1280, 0, 2560, 1440}} << QList<double>{1, 2} << 1 << QSize(3840, 1440)
            << QRectF(1280, 0, 1280, 720);
        // The picture is 1.5 times the layout although the ratio says 2. The logical rectangle
        // stays 1280 x 720; it is neither 1920 / 2 nor 1280 / 2 wide.
        QTest::newRow("scale 1.5 read as 2") << QList<QRect>{{0, 0, 1280, 720}} << QList<double>{2} << 0
                                             << QSize(1920, 1080) << QRectF(0, 0, 1280, 720);
        // An index past the end gives a null rectangle.
        QTest::newRow("no such output") << QList<QRect>{{0, 0, 1280, 720}} << QList<double>{1} << 1
                                        << QSize(1280, 720) << QRectF();
    }
    void outputRect()
    {
        QFETCH(QList<QRect>, outputs);
        QFETCH(QList<double>, ratios);
        QFETCH(int, index);
        QFETCH(QSize, picture);
        QFETCH(QRectF, rect);
        QCOMPARE(ombrix::screenshot::outputRect(pattern(picture), outputsOf(outputs, ratios), index), rect);
    }

    void cropOutsideThePicture()
    {
        const auto outputs = outputsOf({{0, 0, 640, 360}}, {1});
        // No picture, an index past the end and an empty list of outputs each give a null image,
        // which callers can test for.
        QVERIFY(ombrix::screenshot::cropToOutput(QImage(), outputs, 0).isNull());
        QVERIFY(ombrix::screenshot::cropToOutput(pattern({640, 360}), outputs, 1).isNull());
        QVERIFY(ombrix::screenshot::cropToOutput(pattern({640, 360}), {}, 0).isNull());
    }

    void chooseOutput_data()
    {
        QTest::addColumn<QString>("active");
        QTest::addColumn<QPoint>("pointer");   // (-1, -1): unknown
        QTest::addColumn<QPoint>("focused");   // (-1, -1): none
        QTest::addColumn<int>("expected");
        // Both points lie on output A, so the result 1 shows that the active name goes before
        // them.
        QTest::newRow("the compositor's active output") << "B" << QPoint(10, 10) << QPoint(10, 10) << 1;
        // No output is called Z, so the name is passed over; x 700 lies in B, which covers 640 to
        // 1279.
        QTest::newRow("unknown active name: the pointer's") << "Z" << QPoint(700, 10) << QPoint(-1, -1) << 1;
        QTest::newRow("no pointer: the focused window's") << "" << QPoint(-1, -1) << QPoint(900, 100) << 1;
        QTest::newRow("nothing known: the primary") << "" << QPoint(-1, -1) << QPoint(-1, -1) << 0;
        // A point outside the outputs counts as no answer, and the choice falls through to index
        // 0.
        QTest::newRow("pointer off every output: the primary") << "" << QPoint(5000, 5000) << QPoint(-1, -1) << 0;
    }
    void chooseOutput()
    {
        QFETCH(QString, active);
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, focused);
        QFETCH(int, expected);
        const auto outputs = outputsOf({{0, 0, 640, 360}, {640, 0, 640, 360}}, {1, 1}, {"A", "B"});
        // The table cannot hold a missing point, so (-1, -1) stands for one and becomes an empty
        // optional. No row can therefore test a real point at that place.
        auto opt = [](QPoint p) { return p == QPoint(-1, -1) ? std::nullopt : std::optional<QPoint>(p); };
        QCOMPARE(ombrix::screenshot::chooseOutput(outputs, active, opt(pointer), opt(focused)), expected);
        // With no outputs there is not even a primary one to fall back on, and the result is -1
        // whatever the other hints say.
        QCOMPARE(ombrix::screenshot::chooseOutput({}, active, opt(pointer), opt(focused)), -1);
    }

    // ---- the portal's file ---------------------------------------------------

    void writtenForRequest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("expected");
        QTest::newRow("new file of ours") << "fresh" << true;
        QTest::newRow("older than the request") << "old" << false;
        QTest::newRow("a link to a file") << "symlink" << false;
        QTest::newRow("a file with a second name") << "hardlink" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("missing") << "missing" << false;
    }
    void writtenForRequest()
    {
        QFETCH(QString, kind);
        QFETCH(bool, expected);
        QTemporaryDir dir;
        // A request of 1 January 2001: every file made now is newer, so only
        // the time stamps set here can make one old.
        const qint64 start = QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
        const QString target = dir.filePath("shot.png");
        const QString path = dir.filePath("answer.png");
        // The link rows point at this file, which is newer than the request. The age test would
        // let it pass, so a refusal there comes from the kind of file.
        QVERIFY(m_picture.save(target));
        if (kind == "fresh" || kind == "old") {
            QVERIFY(QFile::copy(target, path));
            // A fresh file is stamped with exactly the second of the request, so this row pins the
            // limit: a time equal to the start still counts as written for it. The old file lies
            // one hour before.
            const time_t written = time_t(kind == "old" ? start - 3600 : start);
            const utimbuf times{written, written};
            QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
        } else if (kind == "symlink") {
            QVERIFY(QFile::link(target, path));
        } else if (kind == "hardlink") {
            // A hard link is an ordinary file with a current date; what gives it away is a link
            // count of 2. Removing one of the names would leave the data under the other.
            QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        }
        // For "missing" nothing was created at the path, so the check has to answer false for a
        // file it cannot find.
        QCOMPARE(platform::portal::writtenForRequest(path, start), expected);
    }

    // ---- the screenshot portal -------------------------------------------------

    void screenshotAnswers_data()
    {
        QTest::addColumn<QString>("mode"); // "none": no portal on the bus
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("error");
        QTest::newRow("success") << "ok" << true << "";
        QTest::newRow("refused by the user") << "refuse" << false << "refused the screenshot (response 1)";
        QTest::newRow("ended otherwise") << "end" << false << "ended the request (response 2)";
        QTest::newRow("error reply") << "error" << false << "no screenshot portal: org.freedesktop.portal.Error.Failed";
        // Here a portal is on the bus without the interface; in the next row nobody owns the
        // portal's name. Both must end in the same message.
        QTest::newRow("no Screenshot interface") << "absent" << false << "no screenshot portal";
        QTest::newRow("no portal at all") << "none" << false << "no screenshot portal";
    }
    void screenshotAnswers()
    {
        QFETCH(QString, mode);
        QFETCH(bool, picture);
        QFETCH(QString, error);
        QTemporaryDir out;
        if (mode != "none")
            QVERIFY(m_bus.startPortal({"--screenshot", mode, "--picture", m_picturePath, "--out", out.path()}));
        PortalScreenshot portal(m_bus.connection());
        bool called = false;
        QImage got;
        QString why;
        // The answer comes later through the event loop, and the lambda writes to this test's
        // locals, so the test has to outwait it. A second call would fail the check, but QVERIFY
        // in a lambda leaves only the lambda, not the test.
        portal.take([&](const QImage &img, const platform::CaptureFailure &e) {
            QVERIFY(!called);
            called = true;
            got = img;
            why = e.text;
        });
        QTRY_VERIFY_WITH_TIMEOUT(called, 15000);
        QCOMPARE(!got.isNull(), picture);
        if (picture) {
            QCOMPARE(got.convertToFormat(QImage::Format_RGB32), m_picture.convertToFormat(QImage::Format_RGB32));
            QVERIFY(why.isEmpty());
            QVERIFY(m_bus.portalLog().contains("Screenshot interactive=false"));
            // The portal's own file for this request is gone.
            QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
        } else {
            QVERIFY2(why.contains(error), qPrintable(why));
        }
        // Success and failure must both free the object, or a later take() could not begin.
        QVERIFY(!portal.busy());
    }

    void aUsersFileIsNotRemoved()
    {
        // A portal that answers with a file that was there before the request.
        QTemporaryDir dir;
        const QString users = dir.filePath("holiday.png");
        QVERIFY(QFile::copy(m_picturePath, users));
        // The file is given a date of 2020, far earlier than the request that is about to be made,
        // which marks it as not written for that request.
        const qint64 past = QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
        const utimbuf times{time_t(past), time_t(past)};
        QCOMPARE(::utime(QFile::encodeName(users).constData(), &times), 0);
        QVERIFY(m_bus.startPortal({"--reuse-file", users}));
        PortalScreenshot portal(m_bus.connection());
        QImage got;
        bool called = false;
        portal.take([&](const QImage &img, const platform::CaptureFailure &) {
            got = img;
            called = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(called, 15000);
        // The old file still counts as an answer: its picture is delivered, and just the removal
        // is left out.
        QVERIFY(!got.isNull());
        QVERIFY(QFile::exists(users));
    }

    // ---- the capture on the portal road ---------------------------------------

    void portalCaptureShowsOutputPixels_data()
    {
        QTest::addColumn<QRect>("output");
        QTest::addColumn<double>("ratio");
        // The stand-in's picture is 1280 x 720 native pixels.
        QTest::newRow("scale 1") << QRect(0, 0, 1280, 720) << 1.0;
        QTest::newRow("scale 2") << QRect(0, 0, 640, 360) << 2.0;
        // 480 x 1.5 is 720, but 853 x 1.5 is 1279.5, so this output does not match the 1280-pixel
        // picture exactly.
        QTest::newRow("scale 1.5") << QRect(0, 0, 853, 480) << 1.5;
    }
    void portalCaptureShowsOutputPixels()
    {
        QFETCH(QRect, output);
        QFETCH(double, ratio);
        QTemporaryDir out;
        QVERIFY(m_bus.startPortal({"--picture", m_picturePath, "--out", out.path()}));
        Rig rig(m_bus.connection());
        const auto outputs = outputsOf({output}, {ratio});
        rig.controller.setOutputSource([outputs] { return outputs; });
        // Collects standard output from here on, so it has to stand before the capture whose
        // messages are counted.
        test::StdoutCatcher catcher;
        QVERIFY(rig.capture());
        QCOMPARE(countLines(catcher.text(), "Direct Capture Error: "), 0);
        QVERIFY(rig.controller.isCapturing());
        // The display size is in logical units while the image below is in native pixels: at scale
        // 2 that is 640 x 360 against 1280 x 720.
        QCOMPARE(rig.controller.captureDisplaySize(), QSizeF(output.size()));
        const QImage expected = ombrix::screenshot::cropToOutput(m_picture, outputs, 0);
        QCOMPARE(rig.controller.capturedImage().size(), nativeSize(outputs[0]));
        QCOMPARE(rig.controller.capturedImage().convertToFormat(QImage::Format_RGB32),
                 expected.convertToFormat(QImage::Format_RGB32));
        // The row at 1.5 is left out because its width is not a whole number of pixels; for that
        // row the comparison with cropToOutput above is the check.
        if (ratio == 1.0 || ratio == 2.0) // the picture is the output's own pixels
            QCOMPARE(rig.controller.capturedImage().convertToFormat(QImage::Format_RGB32),
                     m_picture.convertToFormat(QImage::Format_RGB32));
        // The window is placed by the output's logical rectangle, not by the size of the image in
        // pixels.
        QVERIFY(rig.window.calls.contains(
            QString("setBounds 0,0 %1x%2").arg(output.width()).arg(output.height())));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
        // The capture file is written as on X11.
        QTRY_VERIFY(QFile::exists(rig.controller.capturePath()));
        rig.controller.cancelCapture();
        QVERIFY(!rig.controller.isCapturing());
    }

    void portalFailureLeavesAppAsItWas_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("refused") << "refuse";
        QTest::newRow("ended") << "end";
        QTest::newRow("error") << "error";
        QTest::newRow("no Screenshot interface") << "absent";
        QTest::newRow("no portal") << "none";
    }
    void portalFailureLeavesAppAsItWas()
    {
        QFETCH(QString, mode);
        if (mode != "none")
            QVERIFY(m_bus.startPortal({"--screenshot", mode, "--picture", m_picturePath}));
        Rig rig(m_bus.connection());
        rig.controller.setOutputSource([] { return outputsOf({{0, 0, 1280, 720}}, {1}); });
        test::StdoutCatcher catcher;
        // This is true for a failed attempt as well; it just says that the controller reported the
        // end.
        QVERIFY(rig.capture());
        const QString text = catcher.text();
        QCOMPARE(countLines(text, "Direct Capture Error: "), 1);
        // Together with the count above, this allows the one diagnostic line and no other output.
        // The text was copied before the second attempt below, which may print its own line.
        QCOMPARE(text.split('\n', Qt::SkipEmptyParts).size(), 1);
        QVERIFY(!rig.controller.isCapturing());
        QVERIFY(rig.controller.capturedImage().isNull());
        // Only the three questions: nothing about the window was changed.
        QCOMPARE(rig.window.calls, QStringList());
        // A later attempt runs again (nothing stuck).
        QVERIFY(rig.capture());
    }

    // ---- KWin's ScreenShot2 (a stand-in for KWin on the same bus) ----------------

    void screenShot2Answers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("kind"); // -1: a picture
        QTest::addColumn<QString>("text");
        QTest::newRow("raw pixels") << "ok" << -1 << "";
        // The kind matters to whoever holds several ways of capturing: after this refusal the
        // controller test further down ends on the portal, while a broken or short pipe leaves
        // KWin as the way in use.
        QTest::newRow("not authorised") << "noauth" << int(platform::CaptureFailure::Kind::Unavailable)
                                        << "NoAuthorized";
        // 1280 x 720 pixels of 4 bytes make 3686400 bytes. The next row stops after half of them,
        // 1843200.
        QTest::newRow("broken pipe") << "broken" << int(platform::CaptureFailure::Kind::Failed)
                                     << "short read from KWin's pipe: 0 of 3686400 bytes";
        QTest::newRow("short read") << "short" << int(platform::CaptureFailure::Kind::Failed)
                                    << "short read from KWin's pipe: 1843200 of 3686400 bytes";
    }
    void screenShot2Answers()
    {
        QFETCH(QString, answer);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QVERIFY(m_bus.startPortal({"--kwin", answer, "--kwin-output", "Right-1", "--picture", m_picturePath}));
        platform::KWinScreenShot2 kwin(m_bus.connection());
        // The picture is the right-hand output's, by the name KWin gives.
        kwin.setOutputSource([] { return outputsOf({{0, 0, 1920, 1080}, {1920, 0, 1280, 720}}, {1, 1}, {"Left-1", "Right-1"}); });
        // Stays empty until the callback has run, which tells "no answer yet" from an answer that
        // reports a failure.
        std::optional<platform::CaptureResult> got;
        kwin.capture([&](platform::CaptureResult r) { got = std::move(r); });
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 10000);
        QCOMPARE(got->ok(), kind < 0);
        if (kind < 0) {
            QCOMPARE(got->display.picture.convertToFormat(QImage::Format_RGB32),
                     m_picture.convertToFormat(QImage::Format_RGB32));
            // The left output comes first in the list, so x 1920 shows that the output was found
            // by the name in the reply and not by its place.
            QCOMPARE(got->display.logical, QRectF(1920, 0, 1280, 720));
            QVERIFY2(m_bus.portalLog().contains("KWin CaptureScreen ok"), qPrintable(m_bus.portalLog().join('|')));
        } else {
            QCOMPARE(int(got->failure.kind), kind);
            QVERIFY2(got->failure.text.contains(text), qPrintable(got->failure.text));
        }
        // Nothing left under way: the next capture is taken.
        bool again = false;
        // Just the arrival of a second answer is checked, not whether it holds a picture: the rows
        // that fail once may fail again.
        kwin.capture([&](platform::CaptureResult) { again = true; });
        QTRY_VERIFY_WITH_TIMEOUT(again, 10000);
    }

    // The bytes of KWin's pipe as the reply describes them.
    void kwinRawPicture_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("padding"); // bytes after each row
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("cut");     // bytes missing at the end
        QTest::addColumn<QString>("error"); // empty: the picture
        QTest::newRow("ARGB32") << int(QImage::Format_ARGB32) << 0 << "raw" << 0 << "";
        // Rows take 300 x 4 + 24 = 1224 bytes, so a reader that ignores the stride drifts further
        // off with every row.
        QTest::newRow("RGB32, padded rows") << int(QImage::Format_RGB32) << 24 << "raw" << 0 << "";
        QTest::newRow("premultiplied") << int(QImage::Format_ARGB32_Premultiplied) << 0 << "raw" << 0 << "";
        // An empty type means that the key is left out of the reply altogether, and the pixels
        // must still be accepted. The byte order also differs from QRgb, so the result has to be
        // converted.
        QTest::newRow("RGBA8888") << int(QImage::Format_RGBA8888) << 8 << "" << 0 << "";
        // The bytes sent are really RGB32; just the format number in the reply says 16-bit. The
        // refusal must come from that number.
        QTest::newRow("16-bit") << int(QImage::Format_RGB16) << 0 << "raw" << 0 << "pixel format";
        QTest::newRow("not raw") << int(QImage::Format_ARGB32) << 0 << "png" << 0 << "type \"png\"";
        // Without padding the picture needs 300 x 4 x 170 = 204000 bytes; 203999 arrive.
        QTest::newRow("one byte short") << int(QImage::Format_ARGB32) << 0 << "raw" << 1 << "short read";
    }
    void kwinRawPicture()
    {
        QFETCH(int, format);
        QFETCH(int, padding);
        QFETCH(QString, type);
        QFETCH(int, cut);
        QFETCH(QString, error);
        const QImage want = pattern(QSize(300, 170));
        const QImage source = want.convertToFormat(QImage::Format(format == int(QImage::Format_RGB16)
                                                                     ? QImage::Format_RGB32
                                                                     : QImage::Format(format)));
        const int stride = 300 * 4 + padding;
        // The padding is filled with a value of its own, so padding bytes read as pixels would
        // show up in the comparison.
        QByteArray bytes(stride * 170, char(0x77));
        for (int y = 0; y < 170; ++y)
            std::memcpy(bytes.data() + y * stride, source.constScanLine(y), 300 * 4);
        bytes.chop(cut);
        QVariantMap reply{{"width", 300u}, {"height", 170u}, {"stride", uint(stride)}, {"format", uint(format)}};
        if (!type.isEmpty())
            reply.insert("type", type);
        QString why;
        const QImage got = platform::kwinRawPicture(bytes, reply, &why);
        if (!error.isEmpty()) {
            QVERIFY(got.isNull());
            QVERIFY2(why.contains(error), qPrintable(why));
            return;
        }
        QVERIFY2(!got.isNull(), qPrintable(why));
        // Whatever 32-bit layout came in, the result must be one of these two, so the RGBA and
        // premultiplied rows have to be converted. The pattern is opaque, so that costs no
        // precision.
        QVERIFY(got.format() == QImage::Format_ARGB32 || got.format() == QImage::Format_RGB32);
        QCOMPARE(got.convertToFormat(QImage::Format_RGB32), want.convertToFormat(QImage::Format_RGB32));
    }

    // What the program makes of it: the way it takes, one diagnostic line
    // for each failure, and the next capture working.
    void screenShot2ThroughTheController_data()
    {
        // Separated by commas, the answers are used one after another: "broken,ok" spoils the
        // first capture and lets the second through.
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QString>("firstLine"); // empty: no line, the first capture works
        QTest::addColumn<QString>("way");       // the way the session keeps
        QTest::addColumn<bool>("keyAtOnce");    // F1 before the start-up check has answered
        QTest::newRow("allowed") << "ok" << "" << "KWin ScreenShot2" << false;
        QTest::newRow("allowed, key at once") << "ok" << "" << "KWin ScreenShot2" << true;
        QTest::newRow("not allowed, key at once") << "noauth"
                                                  << "Direct Capture Error: KWin ScreenShot2: KWin does not "
                                                     "allow this program"
                                                  << "portal" << true;
        QTest::newRow("not allowed: the portal at once") << "noauth"
                                                         << "Direct Capture Error: KWin ScreenShot2: KWin does not "
                                                            "allow this program"
                                                         << "portal" << false;
        QTest::newRow("broken pipe, then fine") << "broken,ok"
                                                << "Direct Capture Error: short read from KWin's pipe: 0 of"
                                                << "KWin ScreenShot2" << false;
        QTest::newRow("short read, then fine") << "short,ok"
                                               << "Direct Capture Error: short read from KWin's pipe: 1843200 of"
                                               << "KWin ScreenShot2" << false;
    }
    void screenShot2ThroughTheController()
    {
        QFETCH(QString, answers);
        QFETCH(QString, firstLine);
        QFETCH(QString, way);
        QTemporaryDir out;
        QVERIFY(m_bus.startPortal({"--kwin", answers, "--picture", m_picturePath, "--out", out.path()}));
        const auto outputs = outputsOf({{0, 0, 1280, 720}}, {1}, {"Virtual-1"});
        auto kwin = std::make_unique<platform::KWinScreenShot2>(m_bus.connection());
        kwin->setOutputSource([outputs] { return outputs; });
        auto portalWay = std::make_unique<platform::PortalCaptureService>(nullptr, std::make_unique<PortalScreenshot>(m_bus.connection()));
        portalWay->setOutputSource([outputs] { return outputs; });
        // The order is the order of preference: KWin is tried first and the portal is what
        // remains. Ownership of both passes to the service.
        std::vector<std::unique_ptr<platform::CaptureService>> ways;
        ways.push_back(std::move(kwin));
        ways.push_back(std::move(portalWay));
        platform::FallbackCaptureService service(std::move(ways));

        Rig rig(m_bus.connection());
        // The service is handed over by address and is declared before the Rig, so it outlives the
        // controller that uses it.
        rig.controller.setCaptureService(&service);
        test::StdoutCatcher catcher;
        // As start-up does: the authorisation check before the first key.
        bool prepared = false;
        // The check answers later through the event loop. Its result is not read here; what counts
        // is the way the service then names.
        service.prepare([&](bool, const QString &) { prepared = true; });
        // A key pressed at once, while the check still runs, waits for it.
        QFETCH(bool, keyAtOnce);
        // Without an early key the way must be settled as soon as the check has answered. With
        // one, nothing is waited for, and the way is compared only at the end of the test.
        if (!keyAtOnce) {
            QTRY_VERIFY_WITH_TIMEOUT(prepared, 10000);
            QCOMPARE(service.name(), way);
        }

        // Printing a line and failing are different things here: when KWin does not allow the
        // program, one line appears, but the same attempt goes on through the portal and succeeds.
        // Only a short read loses the picture.
        const bool firstFails = firstLine.contains("short read");
        QVERIFY(rig.capture());
        QCOMPARE(rig.controller.isCapturing(), !firstFails);
        const QStringList lines = catcher.text().split('\n', Qt::SkipEmptyParts);
        if (firstLine.isEmpty()) {
            QCOMPARE(lines, QStringList());
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(firstLine), qPrintable(lines.first()));
        }
        if (firstFails) // the app goes on and the next key works
            QVERIFY(rig.capture());
        QVERIFY(rig.controller.isCapturing());
        QCOMPARE(rig.controller.capturedImage().convertToFormat(QImage::Format_RGB32),
                 m_picture.convertToFormat(QImage::Format_RGB32));
        QCOMPARE(rig.controller.captureDisplaySize(), QSizeF(1280, 720));
        // Counted again after a possible second capture: the message must not be repeated, neither
        // by a retry nor by the fallback.
        QCOMPARE(catcher.text().split('\n', Qt::SkipEmptyParts).size(), firstLine.isEmpty() ? 0 : 1);
        QCOMPARE(service.name(), way);
        rig.controller.cancelCapture();
    }

    // ---- the global shortcut ---------------------------------------------------

    void portalTrigger_data()
    {
        QTest::addColumn<uint>("vk");
        QTest::addColumn<uint>("mods");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("F1") << uint(platform::kVkF1) << uint(platform::ModNone) << "F1";
        // Modifiers are written in capitals and joined with plus signs, while the letter itself
        // goes in lower case although the key code is that of 'A'.
        QTest::newRow("Alt + A") << uint('A') << uint(platform::ModAlt) << "ALT+a";
        QTest::newRow("Ctrl + Alt + A") << uint('A') << uint(platform::ModControl | platform::ModAlt) << "CTRL+ALT+a";
        // The codes of the function keys follow one another, so F12 is F1 + 11.
        QTest::newRow("F12 with Shift") << uint(platform::kVkF1 + 11) << uint(platform::ModShift) << "SHIFT+F12";
        QTest::newRow("digit with the logo key") << uint('7') << uint(platform::ModMeta) << "LOGO+7";
        // A key that has no trigger name gives an empty string, not a made-up one.
        QTest::newRow("a key without a name") << uint(0x0D) << uint(platform::ModNone) << "";
    }
    void portalTrigger()
    {
        QFETCH(uint, vk);
        QFETCH(uint, mods);
        QFETCH(QString, trigger);
        QCOMPARE(platform::portal::portalTrigger(key(vk, mods)), trigger);
        // The session's name follows the trigger alone, the same on every start.
        const QString token = platform::portal::sessionToken(trigger);
        // The token becomes part of a D-Bus object path, where only letters, digits and
        // underscores are allowed, so the plus signs of "CTRL+ALT+a" may not survive in it. The
        // star lets the empty trigger pass with nothing after the prefix.
        QVERIFY(QRegularExpression("^ombrix_toolbox_[A-Za-z0-9_]*$").match(token).hasMatch());
        QCOMPARE(platform::portal::sessionToken(trigger), token);
    }

    void shortcutBoundAndActivated_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("bound by BindShortcuts") << "ok";
        // KDE 5.27: the session's shortcuts count, its BindShortcuts refuses.
        QTest::newRow("taken with the session, binding refused") << "bind-refused-listed";
    }
    void shortcutBoundAndActivated()
    {
        QFETCH(QString, mode);
        QVERIFY(m_bus.startPortal({"--shortcuts", mode}));
        PortalHotkeyService service(m_bus.connection());
        QStringList failures;
        // Set before the key is registered, so that an early failure is caught as well.
        service.setFailureHandler([&](const std::string &why) { failures << QString::fromStdString(why); });
        QSignalSpy bound(&service, &PortalHotkeyService::bound);
        int pressed = 0;
        service.registerHotKey(key(platform::kVkF1, platform::ModNone), [&] { ++pressed; });
        QVERIFY(bound.count() > 0 || bound.wait(10000));
        QVERIFY(service.isBound());
        // In the second mode the desktop refuses BindShortcuts, yet that must not be reported,
        // since the session already holds the shortcut.
        QCOMPARE(failures, QStringList());
        const QStringList log = m_bus.portalLog();
        QVERIFY2(log.contains("CreateSession screenshot:F1"), qPrintable(log.join('|')));
        // The binding is asked for in both modes; a refusal is known only after the request has
        // been made.
        QVERIFY2(log.contains("BindShortcuts screenshot:F1"), qPrintable(log.join('|')));
        QVERIFY(activate(m_bus, "screenshot", "token-42"));
        QTRY_COMPARE(pressed, 1);
        QCOMPARE(service.lastActivationToken(), QString("token-42"));
        // Takes the variable out of this process's environment, so that no token is left there for
        // the tests that follow.
        qunsetenv("XDG_ACTIVATION_TOKEN");
        // Another shortcut id of the same session does nothing.
        QVERIFY(activate(m_bus, "other"));
        // There is no signal to wait for when nothing is meant to happen, so the test gives a
        // wrong press 200 ms to arrive and then checks that the count is still 1.
        QTest::qWait(200);
        QCOMPARE(pressed, 1);
    }

    void shortcutFailures_data()
    {
        QTest::addColumn<QString>("mode"); // "none": no portal on the bus
        QTest::addColumn<QString>("reason");
        QTest::newRow("no GlobalShortcuts interface") << "absent" << "does not offer org.freedesktop.portal.GlobalShortcuts";
        QTest::newRow("session refused") << "refuse-create" << "did not open a shortcuts session (response 2)";
        QTest::newRow("binding refused") << "bind-refused" << "did not bind the shortcut (response 2)";
        QTest::newRow("no portal") << "none" << "does not offer org.freedesktop.portal.GlobalShortcuts";
    }
    void shortcutFailures()
    {
        QFETCH(QString, mode);
        QFETCH(QString, reason);
        if (mode != "none")
            QVERIFY(m_bus.startPortal({"--shortcuts", mode}));
        PortalHotkeyService service(m_bus.connection());
        // The controller finds the hotkey service through this global, so it must be set before
        // initGlobalHotkeys(). The Rig's destructor clears it again.
        platform::Services::setHotkeys(&service);
        Rig rig(m_bus.connection());
        test::StdoutCatcher catcher;
        rig.controller.initGlobalHotkeys(); // never throws on the portal road
        QSignalSpy failed(&service, &PortalHotkeyService::failed);
        QVERIFY(failed.count() > 0 || failed.wait(10000));
        // Leaves time for a second message to appear, since exactly one is expected below.
        QTest::qWait(100);
        const QString text = catcher.text();
        // The prefix is the program's Chinese message for "registering the hotkey failed".
        QCOMPARE(countLines(text, QString::fromUtf8("注册热键失败: ")), 1);
        QVERIFY2(text.contains(reason), qPrintable(text));
        QVERIFY(!service.isBound());
        // A failed binding leaves the user's choice alone; F1 is the default of a Rig without
        // saved settings.
        QCOMPARE(rig.controller.hotkeyType(), QString("F1"));
    }

    void activationStartsCaptureAndChoiceRebinds()
    {
        QTemporaryDir out;
        QVERIFY(m_bus.startPortal({"--picture", m_picturePath, "--out", out.path()}));
        PortalHotkeyService service(m_bus.connection());
        platform::Services::setHotkeys(&service);
        Rig rig(m_bus.connection());
        rig.controller.setOutputSource([] { return outputsOf({{0, 0, 1280, 720}}, {1}); });
        QSignalSpy bound(&service, &PortalHotkeyService::bound);
        rig.controller.initGlobalHotkeys();
        QVERIFY(bound.count() > 0 || bound.wait(10000));
        // Kept for two checks: the first change must leave this session, and the return to F1 must
        // arrive at the same handle again.
        const QString firstSession = service.sessionHandle();

        // The choice changes: the old session closes, a new one holds Alt+A.
        rig.controller.chooseHotkey(1);
        QCOMPARE(rig.controller.hotkeyType(), QString("Alt+A"));
        // The spy has been counting since the start, so the second binding makes 2; looking at the
        // count first covers a signal that has already come.
        QVERIFY(bound.count() > 1 || bound.wait(10000));
        QVERIFY(service.sessionHandle() != firstSession);
        QTRY_VERIFY(m_bus.portalLog().contains("SessionClose " + firstSession.section('/', -1)));
        const QStringList log = m_bus.portalLog();
        QVERIFY2(log.contains("CreateSession screenshot:ALT+a"), qPrintable(log.join('|')));
        QVERIFY2(log.contains("BindShortcuts screenshot:ALT+a"), qPrintable(log.join('|')));

        // The desktop's key press starts a capture.
        QSignalSpy finished(&rig.controller, &ScreenshotController::captureAttemptFinished);
        QVERIFY(activate(m_bus, "screenshot"));
        QVERIFY(finished.wait(10000));
        QVERIFY(rig.controller.isCapturing());
        QCOMPARE(rig.controller.capturedImage().convertToFormat(QImage::Format_RGB32),
                 m_picture.convertToFormat(QImage::Format_RGB32));
        rig.controller.cancelCapture();

        // Back to F1: the same session name as before, so a desktop that keeps
        // shortcuts by that name finds its key again.
        const int boundBefore = bound.count();
        rig.controller.chooseHotkey(2);
        QVERIFY(bound.count() > boundBefore || bound.wait(10000));
        // A portal builds the handle from the caller's bus name and the session token. The
        // connection is the same, and the token depends on the trigger alone, so F1 leads back to
        // the first path.
        QCOMPARE(service.sessionHandle(), firstSession);
    }
};

// The Rig holds a QQuickWindow, so a QGuiApplication has to exist before the tests run. The style
// is chosen even before that, because Qt Quick Controls cannot change it once its types are
// loaded. The exit code is that of qExec, which is not zero when a test failed.
int main(int argc, char **argv)
{
    test::useMaterialStyle();
    QGuiApplication app(argc, argv);
    TestPortalCapture t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_portal_capture.moc"
