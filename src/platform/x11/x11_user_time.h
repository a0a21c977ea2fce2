#pragma once
#include <cstdint>

namespace ombrix::platform {

// The X server time of the latest user action this program received outside
// Qt's own event handling (a global hotkey's key press, which the grab hands
// to us before Qt records any time). Window activation after such a press
// must carry this time: a window manager that prevents focus stealing refuses
// a request whose time is older than the user's last action elsewhere.
// 0 until a press arrives.
std::uint32_t lastUserActionTime();
void noteUserActionTime(std::uint32_t time);

} // namespace ombrix::platform
