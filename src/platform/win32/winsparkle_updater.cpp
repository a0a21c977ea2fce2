/*
 * Resolves the WinSparkle functions by name when constructed, or throws. After that a feed address
 * has to be set before a check, and the first check starts the library, which fixes the address
 * from then on.
 */
#include "platform/win32/winsparkle_updater.h"

#include <windows.h>

#include <stdexcept>

namespace ombrix::platform::win32 {

namespace {

// F must match the exported function's real signature, since the cast checks nothing.
template <typename F> F entryPoint(HMODULE module, const char *name)
{
    FARPROC proc = GetProcAddress(module, name);
    if (!proc)
        throw std::runtime_error(std::string("WinSparkle.dll lacks ") + name);
    return reinterpret_cast<F>(reinterpret_cast<void *>(proc));
}

} // namespace

WinSparkleUpdater::WinSparkleUpdater()
{
    // Only from the program's own folder and System32, never the current folder.
    HMODULE module = LoadLibraryExW(L"WinSparkle.dll", nullptr,
                                    LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module)
        throw std::runtime_error("WinSparkle.dll could not be loaded (error " + std::to_string(GetLastError()) + ")");
    m_module = module;
    try {
        m_setAppcastUrl = entryPoint<SetUrlFn>(module, "win_sparkle_set_appcast_url");
        m_init = entryPoint<Fn>(module, "win_sparkle_init");
        m_checkWithUi = entryPoint<Fn>(module, "win_sparkle_check_update_with_ui");
        m_cleanup = entryPoint<Fn>(module, "win_sparkle_cleanup");
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the module is released
        // here.
        FreeLibrary(module);
        m_module = nullptr;
        throw;
    }
}

WinSparkleUpdater::~WinSparkleUpdater()
{
    // Cleanup pairs with init, so it runs only once a check has started the library, and before
    // its code is unloaded.
    if (m_started)
        m_cleanup();
    if (m_module)
        FreeLibrary(static_cast<HMODULE>(m_module));
}

void WinSparkleUpdater::setFeedUrl(const std::string &url)
{
    if (m_started)
        throw std::runtime_error("The update feed address cannot change after the first check");
    m_setAppcastUrl(url.c_str());
    m_haveUrl = true;
}

void WinSparkleUpdater::checkInteractively()
{
    if (!m_haveUrl)
        throw std::runtime_error("No update feed address set");
    // Init waits for the address and runs once; later checks reuse it.
    if (!m_started) {
        m_init();
        m_started = true;
    }
    m_checkWithUi();
}

} // namespace ombrix::platform::win32
