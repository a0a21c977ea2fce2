#include "screenshot_controller.h"

namespace ombrix::screenshot {

ScreenshotController::ScreenshotController(QObject *parent) : QObject(parent) {}

void ScreenshotController::initGlobalHotkeys() {}

} // namespace ombrix::screenshot
