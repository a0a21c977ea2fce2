#pragma once
// Choosing one display and copying its pixels through a ScreenDevice (the
// Windows GDI calls, or the X server behind the same calls).
#include "display_geometry.h"
#include "screen_device.h"

#include <QImage>
#include <optional>
#include <vector>

namespace ombrix::screenshot {

// left, top, right, bottom in the display-geometry service's logical units.
struct DisplayRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool operator==(const DisplayRect &) const = default;
};

// The display under the cursor; the first display when the cursor is on none;
// the primary screen's pixel size from (0, 0) when there are no displays.
DisplayRect getCurrentDisplayBounds(const std::vector<platform::DisplayInfo> &displays,
                                    platform::ScreenPoint cursor, ScreenDevice &device);

// What one capture covers: the display in the service's logical units (the
// overlay window's bounds and the overlay's display size) and the same
// display in the server's pixels (the pixel copy). The two differ on a
// scaled desktop; without native figures from the service they are equal.
struct CaptureTarget {
    DisplayRect logical;
    DisplayRect pixels;
};

// The display under the pointer. When the service gives native rectangles and
// the native pointer, the display is found in native pixels (logical screen
// rectangles of differently scaled monitors may overlap or leave gaps), and
// its native rectangle is copied; otherwise as getCurrentDisplayBounds.
CaptureTarget chooseCaptureTarget(const std::vector<platform::DisplayInfo> &displays, platform::ScreenPoint cursor,
                                  std::optional<platform::ScreenPoint> nativeCursor, ScreenDevice &device);

// Copies the rectangle (truncated toward zero) into a Format_ARGB32 image.
// A null image when any device call fails; every acquired object is released
// on every path. Throws only when building the image itself fails.
QImage captureMemoryDirect(const DisplayRect &rect, ScreenDevice &device);

// Frees the memory kept from the latest captured image for the next capture
// of that size (a capture in quick succession reuses it; an idle program
// should not hold a whole frame).
void releaseSpareCaptureMemory();

} // namespace ombrix::screenshot
