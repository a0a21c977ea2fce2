#pragma once
#include "display_geometry.h"

namespace ombrix::platform {

// Cursor and displays as Qt sees them on X11 (RandR outputs), in logical
// units; the visible-area origin is the screen's available geometry.
class X11DisplayGeometry final : public DisplayGeometryService {
public:
    ScreenPoint cursorPosition() override;
    std::vector<DisplayInfo> displays() override;
};

} // namespace ombrix::platform
