#include "capture_requests.h"

#include "common/step_timing.h"

namespace ombrix::screenshot {

CaptureRequests &CaptureRequests::instance()
{
    static CaptureRequests requests;
    return requests;
}

void CaptureRequests::request(const QString &activationToken)
{
    markStep("command");
    // Qt's Wayland platform takes the token from here when the overlay asks
    // for the keyboard.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    if (!m_ready) {
        m_pending = true;
        return;
    }
    emit captureRequested();
}

void CaptureRequests::setReady(bool ready)
{
    m_ready = ready;
    if (m_ready && m_pending) {
        m_pending = false;
        emit captureRequested();
    }
}

} // namespace ombrix::screenshot
