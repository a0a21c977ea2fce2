// The real program under X with a window manager: the global hotkey from
// another application's focus, the overlay window over the display, the
// private capture file, Escape, and a hotkey chosen in the settings menu.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "support/toolbox_env.h"

namespace {

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool xdotool(const QStringList &args) { return QProcess::execute("xdotool", args) == 0; }

// The other application that has the focus: a window of one loud colour.
class FocusWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(255, 0, 255)); }
};

struct WindowGeometry {
    QRect client;      // inside the frame, in root coordinates
    QList<int> frame;  // _NET_FRAME_EXTENTS: left, right, top, bottom
};

} // namespace

class TestCaptureE2e : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void hotkeyCapturesAndEscapeRestores();
    void escapeRightAfterTheOverlayMaps();
    void chosenHotkeyReplacesF1();

private:
    QString findMainWindow();
    WindowGeometry geometry(const QString &id);
    QStringList captureFiles() const;
    qint64 userTime(const QString &id);
    QImage grabRoot();
    void expectOverlayOver(const QString &id, const QString &newFile);
    void expectRestored(const QString &id);

    QTemporaryDir m_dir;
    QProcess m_app;
    QString m_window;
    FocusWindow m_focus;
    QRect m_screen;
};

void TestCaptureE2e::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("needs an X display");
    if (run("sh", {"-c", "command -v xdotool"}).isEmpty())
        QSKIP("needs xdotool");
    if (run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("not found"))
        QSKIP("needs a window manager");
    m_screen = QGuiApplication::primaryScreen()->geometry();

    m_app.setProcessEnvironment(ombrix::test::toolboxEnvironment(m_dir.path()));
    m_app.setProcessChannelMode(QProcess::ForwardedChannels);
    m_app.start(QStringLiteral(OMBRIX_TOOLBOX_EXE), {});
    QVERIFY(m_app.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while ((m_window = findMainWindow()).isEmpty()) {
        if (m_app.state() == QProcess::NotRunning)
            QFAIL("the program ended during start-up");
        if (waited.elapsed() > 30000)
            QFAIL("no main window within 30 s");
        QTest::qWait(200);
    }
    // Settled where start-up puts it.
    QTRY_COMPARE_WITH_TIMEOUT(geometry(m_window).client.size(), QSize(900, 580), 10000);

    m_focus.setTitle("Other application");
    m_focus.setGeometry(QRect(m_screen.center() - QPoint(150, 100), QSize(300, 200)));
    m_focus.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_focus));
}

void TestCaptureE2e::cleanupTestCase()
{
    if (m_app.state() != QProcess::NotRunning) {
        m_app.terminate();
        if (!m_app.waitForFinished(5000))
            m_app.kill();
    }
}

QString TestCaptureE2e::findMainWindow()
{
    const QStringList ids = run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(m_app.processId())})
                                .split('\n', Qt::SkipEmptyParts);
    for (const QString &id : ids)
        if (geometry(id).client.width() >= 600)
            return id;
    return {};
}

WindowGeometry TestCaptureE2e::geometry(const QString &id)
{
    WindowGeometry g;
    const QString info = run("xwininfo", {"-id", id});
    auto number = [&](const char *label) {
        const auto m = QRegularExpression(QString(label) + ":\\s+(-?\\d+)").match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -99999;
    };
    g.client = QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                     number("Height"));
    const QString extents = run("xprop", {"-id", id, "_NET_FRAME_EXTENTS"});
    for (const auto &m : QRegularExpression("(\\d+)").globalMatch(extents.section('=', 1)))
        g.frame << m.captured(1).toInt();
    return g;
}

QStringList TestCaptureE2e::captureFiles() const
{
    return QDir(m_dir.filePath(QStringLiteral("tmp/ombrix-captures-%1").arg(::getuid())))
        .entryList({"ombrix_gdi_*.png"}, QDir::Files, QDir::Name);
}

QImage TestCaptureE2e::grabRoot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

void TestCaptureE2e::expectOverlayOver(const QString &id, const QString &before)
{
    // A frameless window at exactly the display's rectangle.
    QTRY_COMPARE_WITH_TIMEOUT(geometry(id).client, m_screen, 10000);
    const WindowGeometry g = geometry(id);
    QVERIFY2(g.frame.isEmpty() || g.frame == (QList<int>{0, 0, 0, 0}), qPrintable(QString::number(g.frame.size())));
    const QString state = run("xprop", {"-id", id, "_NET_WM_STATE"});
    QVERIFY2(state.contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(state));
    QVERIFY2(state.contains("_NET_WM_STATE_ABOVE"), qPrintable(state));

    // A new private capture file of the display.
    QStringList files;
    QTRY_VERIFY_WITH_TIMEOUT((files = captureFiles()).size() > 0 && files.last() != before, 5000);
    QVERIFY(QRegularExpression("^ombrix_gdi_\\d{13}\\.png$").match(files.last()).hasMatch());
    const QString path = m_dir.filePath(QStringLiteral("tmp/ombrix-captures-%1/").arg(::getuid()) + files.last());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(int(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st)), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    const QImage captured(path);
    QCOMPARE(captured.size(), m_screen.size());
    // The other application was on screen when the key came.
    const QPoint probe = m_focus.geometry().center();
    QCOMPARE(QColor(captured.pixel(probe)).rgb() & 0xFFFFFF, 0xFF00FFu);

    // The overlay shows that picture where it was (possibly dimmed), over
    // the other application's window.
    QTest::qWait(300);
    const QImage screen = grabRoot();
    const QColor shown(screen.pixel(probe));
    QVERIFY2(shown.red() > 40 && qAbs(shown.red() - shown.blue()) < 12 && shown.green() < shown.red() / 3,
             qPrintable(shown.name()));
}

void TestCaptureE2e::expectRestored(const QString &id)
{
    // 900 x 580 at (80, 80): the window's outer rectangle (frame included),
    // as on Windows, or its client area.
    auto outer = [&](const WindowGeometry &g) {
        return g.frame.size() == 4 ? g.client.adjusted(-g.frame[0], -g.frame[2], g.frame[1], g.frame[3]) : g.client;
    };
    const QRect wanted(80, 80, 900, 580);
    QElapsedTimer waited;
    waited.start();
    while (!(outer(geometry(id)) == wanted || geometry(id).client == wanted) && waited.elapsed() < 10000)
        QTest::qWait(100);
    const WindowGeometry g = geometry(id);
    const QRect o = outer(g);
    QVERIFY2(o == wanted || g.client == wanted,
             qPrintable(QStringLiteral("client %1,%2 %3x%4, outer %5,%6 %7x%8")
                            .arg(g.client.x()).arg(g.client.y()).arg(g.client.width()).arg(g.client.height())
                            .arg(o.x()).arg(o.y()).arg(o.width()).arg(o.height())));
    QVERIFY2(g.frame.size() == 4 && g.frame[2] > 0, "the frame is back");
    const QString state = run("xprop", {"-id", id, "_NET_WM_STATE"});
    QVERIFY2(!state.contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(state));
}

void TestCaptureE2e::hotkeyCapturesAndEscapeRestores()
{
    m_focus.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&m_focus));
    const QStringList before = captureFiles();
    QVERIFY(xdotool({"key", "F1"}));
    expectOverlayOver(m_window, before.isEmpty() ? QString() : before.last());

    // Escape leaves: the overlay took the focus from the other application
    // by itself, nothing activates it here.
    QVERIFY(xdotool({"key", "Escape"}));
    expectRestored(m_window);
}

void TestCaptureE2e::escapeRightAfterTheOverlayMaps()
{
    m_focus.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&m_focus));
    // The user was typing in the other application: its user time is newer
    // than any event the toolbox saw (the focus change was earlier).
    QTest::qWait(300);
    QVERIFY(xdotool({"key", "x"}));
    QTest::qWait(200);
    QVERIFY(xdotool({"key", "F1"}));
    QTRY_COMPARE_WITH_TIMEOUT(geometry(m_window).client, m_screen, 10000);
    // What a focus-guarding window manager compares: the overlay's user time
    // must not be older than the other application's last user action.
    const qint64 other = userTime(QString::number(m_focus.winId()));
    QVERIFY(other > 0);
    QTRY_VERIFY2_WITH_TIMEOUT(userTime(m_window) >= other,
                              qPrintable(QStringLiteral("overlay %1, other application %2")
                                             .arg(userTime(m_window))
                                             .arg(other)),
                              2000);
    QVERIFY(xdotool({"key", "Escape"}));
    expectRestored(m_window);
}

qint64 TestCaptureE2e::userTime(const QString &id)
{
    // Qt keeps the time on a separate _NET_WM_USER_TIME_WINDOW.
    QString holder = id;
    const auto w = QRegularExpression("window id # (0x[0-9a-fA-F]+)")
                       .match(run("xprop", {"-id", id, "_NET_WM_USER_TIME_WINDOW"}));
    if (w.hasMatch())
        holder = w.captured(1);
    const auto t = QRegularExpression("= (\\d+)").match(run("xprop", {"-id", holder, "_NET_WM_USER_TIME"}));
    return t.hasMatch() ? t.captured(1).toLongLong() : -1;
}

void TestCaptureE2e::chosenHotkeyReplacesF1()
{
    // The gear at the foot of the rail: canvas (8, 830), 56 x 56, scaled.
    const WindowGeometry g = geometry(m_window);
    const double scale = qMin(g.client.width() / 1400.0, g.client.height() / 900.0);
    const QPoint gear = g.client.topLeft() + QPoint(qRound(36 * scale), qRound(858 * scale));
    xdotool({"windowactivate", "--sync", m_window});
    QVERIFY(xdotool({"mousemove", "--sync", QString::number(gear.x()), QString::number(gear.y()), "click", "1"}));

    // The dark navy menu: find it on screen, then its drop-down below the title.
    // The popup is not scaled with the canvas: padding 18, the title, spacing 10,
    // then the 48-high box.
    QRect menu;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        const QImage screen = grabRoot();
        QRect r;
        for (int y = 0; y < screen.height(); y += 2)
            for (int x = 0; x < screen.width(); x += 2)
                if ((screen.pixel(x, y) & 0xFFFFFF) == 0x1B2A4E)
                    r |= QRect(x, y, 1, 1);
        menu = r;
        return r.width() > 100 && r.height() > 80;
    }()),
                             5000);
    // Right of the rail and above the gear.
    QVERIFY2(menu.left() > gear.x() && menu.top() < gear.y() - qRound(28 * scale),
             qPrintable(QStringLiteral("%1,%2").arg(menu.left()).arg(menu.top())));
    const QPoint combo(menu.center().x(), menu.top() + 70);
    QVERIFY(xdotool({"mousemove", "--sync", QString::number(combo.x()), QString::number(combo.y()), "click", "1"}));
    QTest::qWait(500);
    // The list opens with "F1", the last entry, current: up to the first one.
    QVERIFY(xdotool({"key", "Up", "Up", "Return"}));

    const QString settings = m_dir.filePath("data/Ombrix/Ombrix Toolbox/ombrix_hotkey.txt");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settings), 5000);
    QFile f(settings);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("Ctrl+Alt+A"));

    // F1 does nothing any more.
    m_focus.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&m_focus));
    const QStringList before = captureFiles();
    const QRect unchanged = geometry(m_window).client;
    QVERIFY(xdotool({"key", "F1"}));
    QTest::qWait(1500);
    QCOMPARE(captureFiles(), before);
    QCOMPARE(geometry(m_window).client, unchanged);

    QVERIFY(xdotool({"key", "ctrl+alt+a"}));
    expectOverlayOver(m_window, before.isEmpty() ? QString() : before.last());
    QVERIFY(xdotool({"key", "Escape"}));
    expectRestored(m_window);
}

QTEST_MAIN(TestCaptureE2e)
#include "tst_capture_e2e.moc"
