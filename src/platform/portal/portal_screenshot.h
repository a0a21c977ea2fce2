#pragma once
// A picture of the whole desktop through org.freedesktop.portal.Screenshot,
// taken without a dialog (interactive = false). Desktops that ask the user
// for permission once (GNOME) answer after that question.
#include "desktop_picture.h"
#include "portal/portal_request.h"

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace ombrix::platform::portal {

// Whether the file at `path` was written for a request sent at
// `requestStartSecs` (seconds since 1970): a regular file of ours (not a
// link, no second name) changed no earlier than the request. Only such a
// file is removed after reading; anything else may be the user's.
bool writtenForRequest(const QString &path, qint64 requestStartSecs);

class PortalScreenshot : public QObject, public DesktopPictureSource {
    Q_OBJECT
public:
    explicit PortalScreenshot(QDBusConnection connection, QObject *parent = nullptr);
    ~PortalScreenshot() override;

    // `done(picture, error)` runs once on this thread: the desktop's picture,
    // or a null image and the reason (refused, failed, no portal, unreadable).
    // A second call while one is under way fails at once.
    void take(std::function<void(const QImage &, const CaptureFailure &)> done) override;
    // KWin's active output (org.kde.KWin activeOutputName) on the same bus.
    void askActiveOutput(std::function<void(const QString &)> done) override;
    bool busy() const { return m_request != nullptr; }
    QDBusConnection connection() const { return m_connection; }

private:
    QDBusConnection m_connection;
    QPointer<PortalRequest> m_request;
};

} // namespace ombrix::platform::portal
