#pragma once
// A D-Bus session bus of a test's own (dbus-daemon started here and stopped
// by its process id), and the stand-in desktop portal on it. Tests reach the
// bus through connection(); programs they start get address() in
// DBUS_SESSION_BUS_ADDRESS.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace ombrix::test {

class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;
    ~PrivateSessionBus() { stop(); }

    // False, with the reason in error(), when dbus-daemon cannot start.
    bool start()
    {
        if (!m_dir.isValid()) {
            m_error = "no temporary folder";
            return false;
        }
        m_address = "unix:path=" + m_dir.filePath("bus");
        // No service folders: nothing is started on demand, so the desktop's
        // real portal never answers in place of the stand-in.
        const QString config = m_dir.filePath("bus.conf");
        QFile conf(config);
        if (!conf.open(QIODevice::WriteOnly)) {
            m_error = "cannot write the bus configuration";
            return false;
        }
        conf.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>" + m_address.toUtf8() + "</listen>"
                   "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        conf.close();
        QProcess daemon;
        daemon.start("dbus-daemon", {"--config-file=" + config, "--fork", "--nopidfile", "--print-pid"});
        if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0) {
            m_error = "dbus-daemon did not start: " + QString::fromLocal8Bit(daemon.readAllStandardError());
            return false;
        }
        m_pid = daemon.readAllStandardOutput().trimmed().toLongLong();
        m_name = QStringLiteral("ombrix-test-bus-%1").arg(++counter());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QDBusConnection c = QDBusConnection::connectToBus(m_address, m_name);
            if (c.isConnected())
                return true;
            QDBusConnection::disconnectFromBus(m_name);
            QTest::qWait(50);
        }
        m_error = "cannot connect to the private bus";
        return false;
    }

    QString error() const { return m_error; }
    QString address() const { return m_address; }
    QDBusConnection connection() const { return QDBusConnection(m_name); }

    // Starts the stand-in portal with `args` (see fake_portal.cpp) and waits
    // for its name. Its log is portalLog().
    bool startPortal(const QStringList &args)
    {
        stopPortal();
        m_log = m_dir.filePath(QStringLiteral("portal-%1.log").arg(++m_portals));
        m_portal = std::make_unique<QProcess>();
        m_portal->setProcessChannelMode(QProcess::ForwardedChannels);
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
        m_portal->setProcessEnvironment(env);
        m_portal->start(OMBRIX_FAKE_PORTAL, QStringList{"--log", m_log} + args);
        if (!m_portal->waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            if (connection().interface()->isServiceRegistered("org.freedesktop.portal.Desktop"))
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    void stopPortal()
    {
        if (!m_portal)
            return;
        m_portal->terminate();
        if (!m_portal->waitForFinished(3000)) {
            m_portal->kill();
            m_portal->waitForFinished(3000);
        }
        m_portal.reset();
        // The name goes with the process; wait so the next test sees no portal.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && connection().interface()->isServiceRegistered("org.freedesktop.portal.Desktop"))
            QTest::qWait(20);
    }

    QStringList portalLog() const
    {
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString folder() const { return m_dir.path(); }

    void stop()
    {
        stopPortal();
        if (!m_name.isEmpty())
            QDBusConnection::disconnectFromBus(m_name);
        if (m_pid > 0) {
            ::kill(pid_t(m_pid), SIGTERM);
            m_pid = 0;
        }
    }

private:
    static int &counter()
    {
        static int n = 0;
        return n;
    }
    QTemporaryDir m_dir;
    QString m_address, m_name, m_error, m_log;
    qint64 m_pid = 0;
    int m_portals = 0;
    std::unique_ptr<QProcess> m_portal;
};

} // namespace ombrix::test
