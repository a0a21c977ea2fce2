#pragma once
// Requests to start a capture that do not come from the hotkey: the capture
// command (`ombrix-toolbox --capture`) of a desktop's own keyboard settings.
// Requests made before the main window is ready wait for it.
#include <QObject>
#include <QString>

namespace ombrix::screenshot {

class CaptureRequests : public QObject {
    Q_OBJECT
public:
    static CaptureRequests &instance();

    // `activationToken`: the xdg-activation token of the launch, if any; the
    // overlay uses it to take the keyboard focus on Wayland.
    void request(const QString &activationToken = {});
    // The main window is ready: held requests go out now.
    void setReady(bool ready);
    bool isReady() const { return m_ready; }
    bool hasPending() const { return m_pending; }

signals:
    void captureRequested();

private:
    bool m_ready = false;
    bool m_pending = false;
};

} // namespace ombrix::screenshot
