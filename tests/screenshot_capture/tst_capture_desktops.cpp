// The real program on desktops unlike the shared test display, each an X
// server of the test's own with openbox: Qt scaling 1, 1.5 and 2, two RandR
// monitors of different sizes, a 16-bit screen. Each run shows a pattern of
// single-pixel detail (another application), presses F1 with the pointer on
// one monitor, drags a selection in native pixels, presses Enter without any
// forced activation, and compares the clipboard's PNG with the pattern.
#include "support/private_x_server.h"
#include "support/toolbox_env.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QtTest>

using ombrix::test::Monitor;
using ombrix::test::PrivateXServer;

namespace {

// Eight colours of full or no intensity (exact at any depth), changing every
// pixel along x ^ y so that a picture copied at a lower resolution and
// enlarged cannot match.
QRgb patternAt(int x, int y)
{
    const int i = ((x / 3) + 2 * (y / 2) + 3 * ((x ^ y) & 1)) % 8;
    return qRgb(i & 1 ? 255 : 0, i & 2 ? 255 : 0, i & 4 ? 255 : 0);
}

// The other application: a frameless window painting the pattern by its
// root coordinates, started as a child process on the private server.
class PatternWindow : public QRasterWindow {
public:
    explicit PatternWindow(const QRect &rect) : m_rect(rect)
    {
        m_image = QImage(rect.size(), QImage::Format_RGB32);
        for (int y = 0; y < rect.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(m_image.scanLine(y));
            for (int x = 0; x < rect.width(); ++x)
                row[x] = patternAt(rect.x() + x, rect.y() + y);
        }
        setFlags(Qt::Window | Qt::FramelessWindowHint);
        setTitle(QStringLiteral("Pattern %1").arg(rect.x()));
        setGeometry(rect);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, m_image); }

private:
    QRect m_rect;
    QImage m_image;
};

int runPatternWindow(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QGuiApplication app(argc, argv);
    PatternWindow w(QRect(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5])));
    w.show();
    w.raise();
    w.requestActivate();
    return app.exec();
}

} // namespace

Q_DECLARE_METATYPE(QList<ombrix::test::Monitor>)

class TestCaptureDesktops : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void captureAtNativeResolution_data();
    void captureAtNativeResolution();
};

void TestCaptureDesktops::initTestCase()
{
    for (const char *tool : {"Xvfb", "openbox", "xdotool", "xrandr", "xclip", "xwininfo", "xdpyinfo"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1").arg(tool)));
}

void TestCaptureDesktops::captureAtNativeResolution_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QList<Monitor>>("monitors");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<int>("target");       // the monitor under the pointer
    // Native pixels inside that monitor, clear of where the toolbar goes.
    QTest::addColumn<QRect>("selection");

    const QList<Monitor> two = {{"LEFT", QRect(0, 0, 1280, 1024)}, {"RIGHT", QRect(1280, 0, 1920, 1080)}};
    // Corners on multiples of 6 native pixels: whole units at every scale.
    QTest::newRow("scale 1") << "1920x1080x24" << QList<Monitor>{} << "1" << 0 << QRect(1200, 600, 306, 180);
    QTest::newRow("scale 1.5") << "1920x1080x24" << QList<Monitor>{} << "1.5" << 0 << QRect(1200, 600, 306, 180);
    QTest::newRow("scale 2") << "1920x1080x24" << QList<Monitor>{} << "2" << 0 << QRect(1200, 600, 306, 180);
    QTest::newRow("two monitors, scale 1, second") << "3200x1080x24" << two << "1" << 1 << QRect(1200, 600, 306, 180);
    QTest::newRow("two monitors, scale 1.5, second") << "3200x1080x24" << two << "1.5" << 1
                                                     << QRect(1200, 600, 306, 180);
    QTest::newRow("two monitors, scale 2, second") << "3200x1080x24" << two << "2" << 1 << QRect(1200, 600, 306, 180);
    QTest::newRow("two monitors, scale 2, first") << "3200x1080x24" << two << "2" << 0 << QRect(600, 300, 300, 180);
    QTest::newRow("16-bit screen") << "1280x1024x16" << QList<Monitor>{} << "1" << 0 << QRect(900, 700, 300, 204);
}

void TestCaptureDesktops::captureAtNativeResolution()
{
    QFETCH(QString, screen);
    QFETCH(QList<Monitor>, monitors);
    QFETCH(QString, scale);
    QFETCH(int, target);
    QFETCH(QRect, selection);

    PrivateXServer server;
    QVERIFY2(server.startServer(screen, monitors), "no private X server");
    const QStringList size = screen.split('x');
    if (monitors.isEmpty())
        monitors = {{"screen", QRect(0, 0, size[0].toInt(), size[1].toInt())}};
    const QRect monitor = monitors[target].pixels;

    // The program, on its own folders and with the scale under test.
    QTemporaryDir dir;
    QProcessEnvironment env = ombrix::test::toolboxEnvironment(dir.path());
    env.insert("QT_SCALE_FACTOR", scale);
    env.remove("QT_SCREEN_SCALE_FACTORS");
    QProcess *app = server.startProgram(QStringLiteral(OMBRIX_TOOLBOX_EXE), {}, env);
    QVERIFY(app->state() == QProcess::Running);
    QString window;
    QElapsedTimer t;
    t.start();
    while (window.isEmpty() && t.elapsed() < 30000) {
        for (const QString &id : server.run("xdotool", {"search", "--onlyvisible", "--pid",
                                                        QString::number(app->processId())})
                                     .split('\n', Qt::SkipEmptyParts))
            if (server.windowRect(id).width() >= 400)
                window = id;
        if (window.isEmpty())
            QTest::qWait(200);
    }
    QVERIFY2(!window.isEmpty(), "no main window");
    QTest::qWait(500);

    // The other application over every monitor, on top and focused.
    QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    plain.insert("QT_QPA_PLATFORM", "xcb");
    plain.remove("QT_SCALE_FACTOR");
    for (const Monitor &m : monitors) {
        const QRect r = m.pixels;
        server.startProgram(QCoreApplication::applicationFilePath(),
                     {"--pattern", QString::number(r.x()), QString::number(r.y()), QString::number(r.width()),
                      QString::number(r.height())},
                     plain);
        QString id;
        t.restart();
        while (t.elapsed() < 15000) {
            id = server.run("xdotool", {"search", "--onlyvisible", "--name", QStringLiteral("^Pattern %1$").arg(r.x())});
            if (!id.isEmpty() && server.windowRect(id.section('\n', 0, 0)) == r)
                break;
            QTest::qWait(100);
        }
        QCOMPARE(server.windowRect(id.section('\n', 0, 0)), r);
    }
    QTest::qWait(400);

    // F1 with the pointer on the target monitor: the overlay covers exactly it.
    server.run("xdotool", {"mousemove", QString::number(monitor.x() + 50), QString::number(monitor.y() + 50)});
    server.run("xdotool", {"key", "F1"});
    t.restart();
    while (server.windowRect(window) != monitor && t.elapsed() < 10000)
        QTest::qWait(100);
    QCOMPARE(server.windowRect(window), monitor);
    QTest::qWait(700); // first frame

    // A selection dragged in native pixels, then Enter straight away.
    const QPoint a = monitor.topLeft() + selection.topLeft();
    const QPoint b = a + QPoint(selection.width(), selection.height());
    auto move = [&](QPoint p) {
        server.run("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())});
        QTest::qWait(60);
    };
    move(a);
    server.run("xdotool", {"mousedown", "1"});
    move(a + QPoint(12, 12));
    move((a + b) / 2);
    move(b);
    server.run("xdotool", {"mouseup", "1"});
    QTest::qWait(300);

    // The overlay shows the native picture undimmed inside the selection.
    QImage shown;
    QVERIFY(shown.loadFromData(server.runBytes("import", {"-window", "root", "png:-"}), "PNG"));
    int wrongOnScreen = 0;
    for (int y = a.y() + 3; y < b.y() - 3; y += 5)
        for (int x = a.x() + 3; x < b.x() - 3; x += 3) {
            const QRgb got = shown.pixel(x, y), want = patternAt(x, y);
            wrongOnScreen += qAbs(qRed(got) - qRed(want)) > 16 || qAbs(qGreen(got) - qGreen(want)) > 16 ||
                             qAbs(qBlue(got) - qBlue(want)) > 16;
        }
    QVERIFY2(wrongOnScreen == 0, qPrintable(QStringLiteral("%1 pixels on screen differ").arg(wrongOnScreen)));

    server.run("xdotool", {"key", "Return"});
    t.restart();
    while (server.windowRect(window) == monitor && t.elapsed() < 10000)
        QTest::qWait(100);
    QVERIFY2(server.windowRect(window) != monitor, "the overlay did not close after Enter");

    QImage copied;
    t.restart();
    while (copied.isNull() && t.elapsed() < 5000) {
        copied.loadFromData(server.runBytes("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}), "PNG");
        if (copied.isNull())
            QTest::qWait(200);
    }
    QVERIFY2(!copied.isNull(), "the clipboard holds no PNG");
    QCOMPARE(copied.size(), selection.size());
    int wrong = 0;
    QPoint firstWrong(-1, -1);
    for (int y = 0; y < copied.height(); ++y)
        for (int x = 0; x < copied.width(); ++x)
            if ((copied.pixel(x, y) | 0xFF000000) != patternAt(a.x() + x, a.y() + y)) {
                if (!wrong++)
                    firstWrong = QPoint(x, y);
            }
    QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 pixels differ, first at %2,%3")
                                        .arg(wrong)
                                        .arg(firstWrong.x())
                                        .arg(firstWrong.y())));
    QCOMPARE(qAlpha(copied.pixel(0, 0)), 255);
}

int main(int argc, char **argv)
{
    if (argc >= 6 && qstrcmp(argv[1], "--pattern") == 0)
        return runPatternWindow(argc, argv);
    QCoreApplication app(argc, argv);
    TestCaptureDesktops test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_capture_desktops.moc"
