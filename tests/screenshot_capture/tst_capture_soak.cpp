// A short day at the desk with the real program under X: 50 capture cycles,
// half copied (F1, a drag, Enter) and half cancelled (F1, Escape). What the
// process holds open and what it leaves in its temporary folder must come back
// to the same count after each run of cycles: a program kept open all week
// cannot gain a file descriptor or a file per capture. Memory and speed are
// measured by bench/soak, not here.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "support/toolbox_env.h"

namespace {

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool xdotool(const QStringList &args) { return QProcess::execute("xdotool", args) == 0; }

// The application that had the focus when the key came.
class FocusWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(255, 0, 255)); }
};

const QString kCopiedLine = QString::fromUtf8("操作：已复制选区图片到系统剪贴板");

} // namespace

class TestCaptureSoak : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void countsComeBack_data();
    void countsComeBack();

private:
    QRect clientOf(const QString &id);
    void cycle(bool copy);
    int openFds() const;
    QStringList tempFiles() const;
    int copiedLines();

    QTemporaryDir m_dir;
    QProcess m_app;
    QString m_window;
    QRect m_screen;
    FocusWindow m_focus;
    QByteArray m_output;
};

void TestCaptureSoak::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("needs an X display");
    if (run("sh", {"-c", "command -v xdotool"}).isEmpty())
        QSKIP("needs xdotool");
    if (run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("not found"))
        QSKIP("needs a window manager");
    m_screen = QGuiApplication::primaryScreen()->geometry();

    m_app.setProcessEnvironment(ombrix::test::toolboxEnvironment(m_dir.path()));
    m_app.setProcessChannelMode(QProcess::SeparateChannels);
    m_app.start(QStringLiteral(OMBRIX_TOOLBOX_EXE), {});
    QVERIFY(m_app.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (m_window.isEmpty()) {
        for (const QString &id : run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(m_app.processId())})
                                     .split('\n', Qt::SkipEmptyParts))
            if (clientOf(id).width() >= 600)
                m_window = id;
        if (m_app.state() == QProcess::NotRunning)
            QFAIL("the program ended during start-up");
        if (waited.elapsed() > 60000)
            QFAIL("no main window within 60 s");
        QTest::qWait(200);
    }
    QTRY_COMPARE_WITH_TIMEOUT(clientOf(m_window).size(), QSize(900, 580), 20000);

    m_focus.setTitle("Other application");
    m_focus.setGeometry(QRect(m_screen.right() - 420, m_screen.bottom() - 320, 300, 200));
    m_focus.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_focus));

    // What the first captures set up once (the clipboard's selection owner,
    // the shared-memory copy, the capture folder) is not counted.
    cycle(true);
    cycle(false);
}

void TestCaptureSoak::cleanupTestCase()
{
    if (m_app.state() != QProcess::NotRunning) {
        m_app.terminate();
        if (!m_app.waitForFinished(10000))
            m_app.kill();
    }
}

QRect TestCaptureSoak::clientOf(const QString &id)
{
    const QString info = run("xwininfo", {"-id", id});
    auto number = [&](const char *label) {
        const auto m = QRegularExpression(QString(label) + ":\\s+(-?\\d+)").match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -99999;
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
}

int TestCaptureSoak::openFds() const
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(m_app.processId()))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

QStringList TestCaptureSoak::tempFiles() const
{
    QStringList files;
    QDirIterator it(m_dir.filePath("tmp"), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

int TestCaptureSoak::copiedLines()
{
    m_output += m_app.readAllStandardOutput();
    return int(QString::fromUtf8(m_output).count(kCopiedLine));
}

// One capture from another application's focus, ended by a copy or by Escape.
// Every wait is for a state, with room for a loaded machine.
void TestCaptureSoak::cycle(bool copy)
{
    m_focus.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&m_focus, 20000));
    const int copiedBefore = copiedLines();
    QVERIFY(xdotool({"key", "F1"}));
    QTRY_COMPARE_WITH_TIMEOUT(clientOf(m_window), m_screen, 30000);
    // The keys go where the X server sends them: wait until that is the overlay.
    QTRY_COMPARE_WITH_TIMEOUT(run("xdotool", {"getwindowfocus"}), m_window, 30000);
    // A person's pace, not a measure: the overlay has drawn its first frame.
    QTest::qWait(300);
    if (copy) {
        const QPoint a = m_screen.topLeft() + QPoint(300, 300), b = m_screen.topLeft() + QPoint(700, 600);
        QVERIFY(xdotool({"mousemove", "--sync", QString::number(a.x()), QString::number(a.y()), "mousedown", "1"}));
        QVERIFY(xdotool({"mousemove", QString::number(a.x() + 60), QString::number(a.y() + 50)}));
        QVERIFY(xdotool({"mousemove", QString::number(b.x()), QString::number(b.y())}));
        QVERIFY(xdotool({"mouseup", "1"}));
        QTest::qWait(100);
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(copiedLines(), copiedBefore + 1, 30000);
    } else {
        QVERIFY(xdotool({"key", "Escape"}));
    }
    QTRY_COMPARE_WITH_TIMEOUT(clientOf(m_window).size(), QSize(900, 580), 30000);
}

void TestCaptureSoak::countsComeBack_data()
{
    QTest::addColumn<int>("copied");
    QTest::addColumn<int>("cancelled");
    QTest::newRow("copied") << 25 << 0;
    QTest::newRow("cancelled") << 0 << 25;
}

void TestCaptureSoak::countsComeBack()
{
    QFETCH(int, copied);
    QFETCH(int, cancelled);
    const int fds = openFds();
    const QStringList files = tempFiles();
    QVERIFY(fds > 0);
    for (int i = 0; i < copied; ++i) {
        cycle(true);
        if (QTest::currentTestFailed())
            return;
    }
    for (int i = 0; i < cancelled; ++i) {
        cycle(false);
        if (QTest::currentTestFailed())
            return;
    }
    // A capture file's write may still be finishing after the window is back,
    // and an idle pool thread (with its wake-up descriptor) ends after 30 s.
    QTRY_VERIFY2_WITH_TIMEOUT(openFds() <= fds,
                              qPrintable(QStringLiteral("%1 open descriptors, %2 before").arg(openFds()).arg(fds)),
                              60000);
    QTRY_VERIFY2_WITH_TIMEOUT(tempFiles().size() <= files.size(),
                              qPrintable(QStringLiteral("%1 temporary files, %2 before: %3")
                                             .arg(tempFiles().size())
                                             .arg(files.size())
                                             .arg(tempFiles().join(' '))),
                              20000);
}

QTEST_MAIN(TestCaptureSoak)
#include "tst_capture_soak.moc"
