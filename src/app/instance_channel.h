#pragma once
// The running copy's door for the capture command: a local socket beside the
// instance lock (the user's private runtime folder). `ombrix-toolbox
// --capture` sends one line, "capture" and the launch's activation token, and
// waits for "ok".
#include <QObject>
#include <QString>

class QLocalServer;

namespace ombrix::app {

inline constexpr auto kCaptureArgument = "--capture";

QString instanceSocketPath();

// Whether argv holds the capture command's argument.
bool hasCaptureArgument(int argc, char **argv);

// Asks the running copy to capture. True when it answered "ok" within
// `timeoutMs`; false when no copy listens (or it did not answer).
bool sendCaptureRequest(const QString &socketPath, const QString &activationToken, int timeoutMs);

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QObject *parent = nullptr);
    // Call only while holding the instance lock: a socket file left by a
    // copy that ended is removed first.
    bool listen(const QString &socketPath);
    QString errorString() const;

signals:
    void captureRequested(const QString &activationToken);

private:
    QLocalServer *m_server;
};

} // namespace ombrix::app
