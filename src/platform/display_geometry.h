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

// A rectangle in the display server's own pixels.
struct NativeRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const NativeRect &) const = default;
};

struct DisplayInfo {
    double width = 0, height = 0;
    // Origin of the display's visible (work) area, when the service knows it.
    std::optional<ScreenPoint> visibleOrigin;
    // The display's rectangle in native pixels, when the service knows it. On
    // a scaled desktop the logical size above is this size divided by the
    // display's pixel ratio, and only this one addresses real pixels.
    std::optional<NativeRect> nativeRect;
    // Native pixels per logical unit on this display; 0 when unknown. Gives
    // the unrounded logical size (1366 pixels at 1.5 are 910.67 units).
    double pixelRatio = 0;
};

class DisplayGeometryService {
public:
    virtual ~DisplayGeometryService() = default;
    virtual ScreenPoint cursorPosition() = 0;
    virtual std::vector<DisplayInfo> displays() = 0;
    // The pointer in native pixels (the coordinates of DisplayInfo::nativeRect);
    // none when the service has only logical units.
    virtual std::optional<ScreenPoint> nativeCursorPosition() { return std::nullopt; }
};

// The service in use; nullptr until main or a test installs one.
DisplayGeometryService *displayGeometry();
void setDisplayGeometry(DisplayGeometryService *service);

} // namespace ombrix::platform
