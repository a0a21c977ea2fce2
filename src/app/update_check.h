#pragma once
#include <QString>
#include <QStringView>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace ombrix::platform {
class UpdateService;
}

namespace ombrix::app {

// Longest time start-up waits for the update feed to answer. A host that
// accepts the connection and never answers holds the window back no longer.
inline constexpr std::chrono::milliseconds kUpdateCheckTimeLimit{5000};

// Address of the update feed (HTTPS, fixed path, host from the build setting).
QString updateFeedUrl();

// The product version compiled into this build, cut at the first "+".
QString appVersion();
// `version` up to its first "+" (what follows is a build number).
QString versionWithoutBuild(const QString &version);

// The update service of this process (our own appcast updater).
platform::UpdateService *updateService();

// Start-up step: gives the update service the feed address. Not guarded:
// a failure propagates and ends start-up.
void configureUpdateService();

// Reads the feed once and asks the update service to check interactively when
// the feed names another version. Never throws; failures write a diagnostic line.
// Runs a local event loop until done, so start-up can wait for it.
void checkUpdate();

// What checkUpdate works with; start-up uses the defaults above.
struct UpdateCheck {
    QUrl feedUrl;
    std::function<QString()> localVersion;
    platform::UpdateService *service = nullptr;
    std::chrono::milliseconds timeLimit = kUpdateCheckTimeLimit;
};
void checkUpdate(const UpdateCheck &check);

// Pieces of the check, exposed for tests.
// Decodes `bytes` as UTF-8, rejecting any byte sequence that is not valid UTF-8
// (overlong forms, surrogates, code points above U+10FFFF, cut-off sequences).
// Throws std::runtime_error naming the offset of the first bad byte.
QString decodeUtf8Strict(QByteArrayView bytes);
// Offset of the first byte that is not part of valid UTF-8, or -1.
qsizetype firstInvalidUtf8(QByteArrayView bytes);
// The text of the first "<sparkle:version>…</sparkle:version>" on one line
// (shortest match, unchanged), or nullopt.
std::optional<QString> findFeedVersion(QStringView body);

} // namespace ombrix::app
