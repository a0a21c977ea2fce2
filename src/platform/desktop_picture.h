#pragma once
// A picture of the whole desktop taken by the desktop itself, for sessions
// where a client cannot read the screen (Wayland): a portal answers later.
#include "capture_service.h"

#include <QImage>
#include <QString>
#include <functional>

namespace ombrix::platform {

class DesktopPictureSource {
public:
    virtual ~DesktopPictureSource() = default;
    // `done(picture, failure)` runs once on the calling thread: the desktop's
    // picture, or a null image and why.
    virtual void take(std::function<void(const QImage &, const CaptureFailure &)> done) = 0;
    // The compositor's name of the output the user works on, where it tells
    // (empty otherwise); may answer at once or later, or never.
    virtual void askActiveOutput(std::function<void(const QString &)> done) { done(QString()); }
};

} // namespace ombrix::platform
