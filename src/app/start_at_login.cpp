/*
 * Switches starting at login on and off by editing the desktop's own record, an autostart file or,
 * on Windows, a Run value. Turning it on passes the stored program path through quoting, entry
 * text and file writing in turn; each step can refuse, and the reason travels back to
 * setSwitchedOn. The record is then read again, and that reading, not the requested value, sets
 * the switch. m_switchedOn is only the last reading, refreshed at construction and after each
 * change.
 */
#include "start_at_login.h"

#include "common/diag.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include "win32/run_key_win32.h"
#endif

namespace ombrix::app {

namespace {

constexpr std::string_view kFailed = "设置开机启动失败: ";

#ifdef Q_OS_WIN
constexpr wchar_t kRunValueName[] = L"Ombrix Toolbox";
#endif

} // namespace

// Two layers of escaping are applied in order: first the Exec quoting, then the file format's own.
// A path /a$b becomes "/a\$b" and then "/a\\$b"; a backslash in the path ends up as four; /opt/50%
// becomes "/opt/50%%".
std::optional<QString> desktopExecArgument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        // Works on UTF-16 units; both halves of a surrogate pair fall through to the plain append,
        // so such characters survive.
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f)
            return std::nullopt;
        // Inside double quotes these four are taken literally only when escaped.
        if (u == u'"' || u == u'`' || u == u'$' || u == u'\\')
            quoted += u'\\';
        // A lone % would start a field code.
        if (u == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    // The file format reads \\ as one backslash before the Exec rules apply.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return quoted;
}

QString autostartEntryPath()
{
    // Read on each call, so writing, reading and removing agree as long as the environment does
    // not change.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory rules ignore a relative value.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/ombrix-toolbox.desktop");
}

std::optional<QString> autostartEntryText(const QString &executable)
{
    const std::optional<QString> exec = desktopExecArgument(executable);
    if (!exec)
        return std::nullopt;
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Ombrix Toolbox\n"
                          "Comment=Starts Ombrix Toolbox at login, so its screenshot hotkey works at once\n"
                          "Exec=")
        + *exec
        + QStringLiteral("\n"
                         "Icon=ombrix-toolbox\n"
                         "Terminal=false\n"
                         "X-GNOME-Autostart-enabled=true\n");
}

// A missing or unreadable file counts as off. A readable one is on unless one of the two keys says
// otherwise, so an entry without either key is active.
bool autostartEntryActive(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Only the main group counts: Hidden=true under another header, such as a desktop
        // action's, is passed over.
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        // Blank lines and comments without an equals sign end here; a line like "#Hidden=true"
        // gets the key "#Hidden", which matches nothing.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        // Trimming both sides lets "Hidden = true" count the same as "Hidden=true".
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // Desktops switch an entry off by writing one of these into it.
        if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            return false;
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
            return false;
    }
    return true;
}

// The returned value is the failure reason, so an empty optional means success.
std::optional<QString> writeAutostartEntry(const QString &path, const QString &executable)
{
    const std::optional<QString> text = autostartEntryText(executable);
    if (!text)
        return QStringLiteral("the program's path cannot be written in an autostart entry: ") + executable;
    const QString dir = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder is already there; a new account may not have an
    // autostart folder yet.
    if (!QDir().mkpath(dir))
        return QStringLiteral("cannot create the folder ") + QDir::toNativeSeparators(dir);
    // QSaveFile writes to a temporary file and puts it in place of the target at commit, so an
    // earlier entry stays whole if any step before that fails.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = text->toUtf8();
    if (file.write(bytes) != bytes.size()) {
        // The reason is taken before cancelWriting, so the later call cannot replace it.
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> removeAutostartEntry(const QString &path)
{
    QFile file(path);
    // A file that is already gone is the wanted result, so switching off twice is no failure.
    if (!file.exists() || file.remove())
        return std::nullopt;
    return file.errorString();
}

// The path is only remembered here; it reaches the desktop's record the next time the switch is
// turned on, so a later setExecutable does not rewrite an existing entry.
StartAtLogin::StartAtLogin(QObject *parent)
    : QObject(parent), m_executable(QCoreApplication::applicationFilePath())
{
    m_switchedOn = readSwitchedOn();
}

bool StartAtLogin::readSwitchedOn() const
{
#ifdef Q_OS_WIN
    // The value's presence alone decides; the command inside is not compared with m_executable.
    return win32::runValue(kRunValueName).has_value();
#else
    return autostartEntryActive(autostartEntryPath());
#endif
}

void StartAtLogin::setSwitchedOn(bool on)
{
    std::optional<QString> failure;
#ifdef Q_OS_WIN
    std::string error;
    const bool ok = on ? win32::setRunValue(kRunValueName,
                                            win32::runCommandFor(QDir::toNativeSeparators(m_executable).toStdWString()),
                                            error)
                       : win32::removeRunValue(kRunValueName, error);
    if (!ok)
        failure = QString::fromStdString(error);
#else
    failure = on ? writeAutostartEntry(autostartEntryPath(), m_executable) : removeAutostartEntry(autostartEntryPath());
#endif
    if (failure)
        diag(kFailed, *failure);
    // Read back even after a failure: if removing the entry failed, for instance, the file is
    // still active and the switch returns to on.
    const bool now = readSwitchedOn();
    // Always told: a switch the user flipped must flip back when the write failed.
    m_switchedOn = now;
    emit switchedOnChanged();
}

} // namespace ombrix::app
