#include "portal/portal_hotkey_service.h"

#include "portal/portal_request.h"
#include "common/step_timing.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusObjectPath>

namespace ombrix::platform::portal {

namespace {

constexpr auto kInterface = "org.freedesktop.portal.GlobalShortcuts";

// One entry of a(sa{sv}): the shortcut's id and its properties.
struct Shortcut {
    QString id;
    QVariantMap properties;
};
using ShortcutList = QList<Shortcut>;

} // namespace
} // namespace ombrix::platform::portal

// The macro has to stand at global scope and before the types are first used in a QVariant, so the
// namespace is closed and reopened around it.
Q_DECLARE_METATYPE(ombrix::platform::portal::Shortcut)
Q_DECLARE_METATYPE(ombrix::platform::portal::ShortcutList)

namespace ombrix::platform::portal {

namespace {

// Id first, then properties: the order of writing makes the D-Bus signature (sa{sv}), and the
// reader below must follow the same order.
QDBusArgument &operator<<(QDBusArgument &arg, const Shortcut &s)
{
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, Shortcut &s)
{
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

void registerTypes()
{
    // The static makes registration happen once, however many services are built. Without it
    // QtDBus could not marshal a ShortcutList as an argument.
    static const bool done = [] {
        qDBusRegisterMetaType<Shortcut>();
        qDBusRegisterMetaType<ShortcutList>();
        return true;
    }();
    Q_UNUSED(done);
}

QString keyName(uint32_t vk)
{
    // Covers F1 to F24, 0x70 to 0x87; 0x7B gives 0x7B - 0x70 + 1 = 12, so "F12".
    if (vk >= kVkF1 && vk < kVkF1 + 24)
        return QStringLiteral("F%1").arg(vk - kVkF1 + 1);
    // Letters come in as capitals and go out in lower case: 'A' becomes "a".
    if (vk >= 'A' && vk <= 'Z')
        return QString(QChar(char(vk - 'A' + 'a')));
    if (vk >= '0' && vk <= '9')
        return QString(QChar(char(vk)));
    return {};
}

} // namespace

QString sessionToken(const QString &trigger)
{
    QString token = QStringLiteral("ombrix_toolbox_") + trigger;
    // The portal makes the token part of an object path, where only ASCII letters, digits and
    // underscores are allowed. "CTRL+ALT+a" gives "ombrix_toolbox_CTRL_ALT_a".
    for (QChar &c : token)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    return token;
}

QString portalTrigger(const HotKey &hotKey)
{
    const QString key = keyName(hotKey.virtualKey);
    if (key.isEmpty())
        return {};
    // The order is fixed, whatever order the user pressed the keys in, so one combination has one
    // trigger text and thus one session token. ModAlt | ModShift (1 + 4 = 5) with 'A' gives
    // "ALT+SHIFT+a".
    QStringList parts;
    if (hotKey.modifiers & ModControl)
        parts << QStringLiteral("CTRL");
    if (hotKey.modifiers & ModAlt)
        parts << QStringLiteral("ALT");
    if (hotKey.modifiers & ModShift)
        parts << QStringLiteral("SHIFT");
    if (hotKey.modifiers & ModMeta)
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(QLatin1Char('+'));
}

PortalHotkeyService::PortalHotkeyService(QDBusConnection connection, QObject *parent)
    : QObject(parent), m_connection(std::move(connection))
{
    registerTypes();
}

PortalHotkeyService::~PortalHotkeyService()
{
    // Also deletes the outstanding requests, whose callbacks hold `this`.
    closeSession();
    for (const auto &r : std::as_const(m_requests))
        delete r.data();
}

QVariant PortalHotkeyService::shortcutList() const
{
    QVariantMap props;
    props.insert(QStringLiteral("description"), QStringLiteral("Take a screenshot"));
    // Only a wish: the desktop decides which keys it really binds.
    props.insert(QStringLiteral("preferred_trigger"), m_trigger);
    return QVariant::fromValue(ShortcutList{{QString::fromLatin1(kShortcutId), props}});
}

void PortalHotkeyService::registerHotKey(const HotKey &hotKey, std::function<void()> onKeyDown)
{
    // The old session goes first, so two registrations never coexist in this object.
    closeSession();
    const quint64 generation = ++m_generation;
    m_onKeyDown = std::move(onKeyDown);
    m_trigger = portalTrigger(hotKey);
    // One subscription serves all later sessions, as onActivated filters by session. If connecting
    // failed, the flag stays false and the next registration tries again.
    if (!m_subscribed) {
        m_subscribed = m_connection.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                            QString::fromLatin1(kInterface), QStringLiteral("Activated"), this,
                                            SLOT(onActivated(QDBusMessage)));
    }
    checkPortalOffers(m_connection, QString::fromLatin1(kInterface), this, [this, generation](const QString &why) {
        if (generation != m_generation)
            return;
        if (!why.isEmpty())
            fail(generation, why);
        else
            createSession(generation);
    });
}

void PortalHotkeyService::createSession(quint64 generation)
{
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), sessionToken(m_trigger));
    // Read by portals that register shortcuts only at session creation.
    options.insert(QStringLiteral("shortcuts"), shortcutList());
    auto *request = new PortalRequest(
        m_connection, QString::fromLatin1(kInterface), QStringLiteral("CreateSession"), {options},
        [this, generation](const PortalAnswer &answer) {
            if (generation != m_generation)
                return;
            // 0 is success. A negative response comes with its own error text, a positive one is
            // the portal's code and is put into the message.
            if (answer.response != 0) {
                fail(generation, answer.response < 0
                                     ? answer.error
                                     : QStringLiteral("the desktop did not open a shortcuts session (response %1)")
                                           .arg(answer.response));
                return;
            }
            const QVariant handle = answer.results.value(QStringLiteral("session_handle"));
            // The handle is accepted both as an object path and as a plain string, since portals
            // document it as a string although it names an object.
            m_session = handle.canConvert<QDBusObjectPath>() && handle.userType() == qMetaTypeId<QDBusObjectPath>()
                ? handle.value<QDBusObjectPath>().path()
                : handle.toString();
            if (m_session.isEmpty()) {
                fail(generation, QStringLiteral("the desktop gave no shortcuts session"));
                return;
            }
            bindShortcuts(generation);
        },
        this);
    // Listed before it starts, so closeSession can delete it while the answer is outstanding.
    m_requests.append(request);
    request->start();
}

void PortalHotkeyService::bindShortcuts(quint64 generation)
{
    auto *request = new PortalRequest(
        m_connection, QString::fromLatin1(kInterface), QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(m_session)), shortcutList(), QString(), QVariantMap()},
        [this, generation](const PortalAnswer &answer) {
            if (generation != m_generation)
                return;
            if (answer.response == 0) {
                m_bound = true;
                emit bound();
                return;
            }
            // Portals that took the shortcut with the session may still
            // refuse the binding call: ask what the session holds.
            listShortcuts(generation, answer.response < 0
                                          ? answer.error
                                          : QStringLiteral("the desktop did not bind the shortcut (response %1)")
                                                .arg(answer.response));
        },
        this);
    m_requests.append(request);
    request->start();
}

// Second chance after a refused binding. `bindError` travels along because the refusal, not the
// outcome of this query, is what the user should be told.
void PortalHotkeyService::listShortcuts(quint64 generation, const QString &bindError)
{
    auto *request = new PortalRequest(
        m_connection, QString::fromLatin1(kInterface), QStringLiteral("ListShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap()},
        [this, generation, bindError](const PortalAnswer &answer) {
            if (generation != m_generation)
                return;
            bool held = false;
            if (answer.response == 0) {
                const QVariant list = answer.results.value(QStringLiteral("shortcuts"));
                ShortcutList shortcuts;
                // A nested D-Bus list normally arrives still packed in a QDBusArgument and must be
                // read out with the operator above; otherwise the variant is taken as a ready
                // list.
                if (list.canConvert<QDBusArgument>())
                    list.value<QDBusArgument>() >> shortcuts;
                else
                    shortcuts = list.value<ShortcutList>();
                for (const Shortcut &s : std::as_const(shortcuts))
                    held = held || s.id == QLatin1String(kShortcutId);
            }
            // Also reached when the query itself failed, since `held` then stays false.
            if (!held) {
                fail(generation, bindError);
                return;
            }
            m_bound = true;
            emit bound();
        },
        this);
    m_requests.append(request);
    request->start();
}

// Reports on two ways, the signal and the handler. The session is left open; the next registration
// or unregisterAll closes it.
void PortalHotkeyService::fail(quint64 generation, const QString &why)
{
    if (generation != m_generation)
        return;
    m_bound = false;
    emit failed(why);
    if (m_onFailure)
        m_onFailure(why.toStdString());
}

void PortalHotkeyService::closeSession()
{
    // Raised before the requests are dropped, so an answer still under way is already out of date.
    // The signal subscription and the failure handler survive for the next registration.
    ++m_generation;
    for (const auto &r : std::as_const(m_requests))
        delete r.data();
    m_requests.clear();
    // Sent without waiting for a reply, so closing does not block; with no connection there is
    // nobody to tell.
    if (!m_session.isEmpty() && m_connection.isConnected())
        m_connection.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(kService), m_session,
                                                              QStringLiteral("org.freedesktop.portal.Session"),
                                                              QStringLiteral("Close")));
    m_session.clear();
    m_bound = false;
}

void PortalHotkeyService::unregisterAll()
{
    closeSession();
    m_onKeyDown = nullptr;
}

void PortalHotkeyService::onActivated(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (args.size() < 2 || m_session.isEmpty())
        return;
    const QString session = args.at(0).value<QDBusObjectPath>().path();
    if (session != m_session || args.at(1).toString() != QLatin1String(kShortcutId))
        return;
    markStep("key");
    m_lastToken.clear();
    if (args.size() >= 4) {
        const QVariantMap options = qdbus_cast<QVariantMap>(args.at(3));
        m_lastToken = options.value(QStringLiteral("activation_token")).toString();
    }
    if (!m_lastToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", m_lastToken.toUtf8());
    if (m_onKeyDown)
        m_onKeyDown();
}

} // namespace ombrix::platform::portal
