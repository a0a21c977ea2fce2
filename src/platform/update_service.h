#pragma once
#include <QString>

namespace ombrix::platform {

// The application-update service: given the appcast feed's address, it reads
// the feed itself and offers a different version with its own dialogs. On
// Windows a real updater can stand behind this interface. Calls may throw
// std::runtime_error; callers decide whether that ends their block.
class UpdateService {
public:
    virtual ~UpdateService() = default;

    virtual void setFeedUrl(const QString &url) = 0;
    // Starts a check and returns; the check goes on in the event loop. With
    // `inBackground` false the service shows its own dialog when the feed
    // offers a version other than ours.
    virtual void checkForUpdates(bool inBackground) = 0;
};

} // namespace ombrix::platform
