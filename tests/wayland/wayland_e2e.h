#pragma once
// What the end-to-end tests on Wayland share: the pattern window (another
// application, full screen with the focus) and the program under test with
// its output collected.
#include "support/private_wayland_session.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

namespace ombrix::test {

// A different colour at every device pixel of a 4096 x 4096 output: low bits
// of x in red, of y in green, high bits of both in blue. A copy shifted by one
// pixel, or taken at another scale and resized, cannot match anywhere.
inline QRgb patternAt(int x, int y)
{
    return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) & 0xF) << 4 | ((y >> 8) & 0xF));
}

// The other application: the pattern by device pixel over the whole output.
class PatternWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal dpr = devicePixelRatio();
        const QSize pixels = (QSizeF(size()) * dpr).toSize();
        if (m_image.size() != pixels) {
            m_image = QImage(pixels, QImage::Format_RGB32);
            for (int y = 0; y < pixels.height(); ++y) {
                auto *row = reinterpret_cast<QRgb *>(m_image.scanLine(y));
                for (int x = 0; x < pixels.width(); ++x)
                    row[x] = patternAt(x, y);
            }
            m_image.setDevicePixelRatio(dpr);
        }
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, m_image);
    }

private:
    QImage m_image;
};

// Run by the test binary as a child: `<test> --pattern`.
inline int runPatternWindow(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    PatternWindow w;
    w.setTitle("Pattern");
    w.showFullScreen();
    w.requestActivate();
    return app.exec();
}

// How many sampled device pixels of a screenshot differ from the pattern,
// leaving out a square around each point in `pointers` (a drawn cursor).
inline int patternMismatches(const QImage &shot, const QList<QPoint> &pointers = {})
{
    int wrong = 0;
    for (int y = 1; y < shot.height(); y += 7)
        for (int x = 1; x < shot.width(); x += 5) {
            bool underPointer = false;
            for (const QPoint &p : pointers)
                underPointer = underPointer || (qAbs(x - p.x()) < 64 && qAbs(y - p.y()) < 64);
            if (!underPointer && (shot.pixel(x, y) | 0xFF000000) != patternAt(x, y))
                ++wrong;
        }
    return wrong;
}

// The program under test, started by the test (its output read from its
// channels) or by the compositor (its output read from a log file).
class AppRun {
public:
    AppRun(PrivateWaylandSession &session, const QStringList &args = {}, QMap<QString, QString> extra = {})
    {
        // The program picks its own platform on a Wayland session.
        if (!extra.contains("QT_QPA_PLATFORM"))
            extra.insert("QT_QPA_PLATFORM", QString());
        process = session.startProgram(QStringLiteral(OMBRIX_TOOLBOX_EXE), args, extra, QProcess::MergedChannels);
    }
    AppRun(PrivateWaylandSession &session, const QString &logFile) : m_session(&session), m_log(logFile) {}

    QString output()
    {
        if (process) {
            m_output += QString::fromUtf8(process->readAll());
            return m_output;
        }
        QFile f(m_log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    int count(const QString &text) { return output().count(text); }
    bool waitForCount(const QString &text, int n, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        // A program the compositor starts may not run yet.
        while (count(text) < n && t.elapsed() < timeoutMs && (!process || running()))
            QTest::qWait(50);
        return count(text) >= n;
    }
    // Started by the compositor: whether a process of the program runs.
    bool running() const
    {
        if (process)
            return process->state() == QProcess::Running;
        const QString exe = QFileInfo(QStringLiteral(OMBRIX_TOOLBOX_EXE)).canonicalFilePath();
        for (pid_t pid : m_session->sessionProcesses())
            if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == exe)
                return true;
        return false;
    }

    QProcess *process = nullptr;

private:
    QString m_output;
    PrivateWaylandSession *m_session = nullptr;
    QString m_log;
};

// The overlay's own line, written when it starts on a new capture.
inline const QString kOverlayStarted = QStringLiteral("ScreenshotOverlay initState started");
inline const QString kCaptureError = QStringLiteral("Direct Capture Error");
inline const QString kHotkeyFailed = QStringLiteral("注册热键失败: ");

// Shots saved for a person to look at when OMBRIX_TEST_SHOTS names a folder.
inline void keepShot(const QImage &shot, const QString &name)
{
    const QString dir = qEnvironmentVariable("OMBRIX_TEST_SHOTS");
    if (!dir.isEmpty() && !shot.isNull()) {
        QDir().mkpath(dir);
        shot.save(dir + "/" + name + ".png");
    }
}

// Waits until the whole output shows the pattern window.
inline bool waitForPattern(PrivateWaylandSession &session, const QList<QPoint> &pointers, int *wrong)
{
    QElapsedTimer t;
    t.start();
    do {
        const QImage shot = session.screenshot();
        *wrong = shot.isNull() ? -1 : patternMismatches(shot, pointers);
        if (*wrong == 0)
            return true;
        QTest::qWait(200);
    } while (t.elapsed() < 20000);
    return false;
}

// Waits until some window is on screen: the desktop is black without one.
inline bool waitForAnyWindow(PrivateWaylandSession &session, AppRun &app)
{
    QElapsedTimer t;
    t.start();
    do {
        if (!app.running())
            return false;
        const QImage shot = session.screenshot();
        int lit = 0;
        for (int y = 0; y < shot.height(); y += 16)
            for (int x = 0; x < shot.width(); x += 16)
                lit += (shot.pixel(x, y) & 0xFFFFFF) != 0;
        if (lit > 200)
            return true;
        QTest::qWait(250);
    } while (t.elapsed() < 30000);
    return false;
}

// The pattern window full screen with the focus, the pointer at `pointer`
// (logical; a corner by default, as a portal may draw it into its shots;
// inside the selection it must not be in the copy), then `trigger` (a key):
// the overlay must come over the pattern, a drag over `selection` (device
// pixels) and Enter must put exactly those pattern pixels on the Wayland
// clipboard, with `captureErrorLines` capture lines written meanwhile.
// Fails the current test through QVERIFY; the caller checks
// QTest::currentTestFailed().
inline void captureCopiesExactPixels(PrivateWaylandSession &session, AppRun &app, const QString &triggerKey,
                                     const QRect &selection, const QString &shotName, QSize restored = QSize(),
                                     QPointF pointer = QPointF(20, 20), int captureErrorLines = 0)
{
    const int scale = session.scale();
    const QPointF corner = pointer;
    QVERIFY(session.movePointer(corner));
    session.startProgram(QCoreApplication::applicationFilePath(), {"--pattern"});
    int wrong = 0;
    const QList<QPoint> pointers = {(corner * scale).toPoint()};
    QVERIFY2(waitForPattern(session, pointers, &wrong),
             qPrintable(QStringLiteral("the pattern window is not on screen (%1 pixels differ)").arg(wrong)));

    const int overlaysBefore = app.count(kOverlayStarted);
    QVERIFY(session.key(triggerKey));
    QVERIFY2(app.waitForCount(kOverlayStarted, overlaysBefore + 1, 20000), qPrintable(app.output()));
    // The overlay over the pattern: it no longer shows as it was.
    QElapsedTimer t;
    t.start();
    QImage shown;
    do {
        QTest::qWait(150);
        shown = session.screenshot();
    } while (!shown.isNull() && patternMismatches(shown, pointers) == 0 && t.elapsed() < 10000);
    QVERIFY2(!shown.isNull() && patternMismatches(shown, pointers) > 0, "the overlay is not on screen");
    QCOMPARE(shown.size(), session.logicalSize() * scale);
    keepShot(shown, shotName + "-overlay");

    // A drag in device pixels (logical points at this scale).
    const QPointF a = QPointF(selection.topLeft()) / scale;
    const QPointF b = QPointF(selection.topLeft() + QPoint(selection.width(), selection.height())) / scale;
    QVERIFY(session.drag(a, b));
    QTest::qWait(300);

    // Inside the selection the overlay shows the picture one pixel per
    // device pixel, undimmed.
    shown = session.screenshot();
    keepShot(shown, shotName + "-selection");
    int wrongOnScreen = 0;
    for (int y = selection.top() + 4; y < selection.bottom() - 4; y += 3)
        for (int x = selection.left() + 4; x < selection.right() - 4; x += 3) {
            const QRgb got = shown.pixel(x, y), want = patternAt(x, y);
            wrongOnScreen += qAbs(qRed(got) - qRed(want)) > 2 || qAbs(qGreen(got) - qGreen(want)) > 2 ||
                             qAbs(qBlue(got) - qBlue(want)) > 2;
        }
    QVERIFY2(wrongOnScreen == 0, qPrintable(QStringLiteral("%1 pixels on screen differ").arg(wrongOnScreen)));

    // Enter with no forced activation: the overlay has the keyboard.
    QVERIFY(session.key("Return"));
    QImage copied;
    t.restart();
    int rc = -1;
    QElapsedTimer pasteTime;
    while (copied.isNull() && t.elapsed() < 15000) {
        QTest::qWait(200);
        pasteTime.start();
        const QByteArray png = session.runBytes("wl-paste", {"--no-newline", "--type", "image/png"}, &rc, 10000);
        if (rc == 0)
            copied.loadFromData(png, "PNG");
    }
    QVERIFY2(!copied.isNull(), qPrintable(QStringLiteral("the Wayland clipboard holds no PNG (wl-paste: %1 after %2 ms; "
                                                         "types: %3)\n")
                                              .arg(rc)
                                              .arg(pasteTime.elapsed())
                                              .arg(session.run("wl-paste", {"--list-types"})) +
                                          app.output()));
    keepShot(copied, shotName + "-copied");
    QCOMPARE(copied.size(), selection.size());
    int wrongCopied = 0;
    QPoint firstWrong(-1, -1);
    for (int y = 0; y < copied.height(); ++y)
        for (int x = 0; x < copied.width(); ++x)
            if ((copied.pixel(x, y) | 0xFF000000) != patternAt(selection.x() + x, selection.y() + y) &&
                !wrongCopied++)
                firstWrong = QPoint(x, y);
    QVERIFY2(wrongCopied == 0, qPrintable(QStringLiteral("%1 pixels differ, first at %2,%3")
                                               .arg(wrongCopied)
                                               .arg(firstWrong.x())
                                               .arg(firstWrong.y())));
    QCOMPARE(qAlpha(copied.pixel(0, 0)), 255);
    // The overlay has gone: most of the output no longer shows it (it shows
    // the pattern again, or the program's own window).
    const QImage overlayShot = shown;
    auto changedShare = [&](const QImage &now) {
        int changed = 0, all = 0;
        for (int y = 2; y < now.height(); y += 9)
            for (int x = 2; x < now.width(); x += 7, ++all)
                changed += now.pixel(x, y) != overlayShot.pixel(x, y);
        return all ? double(changed) / all : 0.0;
    };
    t.restart();
    QImage after;
    do {
        after = session.screenshot();
    } while (changedShare(after) < 0.5 && t.elapsed() < 10000 && (QTest::qWait(200), true));
    keepShot(after, shotName + "-after");
    QVERIFY2(changedShare(after) >= 0.5, "the overlay did not close after Enter");
    QVERIFY2(app.running(), qPrintable(app.output()));
    QVERIFY2(app.count(kCaptureError) == captureErrorLines, qPrintable(app.output()));
}

} // namespace ombrix::test
