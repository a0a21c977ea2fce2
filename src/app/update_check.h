#pragma once
#include <QString>

namespace ombrix::app {

// Address of the update feed (HTTPS, fixed path, host from the build setting).
QString updateFeedUrl();

// Gives the update service the feed address (start-up step 3).
void configureUpdateService();

// Reads the feed once and asks the update service to check interactively when
// the feed names another version. Never throws; failures write a diagnostic line.
// Runs a local event loop until done, so start-up can wait for it.
void checkUpdate();

} // namespace ombrix::app
