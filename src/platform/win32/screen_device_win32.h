#pragma once
// The screen device over user32 and GDI (Windows only; no Qt here).
#include "platform/screen_device.h"

#include <memory>

namespace ombrix::screenshot {

std::unique_ptr<ScreenDevice> makeGdiScreenDevice();

} // namespace ombrix::screenshot
