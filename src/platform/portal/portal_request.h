#pragma once
// One call of a desktop portal method that answers through a Request object:
// the reply gives the request's path, the result comes later as its Response
// signal (0 success, 1 cancelled or refused by the user, 2 ended otherwise).
// The Response is subscribed to before the call, on the path the handle
// token predicts, so an answer that comes at once is not missed.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>
#include <functional>

namespace ombrix::platform::portal {

inline constexpr auto kService = "org.freedesktop.portal.Desktop";
inline constexpr auto kPath = "/org/freedesktop/portal/desktop";
inline constexpr auto kRequestInterface = "org.freedesktop.portal.Request";

// A fresh handle token, a valid D-Bus path element ("ombrix_<n>_<random>").
QString newHandleToken();
// The Request path the portal will use for `token` of this connection.
QString requestPath(const QDBusConnection &connection, const QString &token);

struct PortalAnswer {
    // Response code, or -1 when the call itself failed (no portal, no such
    // interface, an error reply); `error` then says why.
    int response = -1;
    QVariantMap results;
    QString error;
};

// Calls `method` with `args`, whose last one is the options map: a
// "handle_token" is added there. `done` runs once, on this thread, unless
// the returned object is deleted first (which also closes the request).
class PortalRequest : public QObject {
    Q_OBJECT
public:
    PortalRequest(QDBusConnection connection, QString interface, QString method, QVariantList args,
                  std::function<void(const PortalAnswer &)> done, QObject *parent = nullptr);
    ~PortalRequest() override;
    void start();

private slots:
    void onResponse(uint response, const QVariantMap &results);

private:
    void subscribe(const QString &path);
    void unsubscribe();
    void finish(const PortalAnswer &answer);

    QDBusConnection m_connection;
    QString m_interface, m_method;
    QVariantList m_args;
    std::function<void(const PortalAnswer &)> m_done;
    QString m_path;
    bool m_finished = false;
};

// Asks whether the portal offers `interface` (its "version" property
// answers); `done` gets an empty text when it does, else the reason. Runs
// `done` on this thread, never after `context` is gone.
void checkPortalOffers(const QDBusConnection &connection, const QString &interface, QObject *context,
                       std::function<void(const QString &why)> done);

} // namespace ombrix::platform::portal
