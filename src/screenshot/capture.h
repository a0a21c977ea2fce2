#pragma once
// The capture of one display: choosing it, copying its pixels through a
// ScreenDevice, and the private temporary PNG. No Qt Quick here.
#include "display_geometry.h"
#include "platform/screen_device.h"

#include <QByteArray>
#include <QImage>
#include <QString>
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

// PNG at zlib level 1 with no row filter (the file is read back at once, so
// speed matters more than size). An opaque image is written without alpha.
// Throws std::runtime_error when encoding fails.
QByteArray encodePngFast(const QImage &image);

// A per-user folder for capture files, created 0700 and checked to be ours:
// captures hold whatever was on screen, often clients' figures.
// Throws std::runtime_error when it cannot be made private.
QString privateCaptureDirectory(const QString &tempRoot);

// "<dir>/ombrix_gdi_<ms>.png".
QString captureFilePath(const QString &dir, qint64 msSinceEpoch);

// Removes the capture files of earlier captures from `path`'s folder, keeping
// `path` itself: the folder holds the latest capture only, however long the
// program runs. Failures are ignored (a file may be in use elsewhere).
void removeEarlierCaptureFiles(const QString &path);

// Replaces `path` with `bytes`, mode 0600, flushed to disk before returning.
// Throws std::runtime_error with the system's reason on failure.
void writePrivateFile(const QString &path, const QByteArray &bytes);

} // namespace ombrix::screenshot
