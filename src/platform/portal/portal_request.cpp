/*
 * Sends a desktop portal call over D-Bus and waits for its answer. start() puts a fresh token in
 * the options, subscribes to the Response on the path predicted from it, then makes the call; the
 * method's reply can move the subscription to another path. A Response, an error reply or a
 * missing bus all end in finish(), which lets only the first through to the callback.
 * checkPortalOffers() stands apart and reads one property to learn whether an interface is there.
 */
#include "portal/portal_request.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QRandomGenerator>

namespace ombrix::platform::portal {

// The counter keeps the tokens of one process apart, and the random part, padded to eight hex
// digits, sets them apart from other runs, as in ombrix_1_0000beef.
QString newHandleToken()
{
    static quint32 counter = 0;
    return QStringLiteral("ombrix_%1_%2").arg(++counter).arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
}

QString requestPath(const QDBusConnection &connection, const QString &token)
{
    // The unique bus name is made fit for a path element: with :1.42 and token ombrix_1_0000beef
    // the path ends in 1_42/ombrix_1_0000beef.
    QString sender = connection.baseService();
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

PortalRequest::PortalRequest(QDBusConnection connection, QString interface, QString method, QVariantList args,
                             std::function<void(const PortalAnswer &)> done, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_interface(std::move(interface)),
      m_method(std::move(method)), m_args(std::move(args)), m_done(std::move(done))
{
}

PortalRequest::~PortalRequest()
{
    unsubscribe();
    // An empty path means start() never got as far as subscribing, so there is no request to
    // close.
    if (!m_finished && !m_path.isEmpty()) {
        // Nobody waits for the answer any more: let the portal drop it.
        m_connection.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(kService), m_path,
                                                              QString::fromLatin1(kRequestInterface),
                                                              QStringLiteral("Close")));
    }
}

void PortalRequest::subscribe(const QString &path)
{
    // Kept because unsubscribe() and the Close call in the destructor both need the path in use.
    m_path = path;
    m_connection.connect(QString::fromLatin1(kService), path, QString::fromLatin1(kRequestInterface),
                         QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::unsubscribe()
{
    if (m_path.isEmpty())
        return;
    m_connection.disconnect(QString::fromLatin1(kService), m_path, QString::fromLatin1(kRequestInterface),
                            QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::start()
{
    if (!m_connection.isConnected()) {
        finish({-1, {}, QStringLiteral("no D-Bus session bus")});
        return;
    }
    const QString token = newHandleToken();
    // The options come off the end of the list as a copy, so they must be appended again once the
    // token is in. With no arguments at all, the new map becomes the only one.
    QVariantMap options = m_args.isEmpty() ? QVariantMap() : m_args.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    m_args.append(options);
    subscribe(requestPath(m_connection, token));

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       m_interface, m_method);
    call.setArguments(m_args);
    // Generous: the first call may start the portal, and some portals
    // answer the method only after asking the user.
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, 120000), this);
    // The watcher is a child of this request, so deleting the request drops the pending reply and
    // the lambda cannot run on a dead object.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            finish({-1, {}, reply.error().name() + QStringLiteral(": ") + reply.error().message()});
            return;
        }
        // Older portals ignore the token and choose the path themselves.
        const QString path = reply.value().path();
        // The Response can arrive before this reply, and then there is nothing left to listen for.
        // unsubscribe() has to go first: it works on m_path, which subscribe() overwrites.
        if (!m_finished && path != m_path) {
            unsubscribe();
            subscribe(path);
        }
    });
}

void PortalRequest::onResponse(uint response, const QVariantMap &results)
{
    finish({int(response), results, {}});
}

void PortalRequest::finish(const PortalAnswer &answer)
{
    // An error reply after a Response, or a second Response, stops here.
    if (m_finished)
        return;
    m_finished = true;
    unsubscribe();
    // Moved to a local before it runs, so the callback stays alive even if it deletes this
    // request; no member is touched after the call.
    if (auto done = std::move(m_done)) {
        m_done = nullptr;
        done(answer);
    }
}

void checkPortalOffers(const QDBusConnection &connection, const QString &interface, QObject *context,
                       std::function<void(const QString &why)> done)
{
    // Without a bus, done runs before this function returns; otherwise it runs later from the
    // event loop.
    if (!connection.isConnected()) {
        done(QStringLiteral("no D-Bus session bus"));
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({interface, QStringLiteral("version")});
    auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(get, 30000), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [interface, done](QDBusPendingCallWatcher *w) {
                         w->deleteLater();
                         const QDBusMessage reply = w->reply();
                         // A normal reply counts whatever version it carries. An error reply,
                         // including the one made when the 30 seconds run out, becomes the reason.
                         if (reply.type() == QDBusMessage::ReplyMessage) {
                             done(QString());
                             return;
                         }
                         done(QStringLiteral("the desktop portal does not offer %1 (%2: %3)")
                                  .arg(interface, reply.errorName(), reply.errorMessage()));
                     });
}

} // namespace ombrix::platform::portal
