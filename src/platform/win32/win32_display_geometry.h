#pragma once
// Cursor and displays from user32 (Windows only; no Qt here), in the units Qt
// uses on Windows: a display keeps its device-pixel corner and its size is
// divided by its scale; the cursor is scaled the same way within its display.
#include "platform/display_geometry.h"

namespace ombrix::platform {

class Win32DisplayGeometry final : public DisplayGeometryService {
public:
    ScreenPoint cursorPosition() override;
    // The primary display first, then the others in the system's order.
    std::vector<DisplayInfo> displays() override;
};

} // namespace ombrix::platform
