// The real program under X with a window manager, driven like a user: F1 over
// a window of known colours, a selection and a rectangle drawn with the mouse,
// Enter to copy (the PNG read back from the clipboard with xclip), then a
// second capture saved through the save button and its dialog.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "support/toolbox_env.h"

namespace {

constexpr QRgb kPaper = qRgb(30, 144, 255);
constexpr QRgb kAnnotationRed = qRgb(0xF4, 0x43, 0x36);

// Returns raw bytes because one caller reads a PNG. A program that cannot run gives an empty
// result, which the callers notice through their own checks.
QByteArray runBytes(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

QString run(const QString &program, const QStringList &args)
{
    return QString::fromUtf8(runBytes(program, args)).trimmed();
}

void xdotool(const QStringList &args) { QProcess::execute("xdotool", args); }

class PaperWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(kPaper)); }
};

// Reads the position and size of the window's client area in root coordinates. A label that is not
// found gives -1, so a vanished window or a failed xwininfo cannot equal an expected geometry, and
// the polling loops simply go on.
QRect clientGeometry(const QString &id)
{
    const QString out = run("xwininfo", {"-id", id});
    auto grab = [&](const char *label) {
        const auto m = QRegularExpression(QString("%1:\\s+(-?\\d+)").arg(label)).match(out);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    return QRect(grab("Absolute upper-left X"), grab("Absolute upper-left Y"), grab("Width"), grab("Height"));
}

// Compares channel by channel and ignores alpha; the tolerance allows for small differences in
// rendering.
bool near(QRgb a, QRgb b, int tolerance = 6)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

class TstOverlayE2e : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed before it: the directory the program works in outlasts
    // the process object.
    QProcess m_app;
    QString m_window;
    PaperWindow m_paper;
    QRect m_screen;

    // Picks the first visible window of the process that is at least 600 wide, which passes over
    // smaller windows it may have. The result is empty until such a window exists, so
    // initTestCase() can poll it.
    QString mainWindow()
    {
        const QStringList ids = run("xdotool", {"search", "--onlyvisible", "--pid",
                                                QString::number(m_app.processId())})
                                    .split('\n', Qt::SkipEmptyParts);
        for (const QString &id : ids)
            if (clientGeometry(id).width() >= 600)
                return id;
        return {};
    }

    // F1 with the paper window focused, then wait for the overlay to cover the display.
    void capture()
    {
        m_paper.raise();
        m_paper.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&m_paper));
        QTest::qWait(200);
        xdotool({"key", "F1"});
        QElapsedTimer t;
        t.start();
        // The overlay appears in the main window itself, which grows to the size of the display.
        // That is why the same window id is watched here and again in expectRestored().
        while (clientGeometry(m_window).size() != m_screen.size() && t.elapsed() < 10000)
            QTest::qWait(100);
        QCOMPARE(clientGeometry(m_window).size(), m_screen.size());
        QTest::qWait(600); // first frame, focus
    }

    void drag(QPoint from, QPoint to)
    {
        xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
        QTest::qWait(80);
        xdotool({"mousedown", "1"});
        const QPoint mid = (from + to) / 2;
        // The pointer moves in several steps with pauses between them, so the program sees a
        // press, separate moves and a release as from a hand, not one jump.
        for (QPoint p : {from + QPoint(4, 4), mid, to}) {
            xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
            QTest::qWait(60);
        }
        xdotool({"mouseup", "1"});
        QTest::qWait(200);
    }

    void clickAt(QPoint p)
    {
        xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
        QTest::qWait(80);
        xdotool({"click", "1"});
        QTest::qWait(300);
    }

    // Leaving the overlay must give the main window back its former place and size. The tests also
    // use this as the sign that the copy or save has ended the overlay.
    void expectRestored()
    {
        QElapsedTimer t;
        t.start();
        while (clientGeometry(m_window) != QRect(80, 80, 900, 580) && t.elapsed() < 10000)
            QTest::qWait(100);
        QCOMPARE(clientGeometry(m_window), QRect(80, 80, 900, 580));
    }

    // The toolbar sits 8 below the selection, right-aligned with it; its row of
    // square 32-wide buttons (6 apart, two 1-wide separators) is centred in 330.
    static QPoint toolbarButton(const QRect &selection, int slot)
    {
        // QRect::right() and bottom() name the last pixel, hence the + 1. The row is 236 wide: six
        // buttons of 32, two separators of 1 and seven gaps of 6. For a selection from x 100, 300
        // wide, the toolbar starts at 70 and the row at 117; slot 2 starts at 193 and its middle
        // is 209.
        const int left = selection.right() + 1 - 330, top = selection.bottom() + 1 + 8;
        const int rowLeft = left + (330 - 236) / 2;
        int x = rowLeft;
        // Separators take up a slot as well: 4 and 6 are not buttons, so the last button is slot
        // 7.
        const int widths[] = {32, 32, 32, 32, 1, 32, 1, 32};
        for (int i = 0; i < slot; ++i)
            x += widths[i] + 6;
        return QPoint(x + widths[slot] / 2, top + 20);
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("needs an X display");
        if (run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("not found"))
            QSKIP("needs a window manager");
        m_screen = QGuiApplication::primaryScreen()->geometry();
        QDir().mkpath(m_dir.filePath("cwd"));
        m_app.setProcessEnvironment(ombrix::test::toolboxEnvironment(m_dir.path()));
        m_app.setWorkingDirectory(m_dir.filePath("cwd"));
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(QStringLiteral(OMBRIX_TOOLBOX_EXE), {});
        QVERIFY(m_app.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        while ((m_window = mainWindow()).isEmpty() && t.elapsed() < 30000)
            QTest::qWait(200);
        QVERIFY2(!m_window.isEmpty(), "no main window");

        m_paper.setTitle("Paper");
        // Clear of where the main window is restored to (80, 80, 900 x 580), so
        // it stays uncovered whatever the window manager stacks on top.
        m_paper.setGeometry(QRect(m_screen.right() - 560, m_screen.bottom() - 480, 500, 400));
        m_paper.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_paper));
    }

    void cleanupTestCase()
    {
        if (m_app.state() != QProcess::NotRunning) {
            // Asks the program to quit first and kills it after five seconds, so a hanging program
            // does not outlive the test run.
            m_app.terminate();
            if (!m_app.waitForFinished(5000))
                m_app.kill();
        }
    }

    void rectangleCopiedToClipboard()
    {
        capture();
        const QRect paper = clientGeometry(m_paper.winId() ? QString::number(m_paper.winId()) : QString());
        QVERIFY(paper.width() > 300);
        // A 300 x 200 selection inside the paper window.
        const QPoint a = paper.topLeft() + QPoint(50, 40);
        const QRect selection(a, QSize(300, 200));
        // The drag ends at the corner plus the full size. QRect::bottomRight() would be (299, 199)
        // from the corner, one pixel short of the 300 x 200 picture expected below.
        drag(selection.topLeft(), selection.topLeft() + QPoint(300, 200));
        clickAt(toolbarButton(selection, 2)); // rectangle tool
        const QRect box(selection.topLeft() + QPoint(60, 50), QSize(120, 80));
        drag(box.topLeft(), box.topLeft() + QPoint(120, 80));
        xdotool({"key", "Return"});
        expectRestored();

        // The program, as owner of the clipboard, is asked for the PNG form, so this reads what
        // another application would get on paste.
        const QByteArray png = runBytes("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
        QImage image;
        QVERIFY2(image.loadFromData(png, "PNG"), "the clipboard holds no PNG");
        QCOMPARE(image.size(), QSize(300, 200));
        // Paper away from the rectangle, red on its edges.
        QVERIFY(near(image.pixel(10, 10), kPaper));
        // The middle of the box must still be paper, since the tool draws an outline and no
        // filling. In the picture the box runs from (60, 50) to (180, 130), so the points below
        // lie on its top, left and right edges.
        QVERIFY(near(image.pixel(120, 90), kPaper));
        QVERIFY2(near(image.pixel(120, 50), kAnnotationRed, 12), qPrintable(QColor(image.pixel(120, 50)).name()));
        QVERIFY2(near(image.pixel(60, 90), kAnnotationRed, 12), qPrintable(QColor(image.pixel(60, 90)).name()));
        QVERIFY2(near(image.pixel(180, 90), kAnnotationRed, 12), qPrintable(QColor(image.pixel(180, 90)).name()));
    }

    // The save button opens the save dialog above the overlay, which stays as
    // it was around it; Enter saves under the suggested name in Pictures.
    void selectionSavedThroughTheDialog()
    {
        QDir().mkpath(m_dir.filePath("home/Pictures"));
        capture();
        const QRect paper = clientGeometry(QString::number(m_paper.winId()));
        const QRect selection(paper.topLeft() + QPoint(40, 30), QSize(200, 150));
        drag(selection.topLeft(), selection.topLeft() + QPoint(200, 150));
        const QString shots = qEnvironmentVariable("OMBRIX_E2E_SHOT", m_dir.filePath("shot"));
        QProcess::execute("import", {"-window", "root", shots + ".before.png"});
        const QImage before(shots + ".before.png");
        clickAt(toolbarButton(selection, 7)); // save
        QString dialog;
        QElapsedTimer t;
        t.start();
        while (dialog.isEmpty() && t.elapsed() < 10000) {
            dialog = run("xdotool", {"search", "--onlyvisible", "--name", "^Save screenshot$"}).section('\n', 0, 0);
            QTest::qWait(100);
        }
        QVERIFY2(!dialog.isEmpty(), "no window titled \"Save screenshot\"");
        QTest::qWait(800); // drawn
        QProcess::execute("import", {"-window", "root", shots + ".during.png"});
        const QImage during(shots + ".during.png");
        QVERIFY(!before.isNull() && !during.isNull());
        const QRect box = clientGeometry(dialog);
        QVERIFY2(box.width() > 200 && box.height() > 150, qPrintable(QString("dialog %1x%2").arg(box.width()).arg(box.height())));
        // The dialog is on top: its middle is not the overlay's picture.
        QVERIFY(during.pixel(box.center()) != before.pixel(box.center()));
        // Around it, the overlay as it was: the clear selection, the dimmed rest.
        int same = 0, sampled = 0;
        for (int y = 4; y < during.height(); y += 37)
            for (int x = 4; x < during.width(); x += 41) {
                if (box.adjusted(-24, -48, 24, 24).contains(x, y))
                    continue; // the dialog, its frame and shadow
                ++sampled;
                same += near(during.pixel(x, y), before.pixel(x, y), 2);
            }
        QVERIFY2(same >= sampled * 98 / 100, qPrintable(QString("%1 of %2 points kept").arg(same).arg(sampled)));
        QVERIFY(near(during.pixel(selection.center()), kPaper));

        xdotool({"key", "Return"}); // the name box has the focus and the suggested name
        expectRestored();

        QStringList saved;
        t.restart();
        while (saved.isEmpty() && t.elapsed() < 5000) {
            QDirIterator it(m_dir.path(), {"ombrix_capture_*.png"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                saved << it.next();
            QTest::qWait(100);
        }
        QCOMPARE(saved.size(), 1);
        QCOMPARE(QFileInfo(saved.first()).absolutePath(), QFileInfo(m_dir.filePath("home/Pictures")).absoluteFilePath());
        QVERIFY(QRegularExpression("^ombrix_capture_\\d{13}\\.png$").match(QFileInfo(saved.first()).fileName()).hasMatch());
        QImage image(saved.first());
        QCOMPARE(image.size(), QSize(200, 150));
        QVERIFY2(near(image.pixel(100, 75), kPaper), qPrintable(QColor(image.pixel(100, 75)).name()));
    }
};

QTEST_MAIN(TstOverlayE2e)
#include "tst_overlay_e2e.moc"
