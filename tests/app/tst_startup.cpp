/*
 * Checks the startup code inside the test process, without a real window or a second copy of the
 * app. The startup steps are replaced by lambdas that note their name or throw, and window calls
 * go to a fake service that records them as text, so order and arguments can be compared. Messages
 * are read by pointing standard output at a temporary file, from the making of a StdoutCapture
 * until its text() is called. The lock tests use real files in a temporary folder.
 */
#include "app/single_instance.h"
#include "app/startup.h"
#include "platform/fake/fake_window_service.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

using ombrix::platform::FakeWindowService;

namespace {

// Collects what the code under test writes to standard output.
class StdoutCapture {
public:
    StdoutCapture()
    {
        // Text still in the buffer belongs to the real output; without the flush it would end up
        // in the capture.
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        m_file = std::tmpfile();
        // Swapping the descriptor itself catches printf as well as any Qt or direct writes to
        // standard output.
        dup2(fileno(m_file), STDOUT_FILENO);
    }
    // Ends the capture and returns what was written. Call it once per object: it puts standard
    // output back and closes both the saved descriptor and the file.
    QString text()
    {
        // Has to come before the dup2() below, while the descriptor still leads to the file, or
        // the last lines would go to the real output.
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        // The duplicated descriptor shares its position with m_file, which therefore stands at the
        // end of the written text.
        std::rewind(m_file);
        QByteArray all;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, m_file)) > 0)
            all.append(buf, qsizetype(n));
        std::fclose(m_file);
        return QString::fromUtf8(all);
    }

private:
    int m_saved;
    FILE *m_file;
};

} // namespace

class TstStartup : public QObject {
    Q_OBJECT
private slots:
    void sequenceOrder()
    {
        QStringList order;
        ombrix::app::StartupSteps s;
        s.ensureSingleInstance = [&] { order << "lock"; return true; };
        s.configureUpdateService = [&] { order << "feed"; };
        s.checkUpdate = [&] { order << "check"; };
        s.initWindowService = [&] { order << "window"; };
        s.applyTaskbarIcon = [&] { order << "icon"; };
        s.unregisterAllHotkeys = [&] { order << "hotkeys"; };
        s.waitUntilReadyToShow = [&] { order << "ready-wait"; };
        // The 7 is neither the success nor the failure code, so getting it back proves that the
        // interface's own result is passed through.
        s.runUserInterface = [&] { order << "ui"; return 7; };
        QCOMPARE(ombrix::app::runStartupSequence(s), 7);
        QCOMPARE(order, QStringList({"lock", "feed", "check", "window", "icon", "hotkeys", "ready-wait", "ui"}));

        // A second copy stops right after the lock, with exit code 0.
        order.clear();
        // The other steps keep their recording lambdas, so any step run after the refused lock
        // would show up in the list.
        s.ensureSingleInstance = [&] { order << "lock"; return false; };
        QCOMPARE(ombrix::app::runStartupSequence(s), 0);
        QCOMPARE(order, QStringList({"lock"}));
    }

    // The rows name steps whose exception must end the startup; "check", "icon" and "ready-wait"
    // are not among them.
    void unguardedStepEndsStartup_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("feed address") << "feed";
        QTest::newRow("window service") << "window";
        QTest::newRow("hotkeys") << "hotkeys";
    }
    void unguardedStepEndsStartup()
    {
        QFETCH(QString, failing);
        bool uiStarted = false;
        auto step = [&](const char *name) {
            // The name is captured by value, since the parameter is gone by the time the step
            // runs. Each step throws only if its name is the row's.
            return [&, name] {
                if (failing == QLatin1String(name))
                    throw std::runtime_error("boom");
            };
        };
        ombrix::app::StartupSteps s;
        s.ensureSingleInstance = [] { return true; };
        s.configureUpdateService = step("feed");
        s.checkUpdate = step("check");
        s.initWindowService = step("window");
        s.applyTaskbarIcon = step("icon");
        s.unregisterAllHotkeys = step("hotkeys");
        s.waitUntilReadyToShow = step("ready-wait");
        s.runUserInterface = [&] { uiStarted = true; return 0; };
        StdoutCapture out;
        // The exception must not leave the sequence: it becomes exit code 1, with its text on
        // standard output.
        QCOMPARE(ombrix::app::runStartupSequence(s), 1);
        QVERIFY(out.text().contains("boom"));
        QVERIFY(!uiStarted);
    }

    void iconChoice_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        const QString beside = "/opt/ombrix/app_icon.ico";
        // This path is relative, so it is looked up from the working folder and not from the
        // executable's.
        const QString dev = "windows/runner/resources/app_icon.ico";
        QTest::newRow("both: beside the executable wins") << QStringList{beside, dev} << beside;
        QTest::newRow("only the development tree") << QStringList{dev} << dev;
        QTest::newRow("only beside") << QStringList{beside} << beside;
        QTest::newRow("neither: host icon stays") << QStringList{} << QString();
    }
    void iconChoice()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        // The check for existence is passed in as a function, so the rows need no real files.
        const QString chosen = ombrix::app::chooseTaskbarIcon(
            "/opt/ombrix", [&](const QString &p) { return existing.contains(p); });
        QCOMPARE(chosen, expected);
    }

    void missingIconWritesNothing()
    {
        FakeWindowService w;
        QTemporaryDir cwd;
        const QString old = QDir::currentPath();
        // From an empty working folder the relative development path finds no icon, wherever the
        // test was started.
        QDir::setCurrent(cwd.path());
        StdoutCapture out;
        ombrix::app::applyWindowsTaskbarIcon(w);
        // Set back before the comparisons, which may return early, and before the temporary folder
        // is deleted.
        QDir::setCurrent(old);
        QCOMPARE(out.text(), QString());
        QVERIFY(w.calls.isEmpty());
    }

    void readyCallbackRestoresWindow()
    {
        FakeWindowService w;
        w.minimized = true;
        w.fullScreen = true;
        ombrix::app::onWindowReady(w);
        // The order matters as well as the set of calls: the window is restored before it is
        // shown, and focus comes last. The ratio is 14.0 / 9.0 printed in full double precision.
        QCOMPARE(w.calls,
                 QStringList({"setAspectRatio 1.5555555555555556", "setAlwaysOnTop false", "setFullScreen false",
                              "setTitleBarStyle normal buttons", "setHasShadow true", "setResizable true",
                              "setMaximizable true", "setMinimizable true", "setTitle Ombrix Toolbox", "restore",
                              "show", "focus"}));
    }

    void restoreStopsAtFirstFailure()
    {
        FakeWindowService w;
        // The fake fails at this call but still records it, so it must be the last entry, and the
        // later "show" must be missing.
        w.failOn = "setResizable";
        StdoutCapture out;
        ombrix::app::restoreMainWindowSafe(w);
        const QString text = out.text();
        QCOMPARE(w.calls.last(), QString("setResizable true"));
        QVERIFY(!w.calls.contains("show"));
        // The failure is reported as text and does not reach the caller, so the test goes on after
        // the call.
        QVERIFY2(text.startsWith(QString::fromUtf8("恢复主窗口失败: ")), qPrintable(text));
    }

    void lockIsExclusiveAndRefusesLinks()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ombrix_broker_toolbox.lock");
        QVERIFY(ombrix::app::ensureSingleInstance(path));
        // The lock file is never written.
        QCOMPARE(QFileInfo(path).size(), 0);
        // The mask keeps just the read and write bits for others; the result must be empty, so
        // other users cannot open the file.
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::Permissions());

        // A link planted where the lock file goes is not followed.
        const QString target = dir.filePath("victim");
        QFile victim(target);
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write("keep");
        victim.close();
        const QString link = dir.filePath("planted.lock");
        QVERIFY(QFile::link(target, link));
        StdoutCapture out;
        // A refused link gives the same answer and message as a lock held by another copy.
        QVERIFY(!ombrix::app::ensureSingleInstance(link));
        QVERIFY(out.text().startsWith(QString::fromUtf8("已有 Ombrix Toolbox 正在运行: ")));
        // The 4 bytes of "keep" are still there, so the file behind the link was not cut to zero.
        QCOMPARE(QFileInfo(target).size(), 4);
    }

    void lockPathIsPerUser()
    {
        const QString path = ombrix::app::instanceLockPath();
        QVERIFY(path.endsWith("/ombrix_broker_toolbox.lock"));
        // A fixed name directly in /tmp would be the same for every user of the machine, and one
        // user's copy could then block another's.
        QVERIFY2(!path.startsWith("/tmp/ombrix"), qPrintable(path));
    }
};

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
