/*
 * Routes method calls by channel name to handlers kept in one table for the whole process.
 * invokeMethod queues each call on the event loop, looks up the handler when the call's turn
 * comes, and passes the result or an error text to the matching callback. The table has no lock,
 * so registration and calls belong on one thread.
 */
#include "channel.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace ombrix::channel {

namespace {

QHash<QString, MethodHandler> &handlers()
{
    static QHash<QString, MethodHandler> table;
    return table;
}

QString missingText(const QString &channel, const QString &method)
{
    return QStringLiteral("MissingPluginException(No implementation found for method %1 on channel %2)")
        .arg(method, channel);
}

} // namespace

void notImplemented(const QString &channel, const QString &method)
{
    throw ChannelError(QStringLiteral("notImplemented"), missingText(channel, method));
}

void NamedChannels::setMethodCallHandler(const QString &channel, MethodHandler handler)
{
    // An empty handler unregisters the channel; a second handler for the same channel replaces the
    // first.
    if (handler)
        handlers().insert(channel, std::move(handler));
    else
        handlers().remove(channel);
}

void NamedChannels::removeMethodCallHandler(const QString &channel) { handlers().remove(channel); }

bool NamedChannels::hasHandler(const QString &channel) { return handlers().contains(channel); }

void NamedChannels::invokeMethod(const QString &channel, const QString &method, const QVariant &arguments,
                                 QObject *context, std::function<void(const QVariant &)> onSuccess,
                                 std::function<void(const QString &)> onError)
{
    QPointer<QObject> guard(context);
    // Remembered separately because a null guard alone cannot tell a destroyed context from a call
    // made without one.
    const bool hadContext = context != nullptr;
    QTimer::singleShot(0, context ? context : QCoreApplication::instance(),
                       [=, onSuccess = std::move(onSuccess), onError = std::move(onError)]() {
        if (hadContext && !guard)
            return;
        // Looked up when the call is answered, as a host would.
        const auto it = handlers().constFind(channel);
        if (it == handlers().constEnd()) {
            if (onError)
                onError(missingText(channel, method));
            return;
        }
        const MethodHandler handler = it.value(); // a handler may replace itself
        QVariant result;
        try {
            result = handler(method, arguments);
        } catch (const ChannelError &e) {
            // Caught before std::exception, its base, so that the text passes unchanged: "busy"
            // stays "busy", while another exception gives "PlatformException(error, busy)".
            if (onError)
                onError(QString::fromStdString(e.what()));
            return;
        } catch (const std::exception &e) {
            if (onError)
                onError(QStringLiteral("PlatformException(error, %1)").arg(QString::fromStdString(e.what())));
            return;
        }
        // Called outside the try block, so an exception thrown by onSuccess is not also reported
        // through onError.
        if (onSuccess)
            onSuccess(result);
    });
}

} // namespace ombrix::channel
