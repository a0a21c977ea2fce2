#pragma once
#include "qt_window_service.h"

#include <QList>

class QScreen;

namespace ombrix::platform {

// The main window drawn natively on Wayland, through Qt alone. A Wayland
// client cannot place its window, keep it above others, hide it from the
// task bar, fix its aspect ratio or remove single window buttons: those calls
// are accepted and remembered but change nothing on screen, silently (the
// compositor places windows and decides stacking). What a capture needs is
// served another way: bounds that cover one output exactly make the window
// full screen on that output, newly mapped so the compositor gives it the
// keyboard. With an overlay window attached, that window is the one mapped
// for the capture: the main window is never unmapped, so the compositor
// keeps its place (a window mapped again is placed anew).
class WaylandWindowService final : public QtWindowService {
public:
    void setAspectRatio(double ratio) override { storeAspectRatio(ratio); } // xdg-shell has no aspect constraint
    void setFullScreen(bool on) override;
    void setSize(double width, double height) override;
    void setBounds(const Bounds &bounds) override;
    void center() override {} // the compositor places new windows
    void show() override;
    void focus() override;
    bool takesOverlayWindow() const override { return true; }
    void attachOverlayWindow(QWindow *window) override { m_overlay = window; }
    // Whether the calls now drive the overlay window.
    bool showsOverlay() const { return m_overlayMode; }

    // The output whose whole area `bounds` covers (within a unit), if any.
    static QScreen *outputCovering(const Bounds &bounds);

private:
    void apply(Change change) override;
    QWindow *current() const override { return m_overlayMode && m_overlay ? m_overlay.data() : m_window.data(); }
    void applySizeLimits();
    void leaveOverlay();

    QPointer<QWindow> m_overlay;
    QList<qint64> m_fullScreenViews; // other programs' full-screen windows (sway)
    bool m_overlayMode = false;
    bool m_leavingOverlay = false;
};

} // namespace ombrix::platform
