#pragma once

namespace ombrix {

// When a popup or dialog that held the keyboard focus closes, the focus goes
// back to the control that had it before the popup opened, and shows there
// if it showed before (Qt Quick hands it back as from the program, so a
// control reached by Tab draws no focus; or it puts it on the window's root).
// Not when the person moved the focus themselves meanwhile (a click or Tab
// elsewhere), nor when the control is gone or hidden. Installed once per
// process for every window.
void installFocusReturn();

} // namespace ombrix
