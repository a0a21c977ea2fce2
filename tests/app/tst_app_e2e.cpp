// Starts the real executable under the test display (with a window manager)
// and checks the main window from outside, as a user's desktop sees it.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Gives back standard output alone. The exit code is ignored, and a tool that is missing or prints
// nothing yields an empty string, so callers judge by the text.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// Reads a window's place and size from xwininfo's text. A label that is not found gives -1, which
// no size check below accepts.
Geometry geometryOf(const QString &window)
{
    const QString out = run("xwininfo", {"-id", window});
    auto grab = [&](const char *label) {
        // The match is case sensitive, so "Width" does not hit the "Border width" line. The sign
        // is captured too, as a window may lie left of or above the display's origin.
        const auto m = QRegularExpression(QString("%1:\\s+(-?\\d+)").arg(label)).match(out);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    return {grab("Absolute upper-left X"), grab("Absolute upper-left Y"), grab("Width"), grab("Height")};
}

} // namespace

// Every copy started here shares the same two temporary folders, so the copies can find each
// other's lock while staying apart from a real installation.
class TstAppE2e : public QObject {
    Q_OBJECT
    QTemporaryDir runtimeDir;
    QTemporaryDir dataDir;

    QProcessEnvironment env() const
    {
        auto e = QProcessEnvironment::systemEnvironment();
        // Own lock and settings folders, so a copy on the developer's desktop does not interfere.
        e.insert("XDG_RUNTIME_DIR", runtimeDir.path());
        e.insert("XDG_DATA_HOME", dataDir.path());
        e.insert("XDG_CONFIG_HOME", dataDir.path());
        return e;
    }

    // Returns without waiting for the program to come up. The caller owns the process, and
    // destroying a QProcess that still runs kills it.
    std::unique_ptr<QProcess> start()
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env());
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(OMBRIX_EXECUTABLE, {});
        return p;
    }

    // Polls up to 150 times with 100 ms between tries, so at least 15 seconds pass before it gives
    // up with an empty string. The process must already be started, as its id is read once at the
    // top.
    QString waitForWindow(QProcess &owner)
    {
        const QString pid = QString::number(owner.processId());
        for (int i = 0; i < 150; ++i) {
            // Without --all, xdotool accepts a window that meets any one of the conditions, such
            // as a window of another process with this title.
            const QString ids = run("xdotool", {"search", "--all", "--onlyvisible", "--pid", pid, "--name",
                                                "^Ombrix Toolbox$"}).trimmed();
            if (!ids.isEmpty())
                return ids.split('\n').first();
            QTest::qWait(100);
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs a display with a window manager");
        // Owner access alone, mode 0700, is what the XDG rules ask of a runtime folder.
        QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void mainWindowAndSingleInstance()
    {
        auto first = start();
        const QString window = waitForWindow(*first);
        QVERIFY2(!window.isEmpty(), "no window titled Ombrix Toolbox appeared");
        // A window can be found before the window manager has finished placing it.
        QTest::qWait(300);

        Geometry g = geometryOf(window);
        QCOMPARE(g.width, 900);
        QCOMPARE(g.height, 580);
        // Centred on the display (the frame may shift it by its own size).
        const QString screen = run("xdotool", {"getdisplaygeometry"}).trimmed();
        const QStringList wh = screen.split(' ');
        const int sw = wh.value(0).toInt(), sh = wh.value(1).toInt();
        // Compares the middle of the window with the middle of the display. At 1920 by 1080 a
        // centred window has x = 510 and y = 250: 510 + 450 - 960 = 0 and 250 + 290 - 540 = 0.
        QVERIFY2(qAbs(g.x + g.width / 2 - sw / 2) <= 30, qPrintable(QString::number(g.x)));
        QVERIFY2(qAbs(g.y + g.height / 2 - sh / 2) <= 40, qPrintable(QString::number(g.y)));

        const QString hints = run("xprop", {"-id", window, "WM_NORMAL_HINTS"});
        QVERIFY2(hints.contains("minimum size: 700 by 450"), qPrintable(hints));
        // The two limits are the start size and the minimum size in lowest terms: 900/580 = 45/29,
        // about 1.552, and 700/450 = 14/9, about 1.556. Changing either size changes these texts.
        QVERIFY2(hints.contains("minimum aspect ratio: 45/29"), qPrintable(hints));
        QVERIFY2(hints.contains("maximum aspect ratio: 14/9"), qPrintable(hints));

        // The window manager keeps the minimum and the ratio while resizing.
        run("xdotool", {"windowsize", window, "300", "200"});
        QTest::qWait(400);
        g = geometryOf(window);
        QVERIFY2(g.width >= 700 && g.height >= 450, qPrintable(QString("%1x%2").arg(g.width).arg(g.height)));
        // A square breaks the ratio but not the minimum, so this step tests the ratio alone.
        run("xdotool", {"windowsize", window, "1200", "1200"});
        QTest::qWait(400);
        g = geometryOf(window);
        // The cast avoids integer division. The tolerance of 0.01 also admits the start ratio, as
        // 900/580 is about 0.004 below 14/9.
        QVERIFY2(qAbs(double(g.width) / g.height - 14.0 / 9.0) < 0.01,
                 qPrintable(QString("%1x%2").arg(g.width).arg(g.height)));

        // A second copy ends at once, quietly, with exit code 0.
        auto second = start();
        QVERIFY(second->waitForFinished(8000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        const QString said = QString::fromUtf8(second->readAllStandardOutput());
        QVERIFY2(said.startsWith(QString::fromUtf8("已有 Ombrix Toolbox 正在运行: ")), qPrintable(said));
        QCOMPARE(first->state(), QProcess::Running);
        // No process id this time, so a window opened by the second copy would be counted as well.
        const QString visible = run("xdotool", {"search", "--onlyvisible", "--name", "^Ombrix Toolbox$"}).trimmed();
        QCOMPARE(visible.split('\n').size(), 1);

        // A copy that died without cleaning up does not block the next start.
        ::kill(pid_t(first->processId()), SIGKILL);
        // Waits until the process is really gone; otherwise the third copy could still meet a live
        // one and end like the second.
        first->waitForFinished(5000);
        auto third = start();
        QVERIFY2(!waitForWindow(*third).isEmpty(), "restart after a crash showed no window");
        third->terminate();
        third->waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TstAppE2e)
#include "tst_app_e2e.moc"
