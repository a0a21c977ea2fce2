// The capture command with the real executable: `--capture` asks the running
// copy to capture and ends with 0; with no copy running it starts the app,
// which captures once its window is up (a socket file left by a crashed copy
// does not stop it); a command while the overlay is up changes nothing.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The app's output is searched for this exact text, once per overlay opened, so the tests depend
// on its wording.
constexpr auto kOverlayLine = "ScreenshotOverlay initState started";

// The trimming lets callers take an empty result as "nothing found", even when the tool printed a
// bare line end.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// The slots share one running app and depend on their order: the first starts it, the second
// leaves the overlay up, and the third needs that overlay and closes it.
class TestCaptureCommand : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Used for the app and for each later command alike; with different runtime folders they could
    // not meet.
    QProcessEnvironment m_env;
    QProcess m_app;
    // Grows over the whole run and is not cleared, so a test compares counts from before and after
    // its own step.
    QString m_out;

    int overlayLines() const { return int(m_out.count(QLatin1String(kOverlayLine))); }

    // The app may own several visible windows; the one with the largest area is taken as the one
    // the user sees. With no window the result is a null rectangle of size 0 by 0, so the polling
    // callers simply try again.
    QRect windowOfApp()
    {
        const QStringList ids = run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(m_app.processId())})
                                    .split('\n', Qt::SkipEmptyParts);
        QRect biggest;
        for (const QString &id : ids) {
            const QString info = run("xwininfo", {"-id", id});
            auto number = [&](const char *label) {
                const auto m = QRegularExpression(QString(label) + ":\\s+(-?\\d+)").match(info);
                return m.hasMatch() ? m.captured(1).toInt() : 0;
            };
            const QRect r(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                          number("Height"));
            // A null QRect has width and height 0, so the first window with a real area wins: 900
            // * 580 = 522000 > 0.
            if (r.width() * r.height() > biggest.width() * biggest.height())
                biggest = r;
        }
        return biggest;
    }

    // Runs the command to its end; its exit code, or -1 when it did not end.
    int command()
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        // The command's errors show up in the test's own error output, which helps when a run
        // fails.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(OMBRIX_EXECUTABLE), {"--capture"});
        if (!p.waitForFinished(15000)) {
            p.kill();
            // Collects the killed process before p is destroyed.
            p.waitForFinished(3000);
            return -1;
        }
        // After a crash exitCode() means nothing, so a crash is reported as -1 too.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        // xdotool and xwininfo talk to an X server and cannot see native Wayland windows.
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("needs an X display");
        // "command" is built into the shell, hence the call through sh. It prints nothing when the
        // tool is missing.
        if (run("sh", {"-c", "command -v xdotool"}).isEmpty())
            QSKIP("needs xdotool");
        const QString runtime = m_dir.filePath("runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(m_dir.filePath("tmp"));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("XDG_RUNTIME_DIR", runtime);
        m_env.insert("XDG_DATA_HOME", m_dir.filePath("data"));
        m_env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        m_env.insert("TMPDIR", m_dir.filePath("tmp"));
        // Together with the removals below, this makes the app open X windows even when the tests
        // run inside a Wayland session.
        m_env.insert("QT_QPA_PLATFORM", "xcb");
        m_env.remove("WAYLAND_DISPLAY");
        m_env.remove("XDG_SESSION_TYPE");
        m_env.remove("XDG_ACTIVATION_TOKEN");
        // Connected before the app starts, so no early line is missed. The lambda runs only while
        // events are handled, which is why the tests wait with QTRY macros and qWait() rather than
        // by sleeping.
        connect(&m_app, &QProcess::readyReadStandardOutput, this,
                [this] { m_out += QString::fromUtf8(m_app.readAllStandardOutput()); });
    }

    void cleanupTestCase()
    {
        // Asks politely first and kills after 5 seconds, so the app does not outlive the temporary
        // folders it works in.
        if (m_app.state() != QProcess::NotRunning) {
            m_app.terminate();
            if (!m_app.waitForFinished(5000))
                m_app.kill();
            m_app.waitForFinished(3000);
        }
    }

    void withNoCopyRunningTheCommandStartsAndCaptures()
    {
        // A socket file left behind by a copy that crashed.
        QFile stale(m_dir.filePath("runtime/ombrix_broker_toolbox.sock"));
        // Opening for writing creates an empty ordinary file under the socket's name. The runtime
        // folder must exist by now; initTestCase() made it.
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        m_app.setProcessEnvironment(m_env);
        m_app.setProcessChannelMode(QProcess::SeparateChannels);
        m_app.setReadChannel(QProcess::StandardOutput);
        m_app.start(QStringLiteral(OMBRIX_EXECUTABLE), {"--capture"});
        QVERIFY(m_app.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(overlayLines() >= 1, 30000);
        QVERIFY(m_app.state() == QProcess::Running);
        // The overlay covers the display.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The log line may come before the window has its full size, so the size is polled.
        QTRY_COMPARE_WITH_TIMEOUT(windowOfApp().size(), screen.size(), 10000);
        QVERIFY2(!m_out.contains("Direct Capture Error"), qPrintable(m_out));
        QVERIFY(QProcess::execute("xdotool", {"key", "--clearmodifiers", "Escape"}) == 0);
        // Back at 900 by 580, the main window has replaced the overlay, and the next test starts
        // from there.
        QTRY_COMPARE_WITH_TIMEOUT(windowOfApp().size(), QSize(900, 580), 10000);
    }

    void theCommandAsksTheRunningCopy()
    {
        QVERIFY(m_app.state() == QProcess::Running);
        // Earlier captures are already in m_out: with 1 line before, success needs a second one.
        const int before = overlayLines();
        QCOMPARE(command(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(overlayLines() > before, 20000);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The overlay stays open on purpose, as the next test begins with it on screen.
        QTRY_COMPARE_WITH_TIMEOUT(windowOfApp().size(), screen.size(), 10000);
    }

    void aCommandWhileTheOverlayIsUpChangesNothing()
    {
        const int before = overlayLines();
        QCOMPARE(command(), 0);
        // That something does not happen cannot be polled for. A full second of event handling
        // gives an unwanted overlay line time to arrive and be read.
        QTest::qWait(1000);
        QCOMPARE(overlayLines(), before);
        QVERIFY(m_app.state() == QProcess::Running);
        QVERIFY(QProcess::execute("xdotool", {"key", "--clearmodifiers", "Escape"}) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(windowOfApp().size(), QSize(900, 580), 10000);
        // m_out holds everything since the start, so this covers the captures of all three tests.
        QVERIFY2(!m_out.contains("Direct Capture Error"), qPrintable(m_out));
    }
};

// The full GUI main is needed because the tests ask QGuiApplication for the platform and the
// screen.
QTEST_MAIN(TestCaptureCommand)
#include "tst_capture_command.moc"
