// The real program on KWin started headless with the KDE portal: F1 pressed
// through fake input while another Wayland window (a pattern of a different
// colour at every pixel) has the focus, the overlay over the output, a drag
// and Enter, and the Wayland clipboard read with wl-paste compared pixel by
// pixel with the pattern; at output scale 1 and 2, with the program allowed
// KWin's screenshot interface by a .desktop entry (the pointer inside the
// selection, and not in the copy) and without one (the portal's picture,
// after one diagnostic line at start). Then portals that are missing, fail
// or refuse: one diagnostic line, and the program goes on.
#include "wayland_e2e.h"

using namespace ombrix::test;
using Session = PrivateWaylandSession;

class TestKWinCapture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void hotkeyCopiesExactPixels_data();
    void hotkeyCopiesExactPixels();
    void portalFailureLeavesAppRunning_data();
    void portalFailureLeavesAppRunning();
};

namespace {

bool startOrSkip(Session &session, const Session::Options &options, QString *why)
{
    if (session.start(Session::Compositor::KWin, options))
        return true;
    *why = session.failure();
    return false;
}

} // namespace

void TestKWinCapture::initTestCase()
{
    for (const char *tool : {"wl-paste", "kbuildsycoca5", "dbus-daemon"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1").arg(tool)));
}

void TestKWinCapture::hotkeyCopiesExactPixels_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("authorised");
    QTest::addColumn<QRect>("selection"); // device pixels, clear of the toolbar
    QTest::newRow("ScreenShot2, scale 1") << 1 << true << QRect(600, 300, 306, 180);
    QTest::newRow("ScreenShot2, scale 2") << 2 << true << QRect(600, 300, 306, 180);
    QTest::newRow("no entry: portal, scale 1") << 1 << false << QRect(600, 300, 306, 180);
    QTest::newRow("no entry: portal, scale 2") << 2 << false << QRect(600, 300, 306, 180);
}

void TestKWinCapture::hotkeyCopiesExactPixels()
{
    QFETCH(int, scale);
    QFETCH(bool, authorised);
    QFETCH(QRect, selection);

    Session session;
    Session::Options options;
    options.pixels = QSize(1280, 720);
    options.scale = scale;
    options.authoriseScreenShot2 = authorised;
    QString why;
    if (!startOrSkip(session, options, &why)) {
        if (session.compositorMissing())
            QSKIP(qPrintable("KWin cannot start here: " + why));
        QFAIL(qPrintable(why));
    }

    AppRun app(session);
    QVERIFY(app.running());
    QVERIFY2(waitForAnyWindow(session, app), qPrintable(app.output()));
    // The shortcut portal took the hotkey.
    QTest::qWait(500);
    QVERIFY2(!app.count(kHotkeyFailed), qPrintable(app.output()));

    // Not allowed: said once at start, naming the way taken instead.
    if (!authorised) {
        QVERIFY2(app.waitForCount(kCaptureError, 1, 10000), qPrintable(app.output()));
        const QString out = app.output();
        QVERIFY2(out.contains("KWin ScreenShot2: ") && out.contains("NoAuthorized") &&
                     out.contains("capturing through portal instead"),
                 qPrintable(out));
    }

    // F1 from the pattern window's focus, through the portal's shortcut.
    // After Enter the window comes back at 900 x 580 (larger than this
    // output at scale 2, where it covers everything). KWin leaves the
    // pointer out of its picture: it may be inside the selection.
    const QPointF pointer = authorised ? QPointF(selection.center()) / scale : QPointF(20, 20);
    captureCopiesExactPixels(session, app, "F1", selection,
                             QStringLiteral("kwin-%1-scale%2").arg(authorised ? "screenshot2" : "portal").arg(scale),
                             scale == 1 ? QSize(900, 580) : QSize(), pointer, authorised ? 0 : 1);
}

void TestKWinCapture::portalFailureLeavesAppRunning_data()
{
    QTest::addColumn<QStringList>("portals");
    QTest::addColumn<bool>("pictures");
    QTest::addColumn<bool>("dialogs");
    QTest::addColumn<bool>("hotkey");       // the first attempt by F1 (the shortcut portal works)
    QTest::addColumn<int>("hotkeyLines");   // lines saying the hotkey failed; -1: not checked
    // No portal back end for this desktop: neither shortcuts nor screenshots.
    QTest::newRow("no screenshot portal") << QStringList{"none"} << true << true << false << 1;
    // The KDE portal cannot write its file: it answers with a failure code.
    QTest::newRow("portal refuses") << QStringList{} << false << true << true << 0;
    // The KDE portal's process cannot load its dialogs: it dies while taking
    // the shot and the portal answers with an error (binding the shortcut
    // may fail too, in its own time).
    QTest::newRow("portal fails") << QStringList{} << true << false << false << -1;
}

void TestKWinCapture::portalFailureLeavesAppRunning()
{
    QFETCH(QStringList, portals);
    QFETCH(bool, pictures);
    QFETCH(bool, dialogs);
    QFETCH(bool, hotkey);
    QFETCH(int, hotkeyLines);

    Session session;
    Session::Options options;
    options.portals = portals;
    options.picturesFolder = pictures;
    options.portalDialogs = dialogs;
    QString why;
    if (!startOrSkip(session, options, &why)) {
        if (session.compositorMissing())
            QSKIP(qPrintable("KWin cannot start here: " + why));
        QFAIL(qPrintable(why));
    }
    AppRun app(session);
    QVERIFY(app.running());
    // No screenshot to tell when the window is up: its single-instance
    // channel is, then a moment for the layout.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(session.runtimeDir() + "/ombrix_broker_toolbox.sock") || !app.running(),
                             30000);
    QTest::qWait(1500);
    QVERIFY2(app.running(), qPrintable(app.output()));
    if (hotkeyLines > 0) // said once, at start
        QVERIFY2(app.waitForCount(kHotkeyFailed, hotkeyLines, 5000), qPrintable(app.output()));
    // Not allowed KWin's own screenshots (no entry): said once at start too,
    // then the portal's road.
    QVERIFY2(app.waitForCount(kCaptureError, 1, 10000), qPrintable(app.output()));
    QVERIFY2(app.output().contains("capturing through portal instead"), qPrintable(app.output()));

    // The hotkey where there is one, then the capture command.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (hotkey && attempt == 1) {
            QVERIFY(session.key("F1"));
        } else {
            int rc = -1;
            session.runBytes(QStringLiteral(OMBRIX_TOOLBOX_EXE), {"--capture"}, &rc, 15000);
            QCOMPARE(rc, 0);
        }
        QVERIFY2(app.waitForCount(kCaptureError, 1 + attempt, 40000), qPrintable(app.output()));
        QTest::qWait(500);
        QVERIFY2(app.count(kCaptureError) == 1 + attempt, qPrintable(app.output()));
        QVERIFY2(app.running(), qPrintable(app.output()));
        QCOMPARE(app.count(kOverlayStarted), 0);
    }
    if (hotkeyLines >= 0)
        QCOMPARE(app.count(kHotkeyFailed), hotkeyLines);
    else
        QVERIFY(app.count(kHotkeyFailed) <= 1);
    // Only the lines the failures call for (and the offline update check).
    const QStringList lines = app.output().split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines)
        QVERIFY2(line.startsWith(kCaptureError) || line.startsWith(kHotkeyFailed) || line.startsWith("更新检查失败: "),
                 qPrintable("unexpected output: " + line));
}

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--pattern") == 0)
        return runPatternWindow(argc, argv);
    QCoreApplication app(argc, argv);
    TestKWinCapture test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kwin_capture.moc"
