#pragma once
// The update service on Windows when WinSparkle.dll ships beside the program.
#include "platform/update_service.h"
#include "platform/win32/winsparkle_updater.h"

#include <memory>

namespace ombrix::platform {

class WinSparkleUpdateService final : public UpdateService {
public:
    // Throws std::runtime_error when WinSparkle.dll cannot be loaded.
    WinSparkleUpdateService();

    void setFeedUrl(const QString &url) override;
    // WinSparkle always checks with its own dialogs.
    void checkForUpdates(bool inBackground) override;

private:
    std::unique_ptr<win32::WinSparkleUpdater> m_updater;
};

} // namespace ombrix::platform
