// A stand-in for xdg-desktop-portal on a test's own session bus: the
// Screenshot and GlobalShortcuts interfaces of org.freedesktop.portal.Desktop
// with answers chosen on the command line, and a log of every call.
//
//   fake_portal --log FILE [--screenshot ok|refuse|end|error|absent]
//               [--picture PNG] [--out DIR] [--reuse-file PATH]
//               [--shortcuts ok|absent|refuse-create|bind-refused-listed|bind-refused]
//
// --picture: the PNG copied to a new file in --out for each screenshot (the
// portal's own temporary file); --reuse-file: answer with that existing file
// instead, written earlier, as a portal that points at a user's file would.
// A call of org.ombrix.FakePortal.Activate(s id, s token) on the portal path
// emits GlobalShortcuts.Activated for the newest session.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

// One shortcut as the portal protocol carries it, a structure of a string and a property map
// (sa{sv}); the list is an array of these. Id and properties must stay in this order on the wire.
struct Shortcut {
    QString id;
    QVariantMap properties;
};
using ShortcutList = QList<Shortcut>;

} // namespace

// The macro specialises a Qt template and so must stand at global scope, which is why the unnamed
// namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(Shortcut)
Q_DECLARE_METATYPE(ShortcutList)

namespace {

// Found by argument-dependent lookup, so it has to live in the same namespace as Shortcut. The
// registration in main() builds the list's marshalling on this operator and the next one.
QDBusArgument &operator<<(QDBusArgument &arg, const Shortcut &s)
{
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

// Must read the fields in the order in which the operator above writes them.
const QDBusArgument &operator>>(const QDBusArgument &arg, Shortcut &s)
{
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
// The time an Activated signal carries (ms); nothing reads it, so a fixed one.
constexpr quint64 kActivationTimestamp = 1782777600000;

// Gives the argument after the name, taken as it stands. If the name is missing, or is the last
// argument with nothing after it, the fallback is returned.
QString option(const QStringList &args, const QString &name, const QString &fallback = {})
{
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

// Accepts the shapes in which QtDBus may hand over a list: still marshalled, wrapped in a D-Bus
// variant (unwrapped by calling itself), or already converted. Anything else, a missing option
// included, gives an empty list.
ShortcutList shortcutsOf(const QVariant &v)
{
    ShortcutList list;
    if (v.canConvert<QDBusArgument>())
        v.value<QDBusArgument>() >> list;
    else if (v.userType() == qMetaTypeId<QDBusVariant>())
        return shortcutsOf(v.value<QDBusVariant>().variant());
    else
        list = v.value<ShortcutList>();
    return list;
}

// The log's form of a list: id and preferred trigger joined by a colon, entries by commas. A
// shortcut without a trigger keeps its colon, as in "a:CTRL+s,b:".
QString describe(const ShortcutList &list)
{
    QStringList parts;
    for (const Shortcut &s : list)
        parts << s.id + ':' + s.properties.value("preferred_trigger").toString();
    return parts.join(',');
}

// Turns a unique bus name into one path element, by the portal's rule: ":1.42" becomes "1_42".
QString senderElement(const QString &sender)
{
    QString s = sender;
    if (s.startsWith(':'))
        s.remove(0, 1);
    return s.replace('.', '_');
}

// One object answers for the whole path tree: the portal itself and the request and session paths
// below it. handleMessage() sorts the calls by interface and member, the modes from the command
// line choose the outcome, and slow calls finish through answer(). Sessions are kept in the order
// of their creation, each with the shortcuts last accepted for it.
class FakePortal : public QDBusVirtualObject {
public:
    explicit FakePortal(const QStringList &args)
        : m_screenshot(option(args, "--screenshot", "ok")), m_picture(option(args, "--picture")),
          m_out(option(args, "--out", QDir::tempPath())), m_reuse(option(args, "--reuse-file")),
          m_shortcuts(option(args, "--shortcuts", "ok")), m_log(option(args, "--log"))
    {
    }

    QString introspect(const QString &) const override { return {}; }

    // Every branch sends its own reply and returns true. Returning false would tell QtDBus that
    // the call was not handled, and it would then send an error itself.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString iface = message.interface(), member = message.member();
        const QVariantList a = message.arguments();
        // Clients read a version property to learn whether an interface exists. The property's
        // name isn't looked at: an offered interface answers 1, an absent one an error.
        if (iface == "org.freedesktop.DBus.Properties" && member == "Get") {
            const QString wanted = a.value(0).toString();
            const bool offered = (wanted == "org.freedesktop.portal.Screenshot" && m_screenshot != "absent") ||
                                 (wanted == "org.freedesktop.portal.GlobalShortcuts" && m_shortcuts != "absent");
            if (!offered) {
                connection.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownInterface",
                                                         "No such interface " + wanted));
                return true;
            }
            // The method returns a variant, so the number needs the QDBusVariant wrapper; a bare
            // uint would go out with a different signature.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (iface == "org.freedesktop.portal.Screenshot" && member == "Screenshot")
            return screenshot(message, connection);
        if (iface == "org.freedesktop.portal.GlobalShortcuts" && m_shortcuts != "absent")
            return shortcuts(message, connection);
        if (iface == "org.freedesktop.portal.Session" && member == "Close") {
            // A session is closed on its own object path, whose last element is the token the
            // client chose; that token is what the log shows.
            log("SessionClose " + message.path().section('/', -1));
            m_sessions.removeAll(message.path());
            connection.send(message.createReply());
            return true;
        }
        if (iface == "org.ombrix.FakePortal" && member == "Activate") {
            if (m_sessions.isEmpty()) {
                connection.send(message.createErrorReply("org.ombrix.Error", "no session"));
                return true;
            }
            QVariantMap options;
            // Left out when empty, so that a test can also play an activation that comes without a
            // token.
            if (!a.value(1).toString().isEmpty())
                options.insert("activation_token", a.value(1).toString());
            QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, "org.freedesktop.portal.GlobalShortcuts",
                                                             "Activated");
            signal << QVariant::fromValue(QDBusObjectPath(m_sessions.last())) << a.value(0).toString()
                   << kActivationTimestamp << options;
            // Sent before the reply to Activate, and a bus keeps one sender's order.
            connection.send(signal);
            log("Activated " + a.value(0).toString());
            connection.send(message.createReply());
            return true;
        }
        if (iface == "org.freedesktop.portal.Request" && member == "Close") {
            connection.send(message.createReply());
            return true;
        }
        connection.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod",
                                                 "No such method " + iface + "." + member));
        return true;
    }

private:
    QString requestPath(const QDBusMessage &message, const QVariantMap &options) const
    {
        // The client can work out this path from its own bus name and token and subscribe before
        // it calls. Sender ":1.42" with token "t1" gives a path ending in request/1_42/t1.
        return QString("/org/freedesktop/portal/desktop/request/%1/%2")
            .arg(senderElement(message.service()), options.value("handle_token").toString());
    }

    // Replies with the request path, then sends the Response a moment later.
    void answer(const QDBusMessage &message, const QDBusConnection &connection, const QString &path, uint code,
                const QVariantMap &results)
    {
        // The call itself returns just the path; the outcome follows as a signal on it. By the
        // portal's convention 0 is success, 1 a refusal by the user and 2 any other end.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        // The timer fires after this function has returned, so the lambda takes copies and none of
        // the references.
        QDBusConnection c = connection;
        QTimer::singleShot(10, [c, path, code, results]() mutable {
            QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
            signal << code << results;
            c.send(signal);
        });
    }

    bool screenshot(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(1));
        // Logged before the mode is looked at, so refused and failing calls appear in the log too.
        log(QString("Screenshot interactive=%1").arg(options.value("interactive").toBool() ? "true" : "false"));
        const QString path = requestPath(message, options);
        // These two fail in the method reply itself, and no Response signal follows; "refuse" and
        // "end" below accept the call first.
        if (m_screenshot == "absent" || m_screenshot == "error") {
            connection.send(message.createErrorReply("org.freedesktop.portal.Error.Failed", "screenshot failed"));
            return true;
        }
        if (m_screenshot == "refuse") {
            answer(message, connection, path, 1, {});
            return true;
        }
        if (m_screenshot == "end") {
            answer(message, connection, path, 2, {});
            return true;
        }
        QString file = m_reuse;
        if (file.isEmpty()) {
            file = QDir(m_out).filePath(QString("Screenshot_%1.png").arg(++m_count));
            // QFile::copy does not overwrite, so a file left by an earlier run would otherwise be
            // served in place of the new picture.
            QFile::remove(file);
            QFile::copy(m_picture, file);
            // The copy takes over the source's permissions; from a read-only picture it would be
            // read-only as well.
            QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        log("wrote " + file);
        answer(message, connection, path, 0, {{"uri", QUrl::fromLocalFile(file).toString()}});
        return true;
    }

    bool shortcuts(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QString member = message.member();
        const QVariantList a = message.arguments();
        if (member == "CreateSession") {
            const QVariantMap options = qdbus_cast<QVariantMap>(a.value(0));
            log("CreateSession " + describe(shortcutsOf(options.value("shortcuts"))));
            const QString path = requestPath(message, options);
            // No session is recorded in this mode, so a later Activate has none to signal and gets
            // its error reply.
            if (m_shortcuts == "refuse-create") {
                answer(message, connection, path, 2, {});
                return true;
            }
            const QString session = QString("/org/freedesktop/portal/desktop/session/%1/%2")
                                        .arg(senderElement(message.service()),
                                             options.value("session_handle_token").toString());
            m_sessions << session;
            // Shortcuts given at creation count as held already. This is what lets ListShortcuts
            // show them after a refused binding.
            m_held[session] = shortcutsOf(options.value("shortcuts"));
            answer(message, connection, path, 0, {{"session_handle", session}});
            return true;
        }
        if (member == "BindShortcuts") {
            const QString session = a.value(0).value<QDBusObjectPath>().path();
            const ShortcutList list = shortcutsOf(a.value(1));
            const QVariantMap options = qdbus_cast<QVariantMap>(a.value(3));
            log("BindShortcuts " + describe(list));
            const QString path = requestPath(message, options);
            // Both modes refuse with 2 and differ in what ListShortcuts says afterwards:
            // "bind-refused-listed" keeps the shortcuts from CreateSession, "bind-refused" forgets
            // them and the list is empty.
            if (m_shortcuts == "bind-refused-listed" || m_shortcuts == "bind-refused") {
                if (m_shortcuts == "bind-refused")
                    m_held.remove(session);
                answer(message, connection, path, 2, {});
                return true;
            }
            // The new list replaces the old one as a whole; nothing is merged.
            m_held[session] = list;
            answer(message, connection, path, 0, {{"shortcuts", QVariant::fromValue(list)}});
            return true;
        }
        if (member == "ListShortcuts") {
            const QString session = a.value(0).value<QDBusObjectPath>().path();
            const QVariantMap options = qdbus_cast<QVariantMap>(a.value(1));
            log("ListShortcuts");
            // A session without an entry gets an empty list and still a successful answer.
            answer(message, connection, requestPath(message, options), 0,
                   {{"shortcuts", QVariant::fromValue(m_held.value(session))}});
            return true;
        }
        connection.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", member));
        return true;
    }

    // Opens and closes the file for each line, so a test can read a line while this program is
    // still running. Appending keeps what the file already held.
    void log(const QString &line)
    {
        QFile f(m_log);
        if (f.open(QIODevice::Append))
            f.write(line.toUtf8() + '\n');
    }

    QString m_screenshot, m_picture, m_out, m_reuse, m_shortcuts, m_log;
    int m_count = 0;
    // Newest last, which is the one Activate uses.
    QStringList m_sessions;
    QHash<QString, ShortcutList> m_held;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Both types must be registered before the first message is handled, or lists could not be
    // read or sent.
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<ShortcutList>();
    const QStringList args = app.arguments();
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakePortal portal(args);
    // The object is in place before the name is taken, so a client that waits for the name finds
    // it answering. SubPath brings in calls on the request and session paths as well.
    if (!bus.registerVirtualObject(kPortalPath, &portal, QDBusConnection::SubPath) ||
        !bus.registerService("org.freedesktop.portal.Desktop")) {
        std::fprintf(stderr, "fake portal: cannot take the portal's name\n");
        return 1;
    }
    return app.exec();
}
