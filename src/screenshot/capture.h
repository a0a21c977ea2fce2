#pragma once
// The capture of one display: choosing it, copying its pixels through a
// ScreenDevice, and the private temporary PNG. No Qt Quick here.
#include "platform/screen_copy.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

namespace ombrix::screenshot {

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
