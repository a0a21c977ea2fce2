#pragma once

namespace ombrix::app {

// Qt Quick buttons answer Space only. Enter and Return press the focused button
// too, in every window of the app (dialogs and menus included), so the app can
// be used from the keyboard alone. Safe to call more than once.
void installEnterPressesButtons();

} // namespace ombrix::app
