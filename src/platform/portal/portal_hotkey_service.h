#pragma once
// The screenshot hotkey through org.freedesktop.portal.GlobalShortcuts: one
// session holding the shortcut "screenshot" with the user's combination as
// its preferred trigger. The desktop may show the user its own dialog and
// may bind another combination; its Activated signal starts the action.
#include "hotkey_service.h"
#include "portal/portal_request.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace ombrix::platform::portal {



inline constexpr auto kShortcutId = "screenshot";

// The trigger text the GlobalShortcuts portal takes: "F1", "ALT+a",
// "CTRL+ALT+a". Empty for a key it has no name for.
QString portalTrigger(const HotKey &hotKey);

// The session's handle token for a trigger: the same on every start. KDE
// Plasma 5.27 names its shortcut component after it and keeps the component,
// with its key, after the session ends: a new name each start would leave the
// key with an old component and the new one without it.
QString sessionToken(const QString &trigger);

class PortalHotkeyService final : public QObject, public HotkeyService {
    Q_OBJECT
public:
    explicit PortalHotkeyService(QDBusConnection connection, QObject *parent = nullptr);
    ~PortalHotkeyService() override;

    // Never throws: the portal answers later; a failure then goes to the
    // failure handler.
    void registerHotKey(const HotKey &hotKey, std::function<void()> onKeyDown) override;
    void unregisterAll() override;
    void setFailureHandler(std::function<void(const std::string &)> handler) override
    {
        m_onFailure = std::move(handler);
    }

    // The session in use, once the portal made it; empty before and after.
    QString sessionHandle() const { return m_session; }
    bool isBound() const { return m_bound; }
    // The activation token of the latest activation (empty when the portal gave none).
    QString lastActivationToken() const { return m_lastToken; }

signals:
    // The shortcut is registered with the desktop.
    void bound();
    void failed(const QString &why);

private slots:
    void onActivated(const QDBusMessage &message);

private:
    void createSession(quint64 generation);
    void bindShortcuts(quint64 generation);
    void listShortcuts(quint64 generation, const QString &bindError);
    void fail(quint64 generation, const QString &why);
    void closeSession();
    QVariant shortcutList() const;

    QDBusConnection m_connection;
    std::function<void()> m_onKeyDown;
    std::function<void(const std::string &)> m_onFailure;
    QString m_trigger;
    QString m_session;
    bool m_bound = false;
    bool m_subscribed = false;
    QString m_lastToken;
    quint64 m_generation = 0;
    QList<QPointer<PortalRequest>> m_requests;
};

} // namespace ombrix::platform::portal
