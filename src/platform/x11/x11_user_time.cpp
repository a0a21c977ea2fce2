#include "x11/x11_user_time.h"

namespace ombrix::platform {

namespace {
std::uint32_t g_lastUserActionTime = 0;
}

std::uint32_t lastUserActionTime() { return g_lastUserActionTime; }

void noteUserActionTime(std::uint32_t time)
{
    // X time wraps after 49 days: a newer time is one less than half the
    // range ahead.
    if (time && (g_lastUserActionTime == 0 || std::int32_t(time - g_lastUserActionTime) > 0))
        g_lastUserActionTime = time;
}

} // namespace ombrix::platform
