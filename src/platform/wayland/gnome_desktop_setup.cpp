/*
 * Binds a screenshot key in GNOME through the `gsettings` tool, and reads or clears the stored
 * screenshot answer over D-Bus. The tool runs synchronously in gsettings(), and gsettingsOrThrow()
 * turns a failure into an exception. Values are written as GVariant text by gvariantText() and
 * read back by parseGVariantStrings(). boundKey() recognises the binding by its fixed path and by
 * the exact command text that bindKey() wrote, so both must build that text with
 * gnomeCommandLine().
 */
#include "wayland/gnome_desktop_setup.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <stdexcept>

namespace ombrix::platform {

namespace {

constexpr auto kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr auto kListKey = "custom-keybindings";
// The fixed path identifies our entry, so binding again overwrites it and leaves the user's other
// shortcuts alone. Such settings paths must begin and end with a slash.
constexpr auto kOurPath = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/ombrix-toolbox/";
constexpr auto kBindingName = "Ombrix Toolbox screenshot";
constexpr int kToolWaitMs = 5000;

QString bindingSchema()
{
    // The custom-keybinding schema has no path of its own, so gsettings needs it in the form
    // schema:path.
    return QStringLiteral("%1.custom-keybinding:%2").arg(QLatin1String(kMediaKeys), QLatin1String(kOurPath));
}

struct ToolResult {
    // Stays -1 when the tool is absent, times out or crashes, so a test for 0 covers those cases
    // too.
    int code = -1;
    QString out, err;
};

// `gsettings` with its arguments as given (no shell).
ToolResult gsettings(const QStringList &arguments)
{
    ToolResult r;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (tool.isEmpty()) {
        r.err = QStringLiteral("gsettings is not installed");
        return r;
    }
    QProcess p;
    p.start(tool, arguments);
    // Also false when the process could not start. After the kill, the second wait gives the child
    // time to go before the QProcess is destroyed.
    if (!p.waitForFinished(kToolWaitMs)) {
        p.kill();
        p.waitForFinished(1000);
        r.err = QStringLiteral("gsettings did not answer");
        return r;
    }
    // exitCode() means nothing after a crash, so a crash is reported as -1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    r.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return r;
}

ToolResult gsettingsOrThrow(const QStringList &arguments)
{
    ToolResult r = gsettings(arguments);
    if (r.code != 0)
        throw std::runtime_error(("gsettings " + arguments.value(0) + ": " + (r.err.isEmpty() ? QStringLiteral("failed") : r.err))
                                     .toStdString());
    return r;
}

QStringList keybindingPaths()
{
    const auto list = parseGVariantStrings(gsettingsOrThrow({"get", kMediaKeys, kListKey}).out);
    // An empty list parses well and is no error; only malformed text gets here.
    if (!list)
        throw std::runtime_error("gsettings: unreadable list of custom keybindings");
    return *list;
}

QString bindingValue(const char *key)
{
    const auto v = parseGVariantStrings(gsettingsOrThrow({"get", bindingSchema(), key}).out);
    // Anything but exactly one string reads as empty, which boundKey() then sees as a different
    // command.
    return v && v->size() == 1 ? v->first() : QString();
}

bool isGnome()
{
    // The variable is a colon-separated list: "ubuntu:GNOME" matches on its second entry.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':', Qt::SkipEmptyParts);
    for (const QString &d : desktops)
        if (d.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Whether GNOME's own portal back end lists the shortcuts interface: the
// portal falls back to another desktop's back end (KDE's, where both are
// installed), which cannot bind keys in GNOME.
bool gnomeBackendHasShortcuts()
{
    QString dir = qEnvironmentVariable("XDG_DESKTOP_PORTAL_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral("/usr/share/xdg-desktop-portal/portals");
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.portal")}, QDir::Files);
    for (const QFileInfo &fi : files) {
        QFile f(fi.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QString useIn, interfaces;
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1String("UseIn=")))
                useIn = line.mid(6);
            else if (line.startsWith(QLatin1String("Interfaces=")))
                interfaces = line.mid(11);
        }
        // Both conditions must hold within the same .portal file; a GNOME file without the
        // interface does not count, nor does another desktop's file with it.
        if (useIn.split(';').contains(QLatin1String("gnome"), Qt::CaseInsensitive) &&
            interfaces.split(';').contains(QLatin1String("org.freedesktop.impl.portal.GlobalShortcuts")))
            return true;
    }
    return false;
}

bool shortcutsPortalAnswers()
{
    if (!gnomeBackendHasShortcuts())
        return false;
    QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                    "org.freedesktop.DBus.Properties", "Get");
    m << QStringLiteral("org.freedesktop.portal.GlobalShortcuts") << QStringLiteral("version");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
    // Any proper reply will do; the version number itself is not looked at. An error or a
    // three-second timeout means no.
    return reply.type() == QDBusMessage::ReplyMessage;
}

QDBusMessage permissionStoreCall(const char *method)
{
    return QDBusMessage::createMethodCall("org.freedesktop.impl.portal.PermissionStore",
                                          "/org/freedesktop/impl/portal/PermissionStore",
                                          "org.freedesktop.impl.portal.PermissionStore", method);
}

// A program outside a sandbox has the empty application id.
constexpr auto kHostApp = "";

} // namespace

QString gvariantText(const QString &value)
{
    QString out = QStringLiteral("'");
    for (const QChar c : value) {
        // Quotes and backslashes get a backslash in front: it's becomes 'it\'s'.
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '\'';
}

QString gvariantText(const QStringList &values)
{
    // An empty list has no element to show its type, so the type is written out.
    if (values.isEmpty())
        return QStringLiteral("@as []");
    QStringList parts;
    for (const QString &v : values)
        parts << gvariantText(v);
    return '[' + parts.join(QLatin1String(", ")) + ']';
}

// Reads either one quoted string or a list of them. "['a', 'b']" gives two strings, "@as []" an
// empty list, 'x' one string, and an unquoted 5 gives nullopt.
std::optional<QStringList> parseGVariantStrings(const QString &input)
{
    QString text = input.trimmed();
    if (text.startsWith(QLatin1String("@as ")))
        text = text.mid(4).trimmed();
    const bool list = text.startsWith('[');
    if (list) {
        if (!text.endsWith(']'))
            return std::nullopt;
        text = text.mid(1, text.size() - 2);
    }
    QStringList out;
    int i = 0;
    auto skipSpace = [&] {
        while (i < text.size() && text[i].isSpace())
            ++i;
    };
    skipSpace();
    while (i < text.size()) {
        const QChar quote = text[i];
        if (quote != '\'' && quote != '"')
            return std::nullopt;
        QString s;
        for (++i; i < text.size() && text[i] != quote; ++i) {
            // Drops the backslash and takes the next character as it is, which undoes
            // gvariantText() and keeps an escaped quote from ending the string.
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            s += text[i];
        }
        // The text ran out before the closing quote.
        if (i >= text.size())
            return std::nullopt;
        ++i;
        out << s;
        skipSpace();
        if (i < text.size()) {
            // After a string only a comma may follow, and only inside a list.
            if (!list || text[i] != ',')
                return std::nullopt;
            ++i;
            skipSpace();
        }
    }
    // Without brackets there must be exactly one string, so empty output is not taken for an empty
    // list.
    if (!list && out.size() != 1)
        return std::nullopt;
    return out;
}

QString gnomeAccelerator(const QString &hotkeyValue)
{
    if (hotkeyValue == QLatin1String("F1"))
        return QStringLiteral("F1");
    if (hotkeyValue == QLatin1String("Alt+A"))
        return QStringLiteral("<Alt>a");
    // Any value other than the two above falls back to Ctrl+Alt+A.
    return QStringLiteral("<Control><Alt>a");
}

// The reverse of gnomeAccelerator(): "<Control><Alt>a" sets ctrl and alt, leaves the key "a" and
// gives "Ctrl+Alt+A". An accelerator outside the three known ones, such as "<Super>a", is returned
// unchanged.
QString hotkeyValueOfAccelerator(const QString &accelerator)
{
    static const QRegularExpression part(QStringLiteral("<([^>]*)>"));
    bool ctrl = false, alt = false, other = false;
    auto it = part.globalMatch(accelerator);
    while (it.hasNext()) {
        const QString m = it.next().captured(1).toLower();
        // GTK accelerators may spell Ctrl as Primary, and Mod1 is customarily Alt.
        if (m == QLatin1String("control") || m == QLatin1String("ctrl") || m == QLatin1String("primary"))
            ctrl = true;
        else if (m == QLatin1String("alt") || m == QLatin1String("mod1"))
            alt = true;
        else
            other = true;
    }
    QString key = accelerator;
    key.remove(part);
    key = key.trimmed();
    if (!other && !ctrl && !alt && key.compare(QLatin1String("F1"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("F1");
    if (!other && alt && key.compare(QLatin1String("a"), Qt::CaseInsensitive) == 0)
        return ctrl ? QStringLiteral("Ctrl+Alt+A") : QStringLiteral("Alt+A");
    return accelerator;
}

QString gnomeCommandLine(const QStringList &command)
{
    // Words made only of these characters need no quoting. An empty word does not match and
    // becomes a pair of quotes, so it survives as an argument.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_/.+=:,@%-]+$"));
    QStringList words;
    for (const QString &w : command) {
        if (plain.match(w).hasMatch()) {
            words << w;
        } else {
            QString q = w;
            // A single quote cannot be escaped inside single quotes, so the text is closed, an
            // escaped quote added and the text reopened: it's becomes 'it'\''s'.
            q.replace('\'', QLatin1String("'\\''"));
            words << '\'' + q + '\'';
        }
    }
    return words.join(' ');
}

bool GnomeDesktopSetup::keybindingOffered()
{
    // Worked out once per object, since it starts a process and may block on D-Bus. The
    // environment test comes first and spares other desktops both costs.
    if (!m_offered)
        m_offered = isGnome() && gsettings({"list-keys", kMediaKeys}).code == 0 && !shortcutsPortalAnswers();
    return *m_offered;
}

QString GnomeDesktopSetup::boundKey(const QStringList &command)
{
    // Entries missing from the list are inactive, so leftover values there do not count as bound.
    // A command that differs in any argument gives an empty result as well.
    if (!keybindingPaths().contains(QLatin1String(kOurPath)) || bindingValue("command") != gnomeCommandLine(command))
        return {};
    return hotkeyValueOfAccelerator(bindingValue("binding"));
}

void GnomeDesktopSetup::bindKey(const QString &hotkeyValue, const QStringList &command)
{
    const QString schema = bindingSchema();
    // The three values are written before the path is listed, so a first binding that fails midway
    // leaves no half-filled entry active.
    gsettingsOrThrow({"set", schema, "name", gvariantText(QString::fromLatin1(kBindingName))});
    gsettingsOrThrow({"set", schema, "command", gvariantText(gnomeCommandLine(command))});
    gsettingsOrThrow({"set", schema, "binding", gvariantText(gnomeAccelerator(hotkeyValue))});
    QStringList paths = keybindingPaths();
    // When rebinding, the path is already listed and must not be added twice.
    if (!paths.contains(QLatin1String(kOurPath))) {
        paths << QString::fromLatin1(kOurPath);
        gsettingsOrThrow({"set", kMediaKeys, kListKey, gvariantText(paths)});
    }
}

void GnomeDesktopSetup::unbindKey()
{
    QStringList paths = keybindingPaths();
    // Unlisted first, so the shortcut is inactive before its values go. The list is rewritten only
    // if something was removed, while the resets below run either way and clear leftovers.
    if (paths.removeAll(QLatin1String(kOurPath)))
        gsettingsOrThrow({"set", kMediaKeys, kListKey, gvariantText(paths)});
    const QString schema = bindingSchema();
    for (const char *key : {"binding", "command", "name"})
        gsettingsOrThrow({"reset", schema, key});
}

ScreenshotPermission GnomeDesktopSetup::screenshotPermission()
{
    QDBusMessage m = permissionStoreCall("Lookup");
    m << QStringLiteral("screenshot") << QStringLiteral("screenshot");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return ScreenshotPermission::NotAsked; // no entry yet, or no store
    // a{sas}: application id -> its answers
    QMap<QString, QStringList> table;
    // Qt delivers a map type it has not converted as a QDBusArgument, which is unpacked into the
    // table here.
    const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
    arg >> table;
    // A missing entry yields an empty list, whose value(0) is an empty string, so the result is
    // NotAsked.
    const QStringList answer = table.value(QString::fromLatin1(kHostApp));
    if (answer.value(0) == QLatin1String("no"))
        return ScreenshotPermission::Refused;
    if (answer.value(0) == QLatin1String("yes"))
        return ScreenshotPermission::Granted;
    return ScreenshotPermission::NotAsked;
}

void GnomeDesktopSetup::forgetScreenshotAnswer()
{
    // Removes the answer for this application id alone; the next lookup then finds none and
    // reports NotAsked. An error reply from the store is thrown with its message.
    QDBusMessage m = permissionStoreCall("DeletePermission");
    m << QStringLiteral("screenshot") << QStringLiteral("screenshot") << QString::fromLatin1(kHostApp);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error(("permission store: " + reply.errorMessage()).toStdString());
}

} // namespace ombrix::platform
