// The real program on sway started headless with the wlroots portal, which
// offers screenshots but no global shortcuts: the user binds the capture
// command to F1 in sway's configuration. F1 typed (wtype) while a pattern
// window has the focus asks the running program to capture, or starts it when
// none runs; a drag and Enter put exactly the pattern's pixels on the Wayland
// clipboard. The picture comes through wlroots' screencopy: the rows without
// any screenshot portal show that it needs none.
#include "wayland_e2e.h"

using namespace ombrix::test;
using Session = PrivateWaylandSession;

class TestSwayCapture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void captureCommandCopiesExactPixels_data();
    void captureCommandCopiesExactPixels();
};

void TestSwayCapture::initTestCase()
{
    for (const char *tool : {"wl-paste", "wtype", "swaymsg", "pipewire", "dbus-daemon", "unshare"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1").arg(tool)));
}

void TestSwayCapture::captureCommandCopiesExactPixels_data()
{
    QTest::addColumn<bool>("running");   // the program runs before F1
    QTest::addColumn<int>("scale");
    QTest::addColumn<QRect>("selection"); // device pixels
    QTest::addColumn<bool>("portal");     // a screenshot portal is there too
    QTest::addColumn<QString>("transform"); // sway's output transform
    QTest::newRow("running program") << true << 1 << QRect(600, 300, 306, 180) << true << "normal";
    QTest::newRow("no program yet") << false << 1 << QRect(400, 240, 300, 200) << true << "normal";
    QTest::newRow("running program, scale 2") << true << 2 << QRect(600, 300, 306, 180) << true << "normal";
    QTest::newRow("screencopy alone, scale 1") << true << 1 << QRect(600, 300, 306, 180) << false << "normal";
    QTest::newRow("screencopy alone, scale 2") << true << 2 << QRect(600, 300, 306, 180) << false << "normal";
    // A monitor turned on its side: the buffer is in the panel's orientation.
    QTest::newRow("screencopy alone, turned 90") << true << 1 << QRect(200, 600, 306, 180) << false << "90";
    QTest::newRow("screencopy alone, flipped 270, scale 2")
        << true << 2 << QRect(200, 600, 306, 180) << false << "flipped-270";
}

void TestSwayCapture::captureCommandCopiesExactPixels()
{
    QFETCH(bool, running);
    QFETCH(int, scale);
    QFETCH(QRect, selection);
    QFETCH(bool, portal);
    QFETCH(QString, transform);

    Session session;
    Session::Options options;
    options.scale = scale;
    if (!portal)
        options.portals = {"none"};
    if (transform != "normal") {
        options.pixels = options.pixels.transposed(); // the desktop stands upright
        options.swayTransform = transform;
    }
    // The binding a user adds to sway's configuration (this session, like
    // many sway setups, sets QT_QPA_PLATFORM=wayland); what the command and
    // a program it starts write goes to a log the test reads.
    QTemporaryDir logs;
    const QString log = logs.filePath("command.log");
    options.swayConfig << QStringLiteral("bindsym F1 exec %1 --capture >>%2 2>&1")
                              .arg(QStringLiteral(OMBRIX_TOOLBOX_EXE), log);
    if (!session.start(Session::Compositor::Sway, options)) {
        if (session.compositorMissing())
            QSKIP(qPrintable("sway cannot start here: " + session.failure()));
        QFAIL(qPrintable(session.failure()));
    }

    std::unique_ptr<AppRun> app;
    if (running) {
        app = std::make_unique<AppRun>(session);
        QVERIFY(app->running());
        QVERIFY2(waitForAnyWindow(session, *app), qPrintable(app->output()));
        QTest::qWait(500);
        // No shortcut portal here: said once.
        QVERIFY2(app->waitForCount(kHotkeyFailed, 1, 5000), qPrintable(app->output()));
    } else {
        app = std::make_unique<AppRun>(session, log);
    }

    captureCopiesExactPixels(session, *app, "F1", selection,
                             QStringLiteral("sway-%1-scale%2").arg(running ? "running" : "started").arg(scale));
    if (QTest::currentTestFailed())
        return;
    if (running) {
        // The command only asked the running program: nothing else started.
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()).count(kOverlayStarted), 0);
    }
}

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--pattern") == 0)
        return runPatternWindow(argc, argv);
    QCoreApplication app(argc, argv);
    TestSwayCapture test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sway_capture.moc"
