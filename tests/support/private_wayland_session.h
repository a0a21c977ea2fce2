#pragma once
// A Wayland desktop of a test's own, started headless: its own runtime
// folder, D-Bus session and compositor (KWin with the KDE portal, sway
// with the wlroots portal and PipeWire, or GNOME Shell with its portal, its
// media-keys daemon and a system bus of its own). Programs run in it through
// `startProgram()` and `run()`; keys and the pointer are driven as a person
// would, through KWin's fake-input protocol, sway's virtual keyboard and
// seat commands, or a Mutter RemoteDesktop session. Everything the session
// started is stopped by process id.
//
// Needs OMBRIX_FAKE_INPUT_EXE (the fake-input client) and
// OMBRIX_PORTAL_STUB_QML (the folder holding the stub dialog module) defined
// by the build. OMBRIX_TEST_KEEP_SESSION=1 keeps the session's folder (logs
// of the bus, compositor and PipeWire under log/) after the test.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPointF>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix::test {

// Receives one portal Response.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    bool done = false;
    uint code = 99;
    QVariantMap results;
public slots:
    void response(uint c, const QVariantMap &r)
    {
        done = true;
        code = c;
        results = r;
    }
};

class PrivateWaylandSession {
public:
    enum class Compositor { KWin, Sway, Gnome };

    struct Options {
        QSize pixels{1280, 720}; // the output in device pixels
        int scale = 1;
        // Portal back ends offered (files under /usr/share/xdg-desktop-portal/portals
        // without ".portal"); empty: the compositor's own. "none" offers none
        // at all: the portal service runs but has no screenshot.
        QStringList portals;
        QStringList swayConfig;  // extra lines for sway's configuration
        QString swayTransform = QStringLiteral("normal"); // the output's, as sway names it
        bool picturesFolder = true;
        // The stand-in for the Plasma dialog module the KDE portal imports;
        // without it that portal dies when asked for a screenshot.
        bool portalDialogs = true;
        // Variables for the compositor alone.
        QMap<QString, QString> compositorEnvironment;
        // KWin: a .desktop entry in the session's data folder that allows the
        // program under test (OMBRIX_TOOLBOX_EXE) KWin's screenshot interface,
        // as the installed entry does.
        bool authoriseScreenShot2 = false;
        // Other programs (absolute paths) allowed the same, such as a bench's
        // own probe.
        QStringList screenShot2Programs;
        // GNOME: the answer the permission store holds for screenshots by
        // programs outside a sandbox ("yes", "no"; empty: none, the portal asks).
        QString screenshotAnswer = QStringLiteral("yes");
    };

    PrivateWaylandSession() = default;
    PrivateWaylandSession(const PrivateWaylandSession &) = delete;
    PrivateWaylandSession &operator=(const PrivateWaylandSession &) = delete;
    ~PrivateWaylandSession() { stop(); }

    // False when the session could not start; `failure()` says why and
    // `compositorMissing()` whether the compositor itself could not run here.
    bool start(Compositor compositor) { return start(compositor, Options()); }
    bool start(Compositor compositor, const Options &options)
    {
        m_compositor = compositor;
        m_options = options;
        // Logs and files kept for a person to read.
        if (qEnvironmentVariableIsSet("OMBRIX_TEST_KEEP_SESSION"))
            m_dir.setAutoRemove(false);
        if (!m_dir.isValid())
            return fail("no temporary folder");
        for (const char *d : {"run", "home", "config", "data/applications", "cache", "portals", "bin", "log", "tmp"})
            QDir().mkpath(m_dir.filePath(d));
        if (options.picturesFolder)
            QDir().mkpath(m_dir.filePath("home/Pictures"));
        ::chmod(QFile::encodeName(m_dir.filePath("run")).constData(), 0700);
        m_runtime = m_dir.filePath("run");
        if (compositor == Compositor::Gnome)
            return startGnome();

        const bool kwin = compositor == Compositor::KWin;
        const char *binary = kwin ? "kwin_wayland" : "sway";
        if (QStandardPaths::findExecutable(binary).isEmpty())
            return missing(QStringLiteral("%1 is not installed").arg(binary));
        for (const char *tool : {"dbus-daemon", kwin ? "kbuildsycoca5" : "unshare", kwin ? "wl-paste" : "wtype"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                return missing(QStringLiteral("%1 is not installed").arg(tool));

        QStringList portals = options.portals;
        // The portal service offers screenshots only with a back end for its
        // access dialogs too: the wlroots one has none, so on sway the KDE
        // one (installed for KWin) serves them, as another desktop's portal
        // does on a real sway system.
        if (portals.isEmpty())
            portals = kwin ? QStringList{"kde"} : QStringList{"wlr", "kde"};
        for (const QString &p : portals) {
            if (p == "none")
                continue;
            if (!QFile::copy("/usr/share/xdg-desktop-portal/portals/" + p + ".portal",
                             m_dir.filePath("portals/" + p + ".portal")))
                return missing(QStringLiteral("the %1 portal is not installed").arg(p));
        }

        m_env = sessionEnvironment();
        if (kwin) {
            m_env.insert("XDG_CURRENT_DESKTOP", "KDE");
            m_env.insert("KWIN_COMPOSE", "O2");
            if (options.portalDialogs)
                m_env.insert("QML2_IMPORT_PATH", QStringLiteral(OMBRIX_PORTAL_STUB_QML));
            m_env.insert("WAYLAND_DISPLAY", QStringLiteral("wayland-ombrix-%1-%2").arg(::getpid()).arg(++serial()));
        } else {
            m_env.insert("XDG_CURRENT_DESKTOP", "sway");
            m_env.insert("WLR_BACKENDS", "headless");
            m_env.insert("WLR_LIBINPUT_NO_DEVICES", "1");
            m_env.insert("WLR_RENDERER", "pixman");
            m_env.insert("WLR_HEADLESS_OUTPUTS", "1");
        }

        // The bus first: KWin registers on it, and portals it starts later
        // inherit the variables above.
        // Programs sway starts live in its user namespace, where the uid they
        // claim is not the one the bus sees: the bus lets them in anonymously.
        QFile busConfig(m_dir.filePath("bus.conf"));
        if (!busConfig.open(QIODevice::WriteOnly))
            return fail("cannot write the bus configuration");
        busConfig.write(QByteArrayLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n  <include>/usr/share/dbus-1/session.conf</include>\n") +
            (kwin ? QByteArray() : QByteArrayLiteral("  <auth>ANONYMOUS</auth>\n  <allow_anonymous/>\n")) +
            "</busconfig>\n");
        busConfig.close();
        QProcess *daemon = spawn("dbus-daemon", {"--config-file=" + busConfig.fileName(), "--nofork", "--nopidfile",
                                              "--address=unix:path=" + m_runtime + "/bus"},
                              "dbus");
        if (!waitFor([&] { return QFile::exists(m_runtime + "/bus") && busAnswers(); }, 10000, daemon))
            return fail("the session bus did not start");
        if (kwin && !allowFakeInput())
            return fail("kbuildsycoca5 failed");

        QElapsedTimer started;
        started.start();
        if (kwin) {
            // The installed binary carries a file capability that a container
            // may not grant; a plain copy runs without it.
            const QString copy = m_dir.filePath("bin/kwin_wayland");
            if (!QFile::copy(QStandardPaths::findExecutable("kwin_wayland"), copy))
                return fail("cannot copy kwin_wayland");
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            const QSize logical = options.pixels / options.scale;
            m_compositorProcess = spawn(copy,
                                        {"--virtual", "--width", QString::number(logical.width()), "--height",
                                         QString::number(logical.height()), "--scale", QString::number(options.scale),
                                         "--socket", m_env.value("WAYLAND_DISPLAY"), "--no-lockscreen",
                                         "--no-kactivities"},
                                        "compositor");
            if (!waitFor([&] { return QFile::exists(m_runtime + "/" + m_env.value("WAYLAND_DISPLAY")) &&
                                      busHasName("org.kde.KWin"); },
                         20000, m_compositorProcess))
                return missing("KWin did not start: " + logTail("compositor"));
        } else {
            QFile config(m_dir.filePath("sway.conf"));
            if (!config.open(QIODevice::WriteOnly))
                return fail("cannot write sway's configuration");
            // `pixels` is the desktop as it stands; a panel turned a quarter
            // has the other mode.
            const bool quarter = options.swayTransform.endsWith("90") || options.swayTransform.endsWith("270");
            const QSize mode = quarter ? options.pixels.transposed() : options.pixels;
            QStringList lines = {
                QStringLiteral("output HEADLESS-1 resolution %1x%2 position 0 0 scale %3 transform %4")
                    .arg(mode.width())
                    .arg(mode.height())
                    .arg(options.scale)
                    .arg(options.swayTransform),
                "xwayland disable", "default_border none"};
            lines += options.swayConfig;
            config.write(lines.join('\n').toUtf8() + '\n');
            config.close();
            // sway will not run as root: a user namespace maps us to uid 1000.
            m_compositorProcess = spawn("unshare", {"--user", "--map-user=1000", "--map-group=1000", "sway", "-c",
                                                    config.fileName()},
                                        "compositor");
            QString socket, ipc;
            if (!waitFor([&] {
                    const QDir run(m_runtime);
                    const QStringList sockets = run.entryList({"wayland-*"}, QDir::System);
                    const QStringList ipcs = run.entryList({"sway-ipc.*.sock"}, QDir::System);
                    for (const QString &s : sockets)
                        if (!s.endsWith(".lock"))
                            socket = s;
                    ipc = ipcs.isEmpty() ? QString() : run.filePath(ipcs.first());
                    return !socket.isEmpty() && !ipc.isEmpty();
                }, 20000, m_compositorProcess))
                return missing("sway did not start: " + logTail("compositor"));
            m_env.insert("WAYLAND_DISPLAY", socket);
            m_env.insert("SWAYSOCK", ipc);
            // Services the bus starts from now on find the compositor.
            qDBusRegisterMetaType<QMap<QString, QString>>();
            QDBusMessage update = QDBusMessage::createMethodCall(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "UpdateActivationEnvironment");
            update << QVariant::fromValue(QMap<QString, QString>{{"WAYLAND_DISPLAY", socket}, {"SWAYSOCK", ipc}});
            if (bus().call(update, QDBus::Block, 5000).type() == QDBusMessage::ErrorMessage)
                return fail("cannot pass the display to the session bus");
            // The wlroots portal leaves at once without PipeWire.
            QProcess *pw = spawn("pipewire", {}, "pipewire");
            if (!waitFor([&] { return QFile::exists(m_runtime + "/pipewire-0"); }, 10000, pw))
                return fail("pipewire did not start: " + logTail("pipewire"));
            if (!waitFor([&] { return run("swaymsg", {"-t", "get_outputs"}).contains("HEADLESS-1"); }, 10000,
                         m_compositorProcess))
                return missing("sway has no output: " + logTail("compositor"));
        }
        m_startMs = started.elapsed();
        // The desktop portal up before the first test asks it, as on a
        // desktop where it started with the session.
        if (!portals.contains("none") || portals.size() > 1) {
            QDBusMessage ping = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                               "/org/freedesktop/portal/desktop",
                                                               "org.freedesktop.DBus.Properties", "Get");
            ping << QStringLiteral("org.freedesktop.portal.Screenshot") << QStringLiteral("version");
            const QDBusMessage reply = bus().call(ping, QDBus::Block, 60000);
            if (reply.type() == QDBusMessage::ErrorMessage && options.portals.isEmpty())
                return fail("the screenshot portal does not answer: " + reply.errorMessage());
        }
        return true;
    }

    QString failure() const { return m_failure; }
    bool compositorMissing() const { return m_missing; }
    qint64 startMilliseconds() const { return m_startMs; }
    QString runtimeDir() const { return m_runtime; }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    // Logical size of the output.
    QSize logicalSize() const { return m_options.pixels / m_options.scale; }
    int scale() const { return m_options.scale; }

    QProcessEnvironment environment() const { return m_env; }

    // This process's connection to the session's bus.
    QString busName() const { return "ombrix-test-session-" + m_runtime; }
    QDBusConnection bus() const
    {
        QDBusConnection c(busName());
        if (!c.isConnected())
            c = QDBusConnection::connectToBus(m_env.value("DBUS_SESSION_BUS_ADDRESS"), busName());
        return c;
    }

    // A program in the session, ended with it. `extra` is added to the
    // session's variables (an empty value removes one).
    QProcess *startProgram(const QString &program, const QStringList &args, const QMap<QString, QString> &extra = {},
                           QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = m_env;
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            if (it.value().isEmpty())
                env.remove(it.key());
            else
                env.insert(it.key(), it.value());
        }
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(channels);
        p->start(program, args);
        p->waitForStarted(10000);
        m_children.push_back(std::move(p));
        return m_children.back().get();
    }

    QByteArray runBytes(const QString &program, const QStringList &args, int *exitCode = nullptr,
                        int timeoutMs = 15000) const
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(program, args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished(2000);
        }
        if (exitCode)
            *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return p.readAllStandardOutput();
    }
    QString run(const QString &program, const QStringList &args, int *exitCode = nullptr) const
    {
        return QString::fromUtf8(runBytes(program, args, exitCode)).trimmed();
    }

    // One key pressed and released ("F1", "Escape", "Return").
    bool key(const QString &name)
    {
        if (m_compositor == Compositor::Gnome)
            return gnomeKey(name);
        int rc = -1;
        if (m_compositor == Compositor::KWin)
            runBytes(QStringLiteral(OMBRIX_FAKE_INPUT_EXE), {"key:" + name}, &rc);
        else // a new virtual keyboard: the focused window binds it after a moment
            runBytes("wtype", {"-s", "300", "-k", name, "-s", "100"}, &rc);
        return rc == 0;
    }

    // The pointer to a point in logical coordinates.
    bool movePointer(QPointF p) { return pointer({QStringLiteral("move:%1,%2").arg(p.x()).arg(p.y()), "wait:100"}); }

    // A left-button click at a logical point, held as a hand holds it.
    bool click(QPointF p)
    {
        const QString at = QStringLiteral("move:%1,%2").arg(p.x()).arg(p.y());
        return pointer({at, "wait:150", "press", "wait:100", "release", "wait:100"});
    }

    // A left-button drag between two logical points, in a few steps as a hand
    // moves.
    bool drag(QPointF from, QPointF to)
    {
        QStringList steps{QStringLiteral("move:%1,%2").arg(from.x()).arg(from.y()), "wait:60", "press"};
        for (double f : {0.05, 0.5, 1.0}) {
            const QPointF p = from + (to - from) * f;
            steps << "wait:60" << QStringLiteral("move:%1,%2").arg(p.x()).arg(p.y());
        }
        steps << "wait:60" << "release" << "wait:100";
        return pointer(steps);
    }

    // The whole output as the screenshot portal gives it (the file it wrote
    // is removed; on GNOME, as GNOME Shell's own screenshot interface gives
    // it, whatever the portal's answer). Null with `error` set when it fails.
    QImage screenshot(QString *error = nullptr)
    {
        if (m_compositor == Compositor::Gnome)
            return gnomeScreenshot(error);
        // A sway session without the screenshot portal: grim reads the
        // output through screencopy.
        if (m_compositor == Compositor::Sway && m_options.portals == QStringList{"none"}) {
            int rc = -1;
            QImage shot;
            shot.loadFromData(runBytes("grim", {"-"}, &rc, 30000), "PNG");
            if (shot.isNull() && error)
                *error = QStringLiteral("grim failed (%1)").arg(rc);
            return shot;
        }
        const QString token = QStringLiteral("ombrixtest%1").arg(++m_tokens);
        PortalResponse response;
        const QString sender = bus().baseService().mid(1).replace('.', '_');
        const QString request = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
        bus().connect("", request, "org.freedesktop.portal.Request", "Response", &response,
                       SLOT(response(uint, QVariantMap)));
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                           "/org/freedesktop/portal/desktop",
                                                           "org.freedesktop.portal.Screenshot", "Screenshot");
        call << QString() << QVariantMap{{"handle_token", token}, {"interactive", false}};
        const QDBusMessage reply = bus().call(call, QDBus::Block, 30000);
        auto failWith = [&](const QString &why) {
            if (error)
                *error = why;
            return QImage();
        };
        if (reply.type() == QDBusMessage::ErrorMessage)
            return failWith(reply.errorMessage());
        QElapsedTimer t;
        t.start();
        while (!response.done && t.elapsed() < 30000)
            QTest::qWait(20);
        bus().disconnect("", request, "org.freedesktop.portal.Request", "Response", &response,
                          SLOT(response(uint, QVariantMap)));
        if (!response.done)
            return failWith("no answer from the screenshot portal");
        if (response.code != 0)
            return failWith(QStringLiteral("the screenshot portal answered %1").arg(response.code));
        const QString file = QUrl(response.results.value("uri").toString()).toLocalFile();
        QImage image(file);
        QFile::remove(file);
        if (image.isNull())
            return failWith("cannot read " + file);
        return image.convertToFormat(QImage::Format_RGB32);
    }

    // Stops every process of the session by its id: the programs started in
    // it, then whatever else runs with its runtime folder (portals the bus
    // started, programs the compositor started), then the compositor and the
    // bus.
    void stop()
    {
        if (m_runtime.isEmpty())
            return;
        for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
            stopProcess(**it);
        m_children.clear();
        QList<pid_t> others;
        for (pid_t pid : sessionProcesses())
            if (!isOwn(pid))
                others << pid;
        terminate(others);
        QDBusConnection::disconnectFromBus(busName());
        // The compositor before the bus, then the rest of our own.
        std::stable_partition(m_own.begin(), m_own.end(),
                              [&](const auto &p) { return p.get() == m_compositorProcess; });
        for (auto &p : m_own)
            stopProcess(*p);
        m_own.clear();
        terminate(sessionProcesses());
        // The document portal's mount, should it outlive its owner.
        QFile mounts("/proc/self/mounts");
        if (mounts.open(QIODevice::ReadOnly) && mounts.readAll().contains(" " + QFile::encodeName(m_runtime) + "/doc "))
            QProcess::execute("fusermount3", {"-u", "-z", m_runtime + "/doc"});
        m_runtime.clear();
    }

    // Processes other than this one whose environment names the session's
    // runtime folder.
    QList<pid_t> sessionProcesses() const
    {
        QList<pid_t> found;
        const QByteArray needle = "XDG_RUNTIME_DIR=" + QFile::encodeName(m_runtime);
        for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = entry.toInt(&number);
            if (!number || pid == ::getpid() || !alive(pid))
                continue;
            QFile f("/proc/" + entry + "/environ");
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &var : f.readAll().split('\0'))
                if (var == needle) {
                    found << pid;
                    break;
                }
        }
        return found;
    }

    QString logTail(const QString &name) const
    {
        QFile f(m_dir.filePath("log/" + name + ".log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = f.readAll();
        return QString::fromLocal8Bit(all.right(1500)).trimmed();
    }

private:
    // What every program of the session sees: its own runtime, home, settings,
    // data, cache and temporary folders, its bus and its portals, on Wayland.
    QProcessEnvironment sessionEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                              "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER", "DBUS_SESSION_BUS_PID"})
            env.remove(v);
        env.insert("XDG_RUNTIME_DIR", m_runtime);
        env.insert("HOME", m_dir.filePath("home"));
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        env.insert("XDG_DATA_HOME", m_dir.filePath("data"));
        env.insert("XDG_CACHE_HOME", m_dir.filePath("cache"));
        env.insert("TMPDIR", m_dir.filePath("tmp"));
        env.insert("XDG_SESSION_TYPE", "wayland");
        env.insert("XDG_DESKTOP_PORTAL_DIR", m_dir.filePath("portals"));
        env.insert("QT_QPA_PLATFORM", "wayland");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_runtime + "/bus");
        return env;
    }

    // Pointer steps of the fake-input client on one connection. On sway it
    // brings a virtual pointer, which the focused window binds only after
    // the seat announces it: a pause first.
    bool pointer(QStringList steps)
    {
        if (m_compositor == Compositor::Gnome)
            return gnomePointer(steps);
        if (m_compositor == Compositor::Sway) {
            const QSize size = logicalSize();
            steps.prepend("wait:300");
            steps.prepend(QStringLiteral("extent:%1,%2").arg(size.width()).arg(size.height()));
        }
        int rc = -1;
        runBytes(QStringLiteral(OMBRIX_FAKE_INPUT_EXE), steps, &rc);
        return rc == 0;
    }


    // GNOME Shell headless on a virtual monitor. It wants a system bus (a
    // private one here), takes its settings from a key file of the session's
    // own, and runs custom keybindings only with gsd-media-keys beside it.
    bool startGnome()
    {
        const QString mediaKeys = QStringLiteral("/usr/libexec/gsd-media-keys");
        if (QStandardPaths::findExecutable("gnome-shell").isEmpty())
            return missing("gnome-shell is not installed");
        for (const char *tool : {"dbus-daemon", "gsettings", "pipewire", "wl-paste"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                return missing(QStringLiteral("%1 is not installed").arg(tool));
        if (!QFileInfo(mediaKeys).isExecutable())
            return missing("gsd-media-keys is not installed");
        for (const char *p : {"gnome", "gnome-shell"})
            if (!QFile::copy(QStringLiteral("/usr/share/xdg-desktop-portal/portals/%1.portal").arg(p),
                             m_dir.filePath(QStringLiteral("portals/%1.portal").arg(p))))
                return missing(QStringLiteral("the %1 portal is not installed").arg(p));

        m_env = sessionEnvironment();
        m_env.remove("GSETTINGS_SCHEMA_DIR");
        m_env.insert("XDG_CURRENT_DESKTOP", "GNOME");
        m_env.insert("GSETTINGS_BACKEND", "keyfile");
        m_env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + m_runtime + "/system_bus");

        // The shell's start timed out without eavesdropping allowed on the
        // system bus (a call while it made the background).
        QFile systemConfig(m_dir.filePath("system.conf"));
        if (!systemConfig.open(QIODevice::WriteOnly))
            return fail("cannot write the system bus configuration");
        systemConfig.write(QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>system</type><listen>unix:path=%1/system_bus</listen>\n"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/><allow user=\"*\"/></policy><auth>EXTERNAL</auth></busconfig>\n")
                               .arg(m_runtime)
                               .toUtf8());
        systemConfig.close();
        QProcess *system = spawn("dbus-daemon", {"--config-file=" + systemConfig.fileName(), "--nofork", "--nopidfile"},
                                 "system-bus");
        QProcess *daemon = spawn("dbus-daemon", {"--session", "--nofork", "--nopidfile",
                                                 "--address=unix:path=" + m_runtime + "/bus"},
                                 "dbus");
        if (!waitFor([&] { return QFile::exists(m_runtime + "/system_bus") && QFile::exists(m_runtime + "/bus") &&
                                  busAnswers(); }, 10000, daemon) || system->state() != QProcess::Running)
            return fail("the buses did not start");

        // Before the shell reads them: no screen blanking, no hot corner, no
        // banners over full-screen windows ("Logged in as a privileged user").
        QStringList settings = {"org.gnome.desktop.session idle-delay uint32 0",
                                "org.gnome.desktop.interface enable-hot-corners false",
                                "org.gnome.desktop.notifications show-banners false",
                                "org.gnome.desktop.screensaver lock-enabled false",
                                "org.gnome.mutter center-new-windows true"};
        if (m_options.scale != 1)
            settings << QStringLiteral("org.gnome.desktop.interface scaling-factor uint32 %1").arg(m_options.scale);
        for (const QString &line : settings) {
            QStringList words = line.split(' ');
            if (words.size() == 4) // a typed value
                words.removeAt(2);
            int rc = -1;
            runBytes("gsettings", QStringList{"set"} + words, &rc);
            if (rc != 0)
                return fail("gsettings set " + line + " failed");
        }

        QElapsedTimer started;
        started.start();
        // One start in six hung on this machine: a few tries, each with a
        // time limit.
        const QString monitor = QStringLiteral("%1x%2").arg(m_options.pixels.width()).arg(m_options.pixels.height());
        for (int attempt = 1; attempt <= 3 && !m_compositorProcess; ++attempt) {
            QProcess *shell = spawn("gnome-shell", {"--headless", "--wayland", "--no-x11", "--virtual-monitor", monitor},
                                    "compositor");
            if (waitFor([&] { return gnomeShellProperty("OverviewActive").isValid(); }, 15000, shell)) {
                m_compositorProcess = shell;
                break;
            }
            m_shellRetries = attempt;
            stopProcess(*shell);
            QList<pid_t> started;
            for (pid_t pid : sessionProcesses())
                if (!isOwn(pid))
                    started << pid;
            terminate(started);
        }
        if (!m_compositorProcess)
            return missing("GNOME Shell did not start: " + logTail("compositor"));
        const QDir run(m_runtime);
        const QStringList sockets = run.entryList({"wayland-*"}, QDir::System);
        for (const QString &s : sockets)
            if (!s.endsWith(".lock"))
                m_env.insert("WAYLAND_DISPLAY", s);
        if (!m_env.contains("WAYLAND_DISPLAY"))
            return fail("GNOME Shell has no Wayland socket");

        // It opens the Overview a moment after it answers: out of it.
        waitFor([&] { return gnomeShellProperty("OverviewActive").toBool(); }, 3000, m_compositorProcess);
        for (int i = 0; i < 20 && gnomeShellProperty("OverviewActive").toBool(); ++i) {
            QDBusMessage set = QDBusMessage::createMethodCall("org.gnome.Shell", "/org/gnome/Shell",
                                                              "org.freedesktop.DBus.Properties", "Set");
            set << QStringLiteral("org.gnome.Shell") << QStringLiteral("OverviewActive")
                << QVariant::fromValue(QDBusVariant(false));
            bus().call(set, QDBus::Block, 5000);
            QTest::qWait(300);
        }
        if (gnomeShellProperty("OverviewActive").toBool())
            return fail("the Overview stays open");

        // PipeWire for the screen-cast stream the pointer moves in.
        QProcess *pw = spawn("pipewire", {}, "pipewire");
        if (!waitFor([&] { return QFile::exists(m_runtime + "/pipewire-0"); }, 10000, pw))
            return fail("pipewire did not start: " + logTail("pipewire"));
        spawn(mediaKeys, {}, "media-keys");
        if (!waitFor([&] { return busHasName("org.gnome.SettingsDaemon.MediaKeys"); }, 15000, nullptr))
            return fail("gsd-media-keys did not start: " + logTail("media-keys"));
        if (!startRemoteDesktop())
            return false;
        // The screenshots of the test itself: GNOME Shell's own interface
        // serves only the names it lists, GNOME Screenshot's among them.
        if (!bus().registerService("org.gnome.Screenshot"))
            return fail("cannot own org.gnome.Screenshot: " + bus().lastError().message());
        if (!m_options.screenshotAnswer.isEmpty() && !setScreenshotAnswer(m_options.screenshotAnswer))
            return false;
        // The desktop portal up before the first test asks it.
        QDBusMessage ping = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                           "/org/freedesktop/portal/desktop",
                                                           "org.freedesktop.DBus.Properties", "Get");
        ping << QStringLiteral("org.freedesktop.portal.Screenshot") << QStringLiteral("version");
        const QDBusMessage reply = bus().call(ping, QDBus::Block, 60000);
        if (reply.type() == QDBusMessage::ErrorMessage)
            return fail("the screenshot portal does not answer: " + reply.errorMessage());
        m_startMs = started.elapsed();
        return true;
    }

public:
    // GNOME: how many starts of the shell hung before the one that answered.
    int shellRetries() const { return m_shellRetries; }

    // GNOME: the permission store's answer for screenshots by programs
    // outside a sandbox; empty removes it, so the portal asks.
    bool setScreenshotAnswer(const QString &answer)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(
            "org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
            "org.freedesktop.impl.portal.PermissionStore", answer.isEmpty() ? "DeletePermission" : "SetPermission");
        if (answer.isEmpty())
            m << QStringLiteral("screenshot") << QStringLiteral("screenshot") << QString();
        else
            m << QStringLiteral("screenshot") << true << QStringLiteral("screenshot") << QString()
              << QStringList{answer};
        const QDBusMessage reply = bus().call(m, QDBus::Block, 15000);
        if (reply.type() == QDBusMessage::ErrorMessage && !answer.isEmpty())
            return fail("the permission store: " + reply.errorMessage());
        return true;
    }
    // The store's answer now: "yes", "no", or empty when it holds none.
    QString screenshotAnswer()
    {
        QDBusMessage m = QDBusMessage::createMethodCall(
            "org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
            "org.freedesktop.impl.portal.PermissionStore", "Lookup");
        m << QStringLiteral("screenshot") << QStringLiteral("screenshot");
        const QDBusMessage reply = bus().call(m, QDBus::Block, 15000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        QMap<QString, QStringList> table;
        reply.arguments().first().value<QDBusArgument>() >> table;
        return table.value(QString()).value(0);
    }

private:
    QVariant gnomeShellProperty(const QString &name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall("org.gnome.Shell", "/org/gnome/Shell",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.gnome.Shell") << name;
        const QDBusMessage reply = bus().call(get, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    // One RemoteDesktop session for the whole run, paired with a screen cast
    // of the monitor: absolute pointer motion is given in that stream.
    bool startRemoteDesktop()
    {
        const QString rdService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
        QDBusMessage create = QDBusMessage::createMethodCall(rdService, "/org/gnome/Mutter/RemoteDesktop", rdService,
                                                             "CreateSession");
        QDBusMessage reply = bus().call(create, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return fail("RemoteDesktop.CreateSession: " + reply.errorMessage());
        m_remoteSession = reply.arguments().value(0).value<QDBusObjectPath>().path();
        QDBusMessage id = QDBusMessage::createMethodCall(rdService, m_remoteSession, "org.freedesktop.DBus.Properties",
                                                         "Get");
        id << QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session") << QStringLiteral("SessionId");
        reply = bus().call(id, QDBus::Block, 10000);
        const QString sessionId = reply.arguments().value(0).value<QDBusVariant>().variant().toString();
        const QString scService = QStringLiteral("org.gnome.Mutter.ScreenCast");
        QDBusMessage cast = QDBusMessage::createMethodCall(scService, "/org/gnome/Mutter/ScreenCast", scService,
                                                           "CreateSession");
        cast << QVariantMap{{"remote-desktop-session-id", sessionId}};
        reply = bus().call(cast, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return fail("ScreenCast.CreateSession: " + reply.errorMessage());
        const QString castSession = reply.arguments().value(0).value<QDBusObjectPath>().path();
        QDBusMessage record = QDBusMessage::createMethodCall(scService, castSession,
                                                             "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor");
        record << QStringLiteral("Meta-0") << QVariantMap();
        reply = bus().call(record, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return fail("ScreenCast.RecordMonitor: " + reply.errorMessage());
        m_stream = reply.arguments().value(0).value<QDBusObjectPath>().path();
        reply = bus().call(QDBusMessage::createMethodCall(rdService, m_remoteSession,
                                                          "org.gnome.Mutter.RemoteDesktop.Session", "Start"),
                           QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return fail("RemoteDesktop.Session.Start: " + reply.errorMessage());
        return true;
    }

    bool remoteInput(const char *method, const QVariantList &args)
    {
        QDBusMessage m = QDBusMessage::createMethodCall("org.gnome.Mutter.RemoteDesktop", m_remoteSession,
                                                        "org.gnome.Mutter.RemoteDesktop.Session", method);
        m.setArguments(args);
        const QDBusMessage reply = bus().call(m, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning() << method << reply.errorMessage();
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    static uint keysym(const QString &name)
    {
        static const QMap<QString, uint> named = {{"F1", 0xffbe},     {"Escape", 0xff1b}, {"Return", 0xff0d},
                                                  {"Tab", 0xff09},    {"space", 0x20},    {"Down", 0xff54},
                                                  {"Up", 0xff52},     {"Left", 0xff51},   {"Right", 0xff53}};
        if (named.contains(name))
            return named.value(name);
        return name.size() == 1 ? name.at(0).toLower().unicode() : 0;
    }

    bool gnomeKey(const QString &name)
    {
        const uint sym = keysym(name);
        return sym && remoteInput("NotifyKeyboardKeysym", {sym, true}) &&
               remoteInput("NotifyKeyboardKeysym", {sym, false});
    }

    // The fake-input client's steps, through the RemoteDesktop session: the
    // stream's coordinates are the monitor's device pixels.
    bool gnomePointer(const QStringList &steps)
    {
        for (const QString &step : steps) {
            bool ok = true;
            if (step.startsWith("move:")) {
                const QStringList xy = step.mid(5).split(',');
                ok = remoteInput("NotifyPointerMotionAbsolute",
                                 {m_stream, xy.value(0).toDouble() * m_options.scale,
                                  xy.value(1).toDouble() * m_options.scale});
            } else if (step.startsWith("wait:")) {
                QTest::qWait(step.mid(5).toInt());
            } else if (step == "press" || step == "release") {
                ok = remoteInput("NotifyPointerButton", {0x110, step == "press"});
            }
            if (!ok)
                return false;
        }
        return true;
    }

    QImage gnomeScreenshot(QString *error)
    {
        const QString file = m_dir.filePath(QStringLiteral("tmp/shot-%1.png").arg(++m_tokens));
        QDBusMessage m = QDBusMessage::createMethodCall("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                                                        "org.gnome.Shell.Screenshot", "Screenshot");
        m << qEnvironmentVariableIsSet("OMBRIX_TEST_GNOME_CURSOR") << false << file;
        const QDBusMessage reply = bus().call(m, QDBus::Block, 30000);
        if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool()) {
            if (error)
                *error = "GNOME Shell's screenshot failed: " + reply.errorMessage();
            return {};
        }
        QImage image(file);
        QFile::remove(file);
        if (image.isNull() && error)
            *error = "cannot read " + file;
        return image.convertToFormat(QImage::Format_RGB32);
    }

    int m_shellRetries = 0;
    QString m_remoteSession;
    QString m_stream;

    static int &serial()
    {
        static int n = 0;
        return n;
    }

    bool fail(const QString &why)
    {
        m_failure = why;
        return false;
    }
    bool missing(const QString &why)
    {
        m_missing = true;
        return fail(why);
    }

    // KWin offers its fake-input protocol only to programs a desktop entry
    // names by absolute path.
    bool allowFakeInput()
    {
        QFile entry(m_dir.filePath("data/applications/ombrix-test-fake-input.desktop"));
        if (!entry.open(QIODevice::WriteOnly))
            return false;
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Ombrix test input\nNoDisplay=true\n"
                                   "Exec=%1\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n")
                        .arg(QStringLiteral(OMBRIX_FAKE_INPUT_EXE))
                        .toUtf8());
        entry.close();
        QStringList allowed = m_options.screenShot2Programs;
#ifdef OMBRIX_TOOLBOX_EXE
        if (m_options.authoriseScreenShot2)
            allowed << QStringLiteral(OMBRIX_TOOLBOX_EXE);
#endif
        for (int i = 0; i < allowed.size(); ++i) {
            QFile app(m_dir.filePath(QStringLiteral("data/applications/ombrix-test-screenshot-%1.desktop").arg(i)));
            if (!app.open(QIODevice::WriteOnly))
                return false;
            app.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Ombrix test program %1\n"
                                     "NoDisplay=true\nExec=%2\n"
                                     "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n")
                          .arg(i)
                          .arg(allowed[i])
                          .toUtf8());
        }
        int rc = -1;
        runBytes("kbuildsycoca5", {"--noincremental"}, &rc, 60000);
        return rc == 0;
    }

    QProcess *spawn(const QString &program, const QStringList &args, const QString &log)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = m_env;
        if (log == "compositor")
            for (auto it = m_options.compositorEnvironment.begin(); it != m_options.compositorEnvironment.end(); ++it)
                env.insert(it.key(), it.value());
        p->setProcessEnvironment(env);
        p->setStandardOutputFile(m_dir.filePath("log/" + log + ".log"), QIODevice::Append);
        p->setStandardErrorFile(m_dir.filePath("log/" + log + ".log"), QIODevice::Append);
        p->start(program, args);
        p->waitForStarted(10000);
        m_own.push_back(std::move(p));
        return m_own.back().get();
    }

    template <typename F> bool waitFor(F &&ready, int timeoutMs, QProcess *mustRun)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (mustRun && mustRun->state() == QProcess::NotRunning)
                return false;
            if (ready())
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    bool busAnswers()
    {
        QDBusConnection c = bus();
        if (!c.isConnected()) {
            QDBusConnection::disconnectFromBus(busName());
            return false;
        }
        return true;
    }
    bool busHasName(const QString &name) const
    {
        const QDBusReply<bool> r = bus().interface()->isServiceRegistered(name);
        return r.isValid() && r.value();
    }

    bool isOwn(pid_t pid) const
    {
        for (const auto &p : m_own)
            if (p->processId() == pid)
                return true;
        return false;
    }

    static bool alive(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray s = stat.readAll();
        const int close = s.lastIndexOf(')');
        return close > 0 && s.size() > close + 2 && s[close + 2] != 'Z' && s[close + 2] != 'X';
    }

    static void terminate(const QList<pid_t> &pids)
    {
        for (pid_t pid : pids)
            ::kill(pid, SIGTERM);
        QElapsedTimer t;
        t.start();
        auto anyAlive = [&] { return std::any_of(pids.begin(), pids.end(), alive); };
        while (anyAlive() && t.elapsed() < 3000)
            QTest::qWait(50);
        for (pid_t pid : pids)
            if (alive(pid))
                ::kill(pid, SIGKILL);
    }

    static void stopProcess(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(2000);
        }
    }

    Compositor m_compositor = Compositor::KWin;
    Options m_options;
    QTemporaryDir m_dir{QDir::tempPath() + "/ombrix-wayland-XXXXXX"};
    QString m_runtime;
    QProcessEnvironment m_env;
    QString m_failure;
    bool m_missing = false;
    qint64 m_startMs = 0;
    int m_tokens = 0;
    QProcess *m_compositorProcess = nullptr;
    std::vector<std::unique_ptr<QProcess>> m_own;      // bus, compositor, pipewire
    std::vector<std::unique_ptr<QProcess>> m_children; // programs of the test
};

} // namespace ombrix::test
