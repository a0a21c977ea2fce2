#include "update_check.h"

#include "app_version.h"

namespace ombrix::app {

QString updateFeedUrl()
{
    return QStringLiteral("https://" OMBRIX_UPDATE_HOST "/updater/appcast.xml");
}

void configureUpdateService() {}

void checkUpdate() {}

} // namespace ombrix::app
