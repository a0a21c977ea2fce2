#pragma once
#include "appcast.h"
#include "update_service.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QQmlEngine;
class QWindow;

namespace ombrix::platform {

// Our own update service: fetches the appcast, compares the first item's
// version with ours and, when they differ, shows a small dialog naming the new
// version with links to the release notes and the download, and "Later".
// It installs nothing itself; the download link goes to the default browser.
class AppcastUpdater final : public QObject, public UpdateService {
    Q_OBJECT
public:
    using LinkOpener = std::function<bool(const QUrl &)>;

    // `localVersion` is compared character for character with the feed's.
    explicit AppcastUpdater(QString localVersion, QObject *parent = nullptr);
    ~AppcastUpdater() override;

    void setFeedUrl(const QString &url) override;
    void checkForUpdates(bool inBackground) override;

    QUrl feedUrl() const { return m_feedUrl; }
    // How links are opened (QDesktopServices::openUrl unless replaced).
    void setLinkOpener(LinkOpener opener) { m_openLink = std::move(opener); }
    // Longest wait for the feed before the check gives up.
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    // The open update dialog, or null.
    QWindow *dialog() const;

signals:
    // The feed was handled: the dialog is shown, or nothing was offered, or the check failed.
    void checkFinished();

private slots:
    void openReleaseNotes();
    void openDownload();
    void later();

private:
    void openLink(const QUrl &url);
    void finishCheck(QNetworkReply *reply, bool interactive);
    void showDialog(const AppcastItem &item);
    void closeDialog();
    QString dialogMessage(const AppcastItem &item) const;

    QString m_localVersion;
    QUrl m_feedUrl;
    LinkOpener m_openLink;
    std::chrono::milliseconds m_timeLimit{5000};
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_pending;
    bool m_interactive = false;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QWindow> m_dialog;
    AppcastItem m_offered;
};

} // namespace ombrix::platform
