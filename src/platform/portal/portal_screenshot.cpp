#include "portal/portal_screenshot.h"

#include "portal/portal_request.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QFile>
#include <QImageReader>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace ombrix::platform::portal {

bool writtenForRequest(const QString &path, qint64 requestStartSecs)
{
    struct stat st {};
    // lstat does not follow a symbolic link, so a link fails the S_ISREG test below. For a request
    // started at 1000, a change time of 999 passes and 998 does not.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // One second of slack for file systems with coarse time stamps.
    return S_ISREG(st.st_mode) && st.st_uid == ::getuid() && st.st_nlink == 1 &&
           qint64(st.st_mtime) >= requestStartSecs - 1;
}

PortalScreenshot::PortalScreenshot(QDBusConnection connection, QObject *parent)
    : QObject(parent), m_connection(std::move(connection))
{
}

// A request still pending is closed at the portal and its callback is dropped without being
// called.
PortalScreenshot::~PortalScreenshot() { delete m_request; }

void PortalScreenshot::take(std::function<void(const QImage &, const CaptureFailure &)> done)
{
    using Kind = CaptureFailure::Kind;
    if (m_request) {
        done(QImage(), {Kind::Failed, QStringLiteral("a screenshot is already being taken")});
        return;
    }
    const qint64 started = QDateTime::currentSecsSinceEpoch();
    QVariantMap options;
    options.insert(QStringLiteral("interactive"), false);
    options.insert(QStringLiteral("modal"), false);
    auto finish = [this, started, done](const PortalAnswer &answer) {
        if (m_request)
            m_request->deleteLater();
        m_request = nullptr;
        if (answer.response < 0) {
            done(QImage(), {Kind::Unavailable, QStringLiteral("no screenshot portal: ") + answer.error});
            return;
        }
        // 1: the user cancelled; 2: ended otherwise, which is how a refusal
        // kept in the permission store (GNOME) answers.
        if (answer.response == 1) {
            done(QImage(), {Kind::Refused, QStringLiteral("the desktop refused the screenshot (response 1)")});
            return;
        }
        if (answer.response != 0) {
            done(QImage(), {Kind::Refused, QStringLiteral("the screenshot portal ended the request (response %1)")
                                               .arg(answer.response)});
            return;
        }
        const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
        if (!uri.isLocalFile()) {
            done(QImage(), {Kind::Failed, QStringLiteral("the screenshot portal gave no local file (%1)").arg(uri.toString())});
            return;
        }
        const QString path = uri.toLocalFile();
        QImageReader reader(path);
        reader.setAutoTransform(false);
        QImage picture = reader.read();
        const QString readError = reader.errorString();
        if (writtenForRequest(path, started))
            QFile::remove(path);
        if (picture.isNull()) {
            done(QImage(), {Kind::Failed, QStringLiteral("cannot read the screenshot %1: %2").arg(path, readError)});
            return;
        }
        done(picture, {});
    };
    m_request = new PortalRequest(m_connection, QStringLiteral("org.freedesktop.portal.Screenshot"),
                                  QStringLiteral("Screenshot"), {QString(), options}, finish, this);
    m_request->start();
}

void PortalScreenshot::askActiveOutput(std::function<void(const QString &)> done)
{
    if (!m_connection.isConnected()) {
        done(QString());
        return;
    }
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"),
                                               QStringLiteral("org.kde.KWin"), QStringLiteral("activeOutputName"));
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QString> reply = *w;
        // An error or no reply within two seconds gives an empty name.
        done(reply.isError() ? QString() : reply.value());
    });
}

} // namespace ombrix::platform::portal
