/*
 * Carries the capture command from a newly launched process to the copy already running, over a
 * local socket. The sender writes one line and waits for a one-line answer; the listener answers,
 * emits captureRequested with the token and closes the connection. Both ends take the path from
 * instanceSocketPath, and listening must come after the instance lock is won, because listen
 * removes whatever socket is at that path.
 */
#include "instance_channel.h"

#include "single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <cstring>

namespace ombrix::app {

namespace {
constexpr int kMaxLine = 4096; // a token is far shorter
}

QString instanceSocketPath()
{
#ifdef _WIN32
    // A named pipe of the user's session.
    return QStringLiteral("ombrix_broker_toolbox_%1").arg(qEnvironmentVariable("USERNAME"));
#else
    // Derived from the lock's folder, so lock and socket move together if that folder changes.
    return QFileInfo(instanceLockPath()).dir().filePath(QStringLiteral("ombrix_broker_toolbox.sock"));
#endif
}

bool hasCaptureArgument(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kCaptureArgument) == 0)
            return true;
    return false;
}

bool sendCaptureRequest(const QString &socketPath, const QString &activationToken, int timeoutMs)
{
    // One clock covers connecting, writing and reading, so the steps share timeoutMs instead of
    // each getting it anew.
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray line = "capture";
    if (!activationToken.isEmpty())
        line += ' ' + activationToken.toUtf8();
    line += '\n';
    socket.write(line);
    // At least 1 ms, because Qt reads a wait of -1 as no time limit. With 2000 allowed and 2001
    // gone, the plain difference would be exactly that.
    if (!socket.waitForBytesWritten(std::max(1, timeoutMs - int(clock.elapsed()))))
        return false;
    QByteArray answer;
    // The answer may arrive in pieces, so reading goes on until a newline, the time limit or a
    // closed connection.
    while (!answer.contains('\n') && clock.elapsed() < timeoutMs) {
        if (!socket.waitForReadyRead(std::max(1, timeoutMs - int(clock.elapsed()))))
            break;
        answer += socket.readAll();
    }
    return answer.startsWith("ok\n");
}

InstanceChannel::InstanceChannel(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    // Limits connections to the user who runs this process.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            // Each socket is freed once its connection ends; otherwise it would live as long as
            // the server that owns it.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QPointer<QLocalSocket> guard(socket);
            connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
                if (!guard)
                    return;
                // An incomplete line stays in the socket's buffer and is looked at again on the
                // next readyRead; past kMaxLine bytes the connection is dropped so the buffer
                // cannot keep growing.
                if (!guard->canReadLine()) {
                    if (guard->bytesAvailable() > kMaxLine)
                        guard->abort();
                    return;
                }
                const QByteArray line = guard->readLine(kMaxLine).trimmed();
                // The space in the prefix keeps a word such as "captured" from matching.
                if (line == "capture" || line.startsWith("capture ")) {
                    guard->write("ok\n");
                    // The answer goes out before the signal, since a slot may run long enough for
                    // the sender to time out. "ok" thus means accepted, not captured.
                    guard->flush();
                    // "capture" and its space are 8 characters; for the bare word mid(8) is past
                    // the end and gives an empty token.
                    emit captureRequested(QString::fromUtf8(line.mid(8)).trimmed());
                } else {
                    guard->write("unknown\n");
                }
                // Closes only after pending bytes are written, so the answer is not cut off.
                guard->disconnectFromServer();
            });
        }
    });
}

QString InstanceChannel::errorString() const { return m_server->errorString(); }

bool InstanceChannel::listen(const QString &socketPath)
{
    QLocalServer::removeServer(socketPath);
    return m_server->listen(socketPath);
}

} // namespace ombrix::app
