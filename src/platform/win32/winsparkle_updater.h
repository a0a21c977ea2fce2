#pragma once
// The update service on Windows: WinSparkle, loaded at run time so the build
// needs neither its header nor its import library. No Qt here; a Qt-side
// adapter implementing UpdateService forwards to this class.
#include <string>

namespace ombrix::platform::win32 {

class WinSparkleUpdater {
public:
    // Throws std::runtime_error when WinSparkle.dll or one of its entry points is missing.
    WinSparkleUpdater();
    ~WinSparkleUpdater();
    WinSparkleUpdater(const WinSparkleUpdater &) = delete;
    WinSparkleUpdater &operator=(const WinSparkleUpdater &) = delete;

    // The appcast address (UTF-8). Must come before the first check.
    void setFeedUrl(const std::string &url);
    // Starts WinSparkle's own check with its dialogs; returns at once.
    void checkInteractively();

private:
    using Fn = void(__cdecl *)();
    using SetUrlFn = void(__cdecl *)(const char *);

    void *m_module = nullptr;
    SetUrlFn m_setAppcastUrl = nullptr;
    Fn m_init = nullptr;
    Fn m_checkWithUi = nullptr;
    Fn m_cleanup = nullptr;
    bool m_started = false;
    bool m_haveUrl = false;
};

} // namespace ombrix::platform::win32
