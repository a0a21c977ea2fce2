// wlroots' screencopy against a stand-in compositor on a socket of the
// test's own: exact pixels whatever the buffer's format, stride and row
// order, at scale 1 and 2; a failed frame as one diagnostic line, the
// program going on and the next capture working.
#include "fake/fake_window_service.h"
#include "platform/capture_service.h"
#include "platform/wayland/wlr_screencopy.h"
#include "screenshot/screenshot_controller.h"
#include "screenshot_capture/capture_fakes.h"
#include "services.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace ombrix;
using platform::CaptureResult;
using platform::WlrScreencopy;

namespace {

// Red carries x, green y and blue their sum, each cut to its low byte, so swapped channels or
// flipped rows show up as wrong pixels. At (300, 20) the bytes are 44, 20 and 64, giving
// 0xFF2C1440.
QRgb patternAt(int x, int y) { return 0xFF000000u | uint(x & 0xFF) << 16 | uint(y & 0xFF) << 8 | uint((x + y) & 0xFF); }

// An empty picture has no pixel to be wrong and also yields 0, so a result of 0 means something
// only together with a check of the size.
int mismatches(const QImage &picture)
{
    int wrong = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            wrong += picture.pixel(x, y) != patternAt(x, y);
    return wrong;
}

// The stand-in compositor, stopped by its process when the test ends.
class StandIn {
public:
    bool start(QSize pixels, int scale, const QString &answers)
    {
        // Counts across instances, so that every start in this process gets its own socket name:
        // the process id followed by 1, then 2.
        static int n = 0;
        ::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700);
        m_socket = QStringLiteral("ombrix-screencopy-%1-%2").arg(::getpid()).arg(++n);
        // This copy reaches only the child; the test's own environment changes further down, once
        // the child is ready.
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(OMBRIX_FAKE_SCREENCOPY),
                        {m_socket, QString::number(pixels.width()), QString::number(pixels.height()),
                         QString::number(scale), answers});
        // Connecting has to wait for this word; without it the client could look for a socket that
        // does not exist yet.
        if (!m_process.waitForReadyRead(5000) || !m_process.readAll().startsWith("ready"))
            return false;
        // The client side connects through these, as in a Wayland session.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        qputenv("WAYLAND_DISPLAY", m_socket.toUtf8());
        qunsetenv("SWAYSOCK");
        return true;
    }
    // Waiting after the kill lets the process end before its QProcess is destroyed. The
    // environment variables stay as start() set them, until the next start() or test overwrites
    // them.
    ~StandIn()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    // Declared before the process, hence destroyed after it: the directory outlives whoever has
    // its socket there.
    QTemporaryDir m_runtime;
    QString m_socket;
    QProcess m_process;
};

// Turns the callback into a return value by running the event loop until it fires, and also copes
// with a callback made inside capture() itself. Silence for 10 s becomes a Failed result, so a
// test reports it instead of hanging.
CaptureResult captureOnce(WlrScreencopy &way)
{
    std::optional<CaptureResult> got;
    way.capture([&](CaptureResult r) { got = std::move(r); });
    QElapsedTimer t;
    t.start();
    while (!got && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return got ? *got : CaptureResult::failed(platform::CaptureFailure::Kind::Failed, "no answer in 10 s");
}

} // namespace

class TestScreencopy : public QObject {
    Q_OBJECT
private slots:
    void exactPixels_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("scale");
        for (int scale : {1, 2}) {
            QTest::addRow("XRGB8888, scale %d", scale) << "ok" << scale;
            QTest::addRow("XBGR8888, scale %d", scale) << "abgr" << scale;
            QTest::addRow("y-inverted, scale %d", scale) << "yinvert" << scale;
        }
    }
    void exactPixels()
    {
        QFETCH(QString, answer);
        QFETCH(int, scale);
        // Created before the client, so destroyed after it: the client is torn down while its
        // compositor still runs.
        StandIn standIn;
        QVERIFY(standIn.start(QSize(640, 360), scale, answer));
        WlrScreencopy way;
        // With an empty list from our side, the logical rectangle compared below cannot have come
        // from here.
        way.setOutputSource([] { return QList<screenshot::OutputInfo>(); });
        bool usable = false;
        QString why = "unset";
        // The result is checked right after the call, so prepare() must call back before it
        // returns; otherwise usable keeps its failing start value.
        way.prepare([&](bool u, const QString &w) {
            usable = u;
            why = w;
        });
        QVERIFY2(usable, qPrintable(why));
        for (int i = 0; i < 2; ++i) { // the second one reuses the shared buffer
            const CaptureResult r = captureOnce(way);
            QVERIFY2(r.ok(), qPrintable(r.failure.text));
            QCOMPARE(r.display.picture.size(), QSize(640, 360));
            QCOMPARE(mismatches(r.display.picture), 0);
            // The output's logical rectangle from the compositor's figures.
            QCOMPARE(r.display.logical, QRectF(0, 0, 640.0 / scale, 360.0 / scale));
        }
        // Whatever this lets go of, a later capture must still succeed without another prepare().
        way.releaseIdleMemory();
        QVERIFY(captureOnce(way).ok());
    }

    void noCompositorIsNotAWayHere()
    {
        QTemporaryDir empty;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(empty.path()));
        qputenv("WAYLAND_DISPLAY", "nobody-listens-here");
        WlrScreencopy way;
        // Both start values are the opposite of what is expected, so a callback that never comes
        // fails the test.
        bool usable = true;
        QString why = "unset";
        way.prepare([&](bool u, const QString &w) {
            usable = u;
            why = w;
        });
        // Not there is no reason for a line: the next way takes over quietly.
        QVERIFY(!usable);
        QCOMPARE(why, QString());
        // Capturing after a failed prepare() must still answer. Unavailable also tells that answer
        // from captureOnce's own timeout, which is Failed.
        const CaptureResult r = captureOnce(way);
        QCOMPARE(r.failure.kind, platform::CaptureFailure::Kind::Unavailable);
    }

    void failedFrameThroughTheController()
    {
        StandIn standIn;
        // One answer per capture, in order: the first fails, the second succeeds.
        QVERIFY(standIn.start(QSize(320, 200), 1, "failed,ok"));
        WlrScreencopy way;
        way.setOutputSource([] { return QList<screenshot::OutputInfo>(); });
        QTemporaryDir dir;
        platform::FakeWindowService window;
        QQuickWindow quickWindow;
        window.attached = &quickWindow;
        platform::Services::setWindow(&window);
        screenshot::ScreenshotController controller;
        controller.setSettingsFile(dir.filePath("ombrix_hotkey.txt"));
        controller.setTempRoot(dir.path());
        controller.setCaptureService(&way);
        // The spy exists before the capture starts, and its count is looked at before waiting,
        // because a signal sent during startCapture() would be missed by wait() alone.
        auto capture = [&] {
            QSignalSpy finished(&controller, &screenshot::ScreenshotController::captureAttemptFinished);
            controller.startCapture();
            return finished.count() > 0 || finished.wait(10000);
        };
        test::StdoutCatcher out;
        QVERIFY(capture());
        QCOMPARE(out.text(), QString("Direct Capture Error: the compositor's screencopy failed\n"));
        // The failure must leave the controller idle, ready for the second attempt.
        QVERIFY(!controller.isCapturing());
        QVERIFY(capture());
        QVERIFY(controller.isCapturing());
        QCOMPARE(mismatches(controller.capturedImage()), 0);
        QCOMPARE(controller.captureDisplaySize(), QSizeF(320, 200));
        // The text accumulates over both captures, so one line break means the successful one
        // printed no line.
        QCOMPARE(out.text().count('\n'), 1);
        controller.cancelCapture();
        // The service is a local of this test, so the global pointer to it is cleared before it
        // goes.
        platform::Services::setWindow(nullptr);
    }
};

QTEST_MAIN(TestScreencopy)
#include "tst_screencopy.moc"
