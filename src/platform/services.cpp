/*
 * Holds one process-wide pointer per service, null until its setter is called; a later call
 * replaces it without deleting the old service.
 */
#include "services.h"

namespace ombrix::platform {

namespace {
WindowService *g_window = nullptr;
HotkeyService *g_hotkeys = nullptr;
}

WindowService *Services::window() { return g_window; }
HotkeyService *Services::hotkeys() { return g_hotkeys; }
void Services::setWindow(WindowService *service) { g_window = service; }
void Services::setHotkeys(HotkeyService *service) { g_hotkeys = service; }

} // namespace ombrix::platform
