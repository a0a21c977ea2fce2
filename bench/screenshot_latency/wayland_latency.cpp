// Key press to the overlay's first frame on Wayland, measured from outside
// the program as latency_probe does on X: a headless session of its own, the
// app freshly started, a window of one loud colour full screen with the
// focus; the key, then one pixel of the composited output read until its
// colour changes. Escape closes the overlay and the colour must come back.
// Prints each time, the first capture apart and the median of the rest.
//
//   wayland_latency [MODE] [runs] [pause ms]   (default kwin-screenshot2, 20 after the first, no pause)
//
// MODE: kwin-screenshot2 (the app allowed KWin's screenshots by a .desktop
// entry, as installed), kwin-portal (no entry: the KDE portal), both with F1
// through KWin's fake input and the portal's shortcut; sway-screencopy and
// sway-portal (the capture command run by sway, as a binding runs it:
// `swaymsg exec`; for the portal figure the app's own Wayland connection for
// screencopy is refused by a preloaded shim, libombrix_no_screencopy.so, so
// it takes the wlroots portal as a compositor without screencopy would make
// it). The probe reads the pixel through KWin's ScreenShot2 or screencopy.
//
// Reading the pixel makes KWin render the whole output once (tens of ms with
// llvmpipe), which competes with the program's own capture: a pause between
// reads lowers that load at the cost of resolution. The time one read takes
// is printed so the figures can be read with that in mind.
#include "platform/wayland/wlr_screencopy.h"
#include "support/private_wayland_session.h"

#include <QDBusUnixFileDescriptor>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QRasterWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using ombrix::test::PrivateWaylandSession;
using Clock = std::chrono::steady_clock;

namespace {

constexpr QRgb kLoud = 0xFFFF00FF;

class LoudWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(kLoud)); }
};

int runLoudWindow(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    LoudWindow w;
    w.setTitle("latency probe");
    w.showFullScreen();
    w.requestActivate();
    return app.exec();
}

bool g_sway = false;
ombrix::platform::WlrScreencopy *g_screencopy = nullptr;

// One pixel of sway's output through screencopy, or 0.
QRgb swayPixelAt(QPoint p)
{
    std::optional<ombrix::platform::CaptureResult> got;
    g_screencopy->capture([&](ombrix::platform::CaptureResult r) { got = std::move(r); });
    QElapsedTimer t;
    t.start();
    while (!got && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    if (!got || !got->ok())
        return 0;
    return got->display.picture.pixel(p) | 0xFF000000;
}

// One pixel of the composited output, or 0 when the compositor does not answer.
QRgb pixelAt(PrivateWaylandSession &session, QPoint p)
{
    if (g_sway)
        return swayPixelAt(p);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return 0;
    QDBusMessage call = QDBusMessage::createMethodCall("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                                       "org.kde.KWin.ScreenShot2", "CaptureArea");
    call << p.x() << p.y() << 1u << 1u << QVariantMap{{"include-cursor", false}}
         << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
    ::close(fds[1]);
    const QDBusMessage reply = session.bus().call(call, QDBus::Block, 5000);
    QRgb value = 0;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        unsigned char px[16] = {};
        ssize_t got = 0, n;
        while (got < 4 && (n = ::read(fds[0], px + got, sizeof px - got)) > 0)
            got += n;
        // QImage::Format_ARGB32 or RGBA8888 in the results; both put the
        // colour in the low three bytes read as little-endian ARGB32 (BGRA).
        const uint format = reply.arguments().value(0).toMap().value("format").toUInt();
        value = format == QImage::Format_RGBA8888 || format == QImage::Format_RGBX8888 ||
                        format == QImage::Format_RGBA8888_Premultiplied
                    ? qRgb(px[0], px[1], px[2])
                    : qRgb(px[2], px[1], px[0]);
    }
    ::close(fds[0]);
    return value;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Milliseconds until the pixel is (or is no longer) `reference`; -1 after
// the limit.
int pauseMs = 0;

double waitFor(PrivateWaylandSession &session, QPoint p, QRgb reference, bool changed, Clock::time_point start,
               double limitMs, int *polls)
{
    for (;;) {
        if (pauseMs > 0 && *polls > 0)
            QTest::qWait(pauseMs);
        const QRgb v = pixelAt(session, p);
        ++*polls;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (v && ((v != reference) == changed))
            return ms;
        if (ms > limitMs)
            return -1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--loud") == 0)
        return runLoudWindow(argc, argv);
    QCoreApplication app(argc, argv);
    int arg = 1;
    QString mode = QStringLiteral("kwin-screenshot2");
    if (argc > arg && !QChar(QLatin1Char(argv[arg][0])).isDigit())
        mode = QString::fromLatin1(argv[arg++]);
    const QStringList modes{"kwin-screenshot2", "kwin-portal", "sway-screencopy", "sway-portal"};
    if (!modes.contains(mode)) {
        std::fprintf(stderr, "unknown mode %s (one of %s)\n", qPrintable(mode), qPrintable(modes.join(", ")));
        return 2;
    }
    const int runs = argc > arg ? std::max(1, atoi(argv[arg])) : 20;
    pauseMs = argc > arg + 1 ? std::max(0, atoi(argv[arg + 1])) : 0;
    g_sway = mode.startsWith("sway");

    PrivateWaylandSession session;
    PrivateWaylandSession::Options options;
    options.pixels = QSize(1920, 1080); // as the X figures
    // The probe reads the screen with a desktop entry of its own; the app
    // has one only where the installed one is measured.
    options.screenShot2Programs << QCoreApplication::applicationFilePath();
    options.authoriseScreenShot2 = mode == "kwin-screenshot2";
    if (!session.start(g_sway ? PrivateWaylandSession::Compositor::Sway : PrivateWaylandSession::Compositor::KWin,
                       options)) {
        std::fprintf(stderr, "no %s session: %s\n", g_sway ? "sway" : "KWin", qPrintable(session.failure()));
        return 1;
    }
    std::unique_ptr<ombrix::platform::WlrScreencopy> screencopy;
    if (g_sway) {
        // The probe's own connection to this session's compositor.
        qputenv("WAYLAND_DISPLAY", session.environment().value("WAYLAND_DISPLAY").toUtf8());
        qputenv("XDG_RUNTIME_DIR", session.environment().value("XDG_RUNTIME_DIR").toUtf8());
        qputenv("SWAYSOCK", session.environment().value("SWAYSOCK").toUtf8());
        screencopy = std::make_unique<ombrix::platform::WlrScreencopy>();
        screencopy->setOutputSource([] { return QList<ombrix::screenshot::OutputInfo>(); });
        g_screencopy = screencopy.get();
    }
    std::printf("== Ombrix Toolbox, %s (headless %s, %dx%d), %s to overlay first frame\n", qPrintable(mode),
                g_sway ? "sway 1.7" : "KWin 5.27", options.pixels.width(), options.pixels.height(),
                g_sway ? "the capture command" : "F1");
    // The app's own time stamps of each step, for the breakdown below.
    QMap<QString, QString> appEnv{{"QT_QPA_PLATFORM", QString()}, {"QT_LOGGING_RULES", "ombrix.steps.debug=true"}};
    if (mode == "sway-portal")
        appEnv.insert("LD_PRELOAD", QStringLiteral(OMBRIX_NO_SCREENCOPY_SHIM));
    QProcess *toolbox =
        session.startProgram(QStringLiteral(OMBRIX_TOOLBOX_EXE), {}, appEnv, QProcess::MergedChannels);
    QTest::qWait(3000);
    session.movePointer(QPointF(20, 20));
    session.startProgram(QCoreApplication::applicationFilePath(), {"--loud"});
    // Near a corner: clear of where the program's own window comes back (on
    // sway, which tiles the loud window beside it after a capture, the left).
    const QPoint probe(g_sway ? 120 : options.pixels.width() - 120, options.pixels.height() - 80);
    QElapsedTimer t;
    t.start();
    while (pixelAt(session, probe) != kLoud && t.elapsed() < 20000)
        QTest::qWait(100);
    if (pixelAt(session, probe) != kLoud) {
        std::fprintf(stderr, "the loud window is not on screen\n");
        return 1;
    }
    QTest::qWait(1500);
    const QString captureCommand = QStringLiteral("%1 --capture").arg(QStringLiteral(OMBRIX_TOOLBOX_EXE));

    std::vector<double> times;
    std::vector<double> starts; // on the clock the app's time stamps use
    int polls = 0;
    double pollMs = 0;
    for (int i = 0; i < runs + 1; ++i) {
        const auto start = Clock::now();
        starts.push_back(std::chrono::duration<double, std::milli>(start.time_since_epoch()).count());
        QProcess trigger;
        trigger.setProcessEnvironment(session.environment());
        if (g_sway)
            trigger.start("swaymsg", {"exec", captureCommand});
        else
            trigger.start(QStringLiteral(OMBRIX_FAKE_INPUT_EXE), {"key:F1"});
        int n = 0;
        const double ms = waitFor(session, probe, kLoud, true, start, 10000, &n);
        trigger.waitForFinished(5000);
        if (ms < 0) {
            std::fprintf(stderr, "run %d: no change within 10 s\n", i + 1);
            return 1;
        }
        polls += n;
        pollMs += ms;
        times.push_back(ms);
        std::printf("run %2d: %7.1f ms\n", i + 1, ms);
        std::fflush(stdout);
        QTest::qWait(400);
        session.key("Escape");
        int back = 0;
        if (waitFor(session, probe, kLoud, false, Clock::now(), 10000, &back) < 0) {
            std::fprintf(stderr, "run %d: the screen did not come back\n", i + 1);
            return 1;
        }
        QTest::qWait(500);
        if (pixelAt(session, probe) != kLoud) {
            std::fprintf(stderr, "run %d: something else covers the probe after the overlay closed\n", i + 1);
            return 1;
        }
    }
    std::printf("first: %.1f ms\n", times.front());
    if (times.size() > 1)
        std::printf("median of the other %zu: %.1f ms (min %.1f, max %.1f)\n", times.size() - 1,
                    median(std::vector<double>(times.begin() + 1, times.end())),
                    *std::min_element(times.begin() + 1, times.end()),
                    *std::max_element(times.begin() + 1, times.end()));
    std::printf("reads while waiting: one every %.1f ms on average (pause %d ms)\n", polls ? pollMs / polls : 0.0,
                pauseMs);
    // Which way the app took, by what it said; its step lines make the
    // breakdown: each step's median time after the key, first capture apart.
    QStringList said;
    QMap<QString, std::vector<double>> after;
    QMap<QString, double> firstAfter;
    QStringList order;
    int run = -1;
    QSet<QString> seenInRun;
    const QStringList lines = QString::fromUtf8(toolbox->readAll()).split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        static const QRegularExpression stepLine(QStringLiteral("^step (.+) at ([0-9.]+)$"));
        const QRegularExpressionMatch m = stepLine.match(line.trimmed());
        if (!m.hasMatch()) {
            said << line.trimmed();
            continue;
        }
        const double at = m.captured(2).toDouble();
        while (run + 1 < int(starts.size()) && at >= starts[std::size_t(run + 1)]) {
            ++run;
            seenInRun.clear();
        }
        const QString name = m.captured(1);
        // Only the way there: from the key to the frame the probe saw.
        if (run < 0 || at > starts[std::size_t(run)] + times[std::size_t(run)] + 50 || seenInRun.contains(name))
            continue;
        seenInRun.insert(name);
        if (!order.contains(name))
            order << name;
        if (run == 0)
            firstAfter[name] = at - starts[0];
        else
            after[name].push_back(at - starts[std::size_t(run)]);
    }
    if (!order.isEmpty()) {
        std::printf("steps after the key (first capture, median of the others):\n");
        for (const QString &name : std::as_const(order))
            std::printf("  %-16s %7.1f %7.1f ms\n", qPrintable(name), firstAfter.value(name, -1), median(after[name]));
        std::printf("  %-16s %7.1f %7.1f ms\n", "seen", times.front(),
                    median(std::vector<double>(times.begin() + 1, times.end())));
    }
    if (!said.isEmpty())
        std::printf("the app said: %s\n", qPrintable(said.join(" | ")));
    toolbox->terminate();
    return 0;
}
