#pragma once
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>

namespace ombrix::channel {

// A failure answered by a channel handler, or a call that nobody answers.
class ChannelError : public std::runtime_error {
public:
    ChannelError(QString code, const QString &message)
        : std::runtime_error(message.toStdString()), m_code(std::move(code)) {}
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// A handler answers calls on one channel. It returns the call's result, or
// throws ChannelError (or any std::exception) for a failure; a method it does
// not know ends in notImplemented().
using MethodHandler = std::function<QVariant(const QString &method, const QVariant &arguments)>;

[[noreturn]] void notImplemented(const QString &channel, const QString &method);

// Named channels between the program and its host. The host (start-up code)
// registers handlers; the program calls methods by channel name. Calls are
// answered on a later turn of the event loop, so the caller never blocks and
// the window keeps painting while the host works.
class NamedChannels {
public:
    static void setMethodCallHandler(const QString &channel, MethodHandler handler);
    static void removeMethodCallHandler(const QString &channel);
    static bool hasHandler(const QString &channel);

    // Calls `method` on `channel`. Exactly one of onSuccess and onError runs
    // later, unless `context` is destroyed first. onError gets the error text.
    static void invokeMethod(const QString &channel, const QString &method, const QVariant &arguments,
                             QObject *context, std::function<void(const QVariant &)> onSuccess,
                             std::function<void(const QString &)> onError);
};

} // namespace ombrix::channel
