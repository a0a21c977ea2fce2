#pragma once
// Where the mouse is and which displays there are, in logical units.
// Plain C++ so that capture logic and a Win32 implementation can share it.
#include <optional>
#include <vector>

namespace ombrix::platform {

struct ScreenPoint {
    double x = 0, y = 0;
    bool operator==(const ScreenPoint &) const = default;
};

struct DisplayInfo {
    double width = 0, height = 0;
    // Origin of the display's visible (work) area, when the service knows it.
    std::optional<ScreenPoint> visibleOrigin;
};

class DisplayGeometryService {
public:
    virtual ~DisplayGeometryService() = default;
    virtual ScreenPoint cursorPosition() = 0;
    virtual std::vector<DisplayInfo> displays() = 0;
};

// The service in use; nullptr until main or a test installs one.
DisplayGeometryService *displayGeometry();
void setDisplayGeometry(DisplayGeometryService *service);

} // namespace ombrix::platform
