// Times a screenshot trigger from outside: shows a window of one loud colour,
// runs the trigger command (for example "xdotool key F1"), and polls one
// pixel of the root window until the colour changes (the overlay's first
// frame is on screen), then runs the close command and waits for the colour
// to come back. Prints each time in milliseconds, the first run apart and the
// median of the rest.
//
//   latency_probe <runs> "<trigger command>" "<close command>" [x y w h]
//
// The trigger's time includes starting the command (a few ms for xdotool).
//
// The colour first seen is printed with each run: anything but the overlay's
// dimmed loud colour is a flash the user sees (a window grown over the
// display with its own background, a frame drawn at the old size). The time
// until the pixel shows the overlay's dimming is printed as well ("overlay
// frame"), the figure a Wayland compositor's (which shows a window only with
// its first frame) compares with.
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kColour = 0xFF00FF;

struct Probe {
    xcb_connection_t *c = nullptr;
    xcb_screen_t *screen = nullptr;
    int x = 0, y = 0;

    std::uint32_t pixel() const
    {
        auto *reply = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
            nullptr);
        if (!reply)
            return 0;
        std::uint32_t value = 0;
        const int n = xcb_get_image_data_length(reply);
        std::memcpy(&value, xcb_get_image_data(reply), std::size_t(std::min(n, 4)));
        std::free(reply);
        return screen->root_depth == 16 ? value & 0xFFFF : value & 0xFFFFFF;
    }
};

double waitFor(const Probe &p, std::uint32_t reference, bool changed, Clock::time_point start, double limitMs)
{
    for (;;) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if ((p.pixel() != reference) == changed)
            return ms;
        if (ms > limitMs)
            return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

// The loud colour under the overlay's dimming (black at 45 %), within a step
// or two of rounding.
bool isDimmedLoud(std::uint32_t v, int depth)
{
    if (depth == 16)
        return v != 0xF81F && v != 0;
    const int r = int(v >> 16 & 0xFF), g = int(v >> 8 & 0xFF), b = int(v & 0xFF);
    return std::abs(r - 0x8C) <= 2 && g <= 2 && std::abs(b - 0x8C) <= 2;
}

double waitForOverlay(const Probe &p, Clock::time_point start, double limitMs)
{
    for (;;) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (isDimmedLoud(p.pixel(), p.screen->root_depth))
            return ms;
        if (ms > limitMs)
            return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <runs> <trigger command> <close command> [x y w h]\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::string trigger = argv[2], close = argv[3];
    int wx = 1100, wy = 700, ww = 600, wh = 300;
    if (argc >= 8) {
        wx = std::atoi(argv[4]);
        wy = std::atoi(argv[5]);
        ww = std::atoi(argv[6]);
        wh = std::atoi(argv[7]);
    }

    Probe p;
    p.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(p.c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    p.screen = xcb_setup_roots_iterator(xcb_get_setup(p.c)).data;
    // The loud window: an ordinary managed window, so that the trigger comes
    // from "another application".
    const xcb_window_t w = xcb_generate_id(p.c);
    std::uint32_t pixelValue = kColour;
    if (p.screen->root_depth == 16)
        pixelValue = 0xF81F;
    const std::uint32_t values[] = {pixelValue};
    xcb_create_window(p.c, XCB_COPY_FROM_PARENT, w, p.screen->root, std::int16_t(wx), std::int16_t(wy),
                      std::uint16_t(ww), std::uint16_t(wh), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, p.screen->root_visual,
                      XCB_CW_BACK_PIXEL, values);
    const char title[] = "latency probe";
    xcb_change_property(p.c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
    // Where we ask, clear of the toolbox's restored window.
    xcb_size_hints_t hints{};
    xcb_icccm_size_hints_set_position(&hints, 1, wx, wy);
    xcb_icccm_size_hints_set_size(&hints, 1, ww, wh);
    xcb_icccm_set_wm_normal_hints(p.c, w, &hints);
    xcb_map_window(p.c, w);
    xcb_flush(p.c);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Probe the middle of the window wherever the window manager put it.
    auto *where = xcb_translate_coordinates_reply(
        p.c, xcb_translate_coordinates(p.c, w, p.screen->root, std::int16_t(ww / 2), std::int16_t(wh / 2)), nullptr);
    p.x = where ? where->dst_x : wx + ww / 2;
    p.y = where ? where->dst_y : wy + wh / 2;
    std::free(where);
    const std::uint32_t reference = p.pixel();

    std::vector<double> times, frames;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (std::system((trigger + " &").c_str()) != 0) {
            std::fprintf(stderr, "trigger failed\n");
            return 1;
        }
        const double ms = waitFor(p, reference, true, start, 10000);
        if (ms < 0) {
            std::fprintf(stderr, "run %d: no change within 10 s\n", i + 1);
            return 1;
        }
        times.push_back(ms);
        const std::uint32_t firstSeen = p.pixel();
        const double frame = waitForOverlay(p, start, 10000);
        frames.push_back(frame);
        std::printf("run %2d: %7.1f ms (then #%06x; overlay frame %.1f ms)\n", i + 1, ms, unsigned(firstSeen), frame);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        std::system(close.c_str());
        if (waitFor(p, reference, false, Clock::now(), 10000) < 0) {
            std::fprintf(stderr, "run %d: the screen did not come back\n", i + 1);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::printf("first: %.1f ms\n", times.front());
    if (times.size() > 1)
        std::printf("median of the other %zu: %.1f ms (min %.1f, max %.1f)\n", times.size() - 1,
                    median(std::vector<double>(times.begin() + 1, times.end())),
                    *std::min_element(times.begin() + 1, times.end()),
                    *std::max_element(times.begin() + 1, times.end()));
    if (frames.size() > 1)
        std::printf("overlay frame: first %.1f ms, median of the other %zu: %.1f ms\n", frames.front(),
                    frames.size() - 1, median(std::vector<double>(frames.begin() + 1, frames.end())));
    xcb_disconnect(p.c);
    return 0;
}
