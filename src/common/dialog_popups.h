#pragma once

namespace ombrix {

// A widgets dialog that closes on a key press (Enter in its file-name box)
// can leave a popup of its own open: the name box's completion list. Such a
// popup holds the pointer grab, so the next click anywhere in the main window
// only closes it. Installed once per process: whenever a dialog window hides,
// the popups that belong to it close with it.
void installDialogPopupCleanup();

} // namespace ombrix
