#pragma once
#include <QString>
#include <functional>

namespace ombrix::platform {
class WindowService;
}

namespace ombrix::app {

inline constexpr double kWindowAspectRatio = 1400.0 / 900.0; // the design canvas
inline constexpr auto kAppTitle = "Ombrix Toolbox";

// The start-up steps, each replaceable so the order can be checked.
struct StartupSteps {
    std::function<bool()> ensureSingleInstance;
    std::function<void()> configureUpdateService;
    std::function<void()> checkUpdate;
    std::function<void()> initWindowService;
    std::function<void()> applyTaskbarIcon;
    std::function<void()> unregisterAllHotkeys;
    std::function<void()> waitUntilReadyToShow; // registers the wait only
    std::function<int()> runUserInterface;
};

// Runs the steps in their fixed order. 0 when another copy runs; the UI's exit
// code otherwise; 1 when an unguarded step fails (the line is written).
int runStartupSequence(const StartupSteps &steps);

// Icon beside the executable, else the one in the development tree; empty
// when neither exists.
QString chooseTaskbarIcon(const QString &executableDir, const std::function<bool(const QString &)> &exists);

// Adds the font files of `dir` (the fonts/ folder deployed beside the Windows
// program) when the system lacks `family`. Returns how many were added.
int loadBundledFonts(const QString &dir, const QString &family);

void applyWindowsTaskbarIcon(platform::WindowService &window);
void restoreMainWindowSafe(platform::WindowService &window);
void onWindowReady(platform::WindowService &window);

int runMain(int argc, char **argv);

} // namespace ombrix::app
