/*
 * Passes update requests on to a WinSparkle updater that it owns, converting the feed address from
 * QString to a UTF-8 std::string on the way.
 */
#include "platform/win32/win32_update_service.h"

#include <QString>

namespace ombrix::platform {

WinSparkleUpdateService::WinSparkleUpdateService() : m_updater(std::make_unique<win32::WinSparkleUpdater>()) {}

void WinSparkleUpdateService::setFeedUrl(const QString &url) { m_updater->setFeedUrl(url.toStdString()); }

void WinSparkleUpdateService::checkForUpdates(bool inBackground)
{
    Q_UNUSED(inBackground);
    m_updater->checkInteractively();
}

} // namespace ombrix::platform
