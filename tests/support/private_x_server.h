#pragma once
// An X server of a test's own (Xvfb with openbox), for desktops the shared test
// display is not: another colour depth, several RandR monitors. Programs run
// on it through `run()` and `startProgram()`, which set DISPLAY for them.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace ombrix::test {

struct Monitor {
    QString name;
    QRect pixels;   // in the root window
};

class PrivateXServer {
public:
    // `screen` as Xvfb takes it ("1920x1080x24"). Monitors split the screen
    // with RandR (xrandr --setmonitor); none leaves the one plain screen.
    // Display numbers come from OMBRIX_TEST_XVFB_DISPLAYS ("142-149"),
    // 160-199 by default.
    bool startServer(const QString &screen, const QList<Monitor> &monitors = {})
    {
        int first = 160, last = 199;
        const QString range = qEnvironmentVariable("OMBRIX_TEST_XVFB_DISPLAYS");
        if (const auto m = QRegularExpression("^(\\d+)-(\\d+)$").match(range); m.hasMatch()) {
            first = m.captured(1).toInt();
            last = m.captured(2).toInt();
        }
        // Each server of this process takes a new number: one just ended may
        // still be going away.
        static int used = 0;
        const int count = std::max(1, last - first + 1);
        for (int i = 0; i < count && m_display.isEmpty(); ++i) {
            const int n = first + (used + i) % count;
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            auto xvfb = std::make_unique<QProcess>();
            xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            xvfb->start("Xvfb", {QStringLiteral(":%1").arg(n), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
            if (!xvfb->waitForStarted(5000))
                return false;
            const QString display = QStringLiteral(":%1").arg(n);
            QElapsedTimer t;
            t.start();
            bool up = false;
            while (!up && t.elapsed() < 10000 && xvfb->state() == QProcess::Running) {
                up = runIn(display, "xdpyinfo", {}).contains("dimensions");
                if (!up)
                    QTest::qWait(100);
            }
            if (!up) {
                xvfb->kill();
                xvfb->waitForFinished(2000);
                continue; // taken meanwhile: try the next number
            }
            m_display = display;
            m_xvfb = std::move(xvfb);
            used = n - first + 1;
        }
        if (m_display.isEmpty())
            return false;
        startProgram("openbox", {});
        QElapsedTimer t;
        t.start();
        while (!run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id") && t.elapsed() < 10000)
            QTest::qWait(100);
        // With a client connected (the window manager): the server would
        // otherwise drop the monitors when the last client leaves.
        for (const Monitor &m : monitors) {
            const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                         .arg(m.pixels.width())
                                         .arg(qRound(m.pixels.width() * 0.264))
                                         .arg(m.pixels.height())
                                         .arg(qRound(m.pixels.height() * 0.264))
                                         .arg(m.pixels.x())
                                         .arg(m.pixels.y());
            if (QProcess::execute("env", {"DISPLAY=" + m_display, "xrandr", "--setmonitor", m.name, geometry,
                                          "none"}) != 0)
                return false;
        }
        if (!monitors.isEmpty() && run("xrandr", {"--listmonitors"}).count(QLatin1Char('\n')) < monitors.size())
            return false;
        return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
    }

    ~PrivateXServer()
    {
        for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
            stop(**it);
        if (m_xvfb)
            stop(*m_xvfb);
    }

    QString display() const { return m_display; }

    QProcessEnvironment environment(const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment()) const
    {
        QProcessEnvironment env = base;
        env.insert("DISPLAY", m_display);
        env.remove("WAYLAND_DISPLAY");
        return env;
    }

    // A program on this server, ended with the server.
    QProcess *startProgram(const QString &program, const QStringList &args,
                    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment(env));
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(program, args);
        p->waitForStarted(10000);
        m_children.push_back(std::move(p));
        return m_children.back().get();
    }

    QByteArray runBytes(const QString &program, const QStringList &args) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, args);
        p.waitForFinished(15000);
        return p.readAllStandardOutput();
    }
    QString run(const QString &program, const QStringList &args) const
    {
        return QString::fromUtf8(runBytes(program, args)).trimmed();
    }

    // Client area of a window in root coordinates (xwininfo).
    QRect windowRect(const QString &id) const
    {
        const QString out = run("xwininfo", {"-id", id});
        auto grab = [&](const char *label) {
            const auto m = QRegularExpression(QString("%1:\\s+(-?\\d+)").arg(label)).match(out);
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        return QRect(grab("Absolute upper-left X"), grab("Absolute upper-left Y"), grab("Width"), grab("Height"));
    }

private:
    static QString runIn(const QString &display, const QString &program, const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    static void stop(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(2000);
        }
    }

    QString m_display;
    std::unique_ptr<QProcess> m_xvfb;
    std::vector<std::unique_ptr<QProcess>> m_children;
};

} // namespace ombrix::test
