// Times start-up from outside: paints the root window one loud colour, starts
// each command in turn and polls the pixel in the middle of the screen until
// it changes (the program's first frame is on screen), then ends the program
// and waits for the colour to come back. The commands alternate, pair after
// pair, so both meet the same machine state. Prints each time, the medians
// and the ratio of the first command's median to the second's.
//
//   startup_probe <pairs> "<command A>" "<command B>"
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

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
        return value & 0xFFFFFF;
    }
};

constexpr std::uint32_t kColour = 0xFF00FF;

pid_t start(const std::string &command)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid)
{
    kill(-pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Milliseconds from start to the first frame: the moment the pixel took the
// colour it still has once the program has settled (a window mapped before
// it is painted shows another colour first). -1 after 20 s.
double timeOne(const Probe &p, const std::string &command)
{
    const auto t0 = Clock::now();
    const pid_t pid = start(command);
    std::vector<std::pair<double, std::uint32_t>> changes; // when the pixel took each value
    std::uint32_t last = kColour;
    for (;;) {
        const double now = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const std::uint32_t v = p.pixel();
        if (v != last) {
            changes.emplace_back(now, v);
            last = v;
        }
        if (now > 20000 || (last != kColour && now - changes.back().first > 1500))
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    double ms = -1;
    if (last != kColour)
        ms = changes.back().first;
    stop(pid);
    // The screen is ours again before the next start.
    for (int i = 0; i < 500 && p.pixel() != kColour; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <pairs> <command A> <command B>\n", argv[0]);
        return 2;
    }
    const int pairs = std::max(1, std::atoi(argv[1]));
    const std::string a = argv[2], b = argv[3];
    Probe p;
    p.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(p.c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    p.screen = xcb_setup_roots_iterator(xcb_get_setup(p.c)).data;
    p.x = p.screen->width_in_pixels / 2;
    p.y = p.screen->height_in_pixels / 2;
    const std::uint32_t background[] = {kColour};
    xcb_change_window_attributes(p.c, p.screen->root, XCB_CW_BACK_PIXEL, background);
    xcb_clear_area(p.c, 0, p.screen->root, 0, 0, 0, 0);
    xcb_flush(p.c);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (p.pixel() != kColour) {
        std::fprintf(stderr, "the middle of the screen is covered\n");
        return 1;
    }
    // One start of each first: disk caches warm, not counted.
    timeOne(p, a);
    timeOne(p, b);
    std::vector<double> ta, tb;
    for (int i = 0; i < pairs; ++i) {
        const double x = timeOne(p, a), y = timeOne(p, b);
        if (x < 0 || y < 0) {
            std::fprintf(stderr, "pair %d: no frame within 20 s\n", i + 1);
            return 1;
        }
        ta.push_back(x);
        tb.push_back(y);
        std::printf("pair %2d: A %7.1f ms   B %7.1f ms\n", i + 1, x, y);
        std::fflush(stdout);
    }
    const double ma = median(ta), mb = median(tb);
    std::printf("median A %.1f ms, median B %.1f ms, A/B %.2f\n", ma, mb, ma / mb);
    return 0;
}
