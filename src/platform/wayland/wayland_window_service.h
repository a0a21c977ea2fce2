#pragma once
#include "qt_window_service.h"

class QScreen;

namespace ombrix::platform {

// The main window drawn natively on Wayland, through Qt alone. A Wayland
// client cannot place its window, keep it above others, hide it from the
// task bar, fix its aspect ratio or remove single window buttons: those calls
// are accepted and remembered but change nothing on screen, silently (the
// compositor places windows and decides stacking). What a capture needs is
// served another way: bounds that cover one output exactly make the window
// full screen on that output, newly mapped so the compositor gives it the
// keyboard.
class WaylandWindowService final : public QtWindowService {
public:
    void setAspectRatio(double ratio) override { storeAspectRatio(ratio); } // xdg-shell has no aspect constraint
    void setFullScreen(bool on) override;
    void setSize(double width, double height) override;
    void setBounds(const Bounds &bounds) override;
    void center() override {} // the compositor places new windows
    void show() override;
    void focus() override;

    // The output whose whole area `bounds` covers (within a unit), if any.
    static QScreen *outputCovering(const Bounds &bounds);

private:
    void apply(Change change) override;
    void applySizeLimits();
};

} // namespace ombrix::platform
