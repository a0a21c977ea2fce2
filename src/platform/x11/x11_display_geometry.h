#pragma once
#include "display_geometry.h"

namespace ombrix::platform {

// Cursor and displays as Qt sees them on X11 (RandR monitors), in logical
// units, with each display's native pixel rectangle and the pointer in native
// pixels from the X server, so a capture on a scaled desktop copies real pixels.
class X11DisplayGeometry final : public DisplayGeometryService {
public:
    ScreenPoint cursorPosition() override;
    std::vector<DisplayInfo> displays() override;
    std::optional<ScreenPoint> nativeCursorPosition() override;
};

} // namespace ombrix::platform
