// RegisterHotKey through the Win32 hotkey service under Wine: each of the
// three choices registers, a combination held by another process is refused
// with the service's own message, and a WM_HOTKEY of the thread reaches the
// action of the hotkey it names.
//   tst_wine_hotkey                 the test
//   tst_wine_hotkey take-f1         exit 0 when F1 could be registered, 3 when taken, 4 otherwise
//   tst_wine_hotkey wait-f1 MS      registers F1, prints "ready", exit 0 on its WM_HOTKEY within MS, 5 if none
#include "platform/win32/hotkey_win32.h"
#include "wine_check.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

using namespace ombrix::platform;

namespace {

constexpr std::uint32_t kVkA = 'A';
constexpr const char *kTaken = "the hotkey is already taken by another program";

// The three choices of the settings menu, as the layout registers them.
struct Choice {
    const char *value;
    std::uint32_t key;
    unsigned modifiers;
};
constexpr Choice kChoices[] = {
    {"Ctrl+Alt+A", kVkA, ModControl | ModAlt},
    {"Alt+A", kVkA, ModAlt},
    {"F1", kVkF1, ModNone},
};

HotKey hotKey(std::uint32_t key, unsigned modifiers)
{
    HotKey h;
    h.virtualKey = key;
    h.modifiers = modifiers;
    h.identifier = "test";
    return h;
}

DWORD runChild(const std::wstring &args)
{
    return winecheck::finishChild(winecheck::startSelf(args));
}

int takeF1()
{
    Win32HotkeyService service;
    try {
        service.registerHotKey(hotKey(kVkF1, ModNone), [] {});
    } catch (const std::runtime_error &e) {
        return std::string(e.what()) == kTaken ? 3 : 4;
    }
    return 0;
}

// The same route the Qt filter takes: messages of the thread's queue, a
// WM_HOTKEY without a window handed to the service.
int waitF1(DWORD ms)
{
    Win32HotkeyService service;
    bool fired = false;
    try {
        service.registerHotKey(hotKey(kVkF1, ModNone), [&] { fired = true; });
    } catch (const std::exception &e) {
        std::printf("register failed: %s\n", e.what());
        return 4;
    }
    // Wine sees keys only through its own windows: one of ours has the focus.
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OmbrixHotkeyFocus";
    RegisterClassW(&wc);
    HWND focus = CreateWindowExW(0, wc.lpszClassName, L"ombrix hotkey focus", WS_OVERLAPPEDWINDOW, 600, 400, 200,
                                 100, nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(focus, SW_SHOW);
    SetForegroundWindow(focus);
    SetFocus(focus);
    std::printf("ready\n");
    std::fflush(stdout);
    const DWORD end = GetTickCount() + ms;
    while (!fired && GetTickCount() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_HOTKEY && !m.hwnd)
                service.handleHotKey(int(m.wParam));
            DispatchMessageW(&m);
        }
    }
    std::printf(fired ? "WM_HOTKEY arrived\n" : "no WM_HOTKEY\n");
    return fired ? 0 : 5;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc == 2 && std::wstring(argv[1]) == L"take-f1")
        return takeF1();
    if (argc == 3 && std::wstring(argv[1]) == L"wait-f1")
        return waitF1(DWORD(std::wcstoul(argv[2], nullptr, 10)));

    // Each choice registers; registering again after unregisterAll works too.
    {
        Win32HotkeyService service;
        for (const Choice &c : kChoices) {
            bool ok = true;
            try {
                service.unregisterAll();
                service.registerHotKey(hotKey(c.key, c.modifiers), [] {});
                service.unregisterAll();
                service.registerHotKey(hotKey(c.key, c.modifiers), [] {});
            } catch (const std::exception &e) {
                ok = false;
                std::printf("%s: %s\n", c.value, e.what());
            }
            winecheck::report(ok, c.value, __FILE__, __LINE__, "registration failed");
        }
    }

    // The modifier bits as RegisterHotKey takes them; one press, no repeats.
    CHECK_EQ(Win32HotkeyService::win32Modifiers(ModNone), MOD_NOREPEAT);
    CHECK_EQ(Win32HotkeyService::win32Modifiers(ModAlt), MOD_NOREPEAT | MOD_ALT);
    CHECK_EQ(Win32HotkeyService::win32Modifiers(ModControl | ModAlt), MOD_NOREPEAT | MOD_CONTROL | MOD_ALT);
    CHECK_EQ(Win32HotkeyService::win32Modifiers(ModShift | ModMeta), MOD_NOREPEAT | MOD_SHIFT | MOD_WIN);

    // F1 held here: another process is refused with the service's message,
    // and so is a second service of this process; once released it is free.
    {
        Win32HotkeyService owner;
        owner.registerHotKey(hotKey(kVkF1, ModNone), [] {});
        CHECK_EQ(runChild(L"take-f1"), 3);
        Win32HotkeyService second;
        std::string message;
        try {
            second.registerHotKey(hotKey(kVkF1, ModNone), [] {});
        } catch (const std::runtime_error &e) {
            message = e.what();
        }
        winecheck::report(message == kTaken, "second registration refused", __FILE__, __LINE__, message);
        // Another combination stays free.
        bool altFree = true;
        try {
            second.registerHotKey(hotKey(kVkA, ModAlt), [] {});
        } catch (const std::exception &) {
            altFree = false;
        }
        CHECK(altFree);
        owner.unregisterAll();
        CHECK_EQ(runChild(L"take-f1"), 0);
    }

    // WM_HOTKEY of the thread reaches the action of the id it names, and
    // only ours are taken.
    {
        Win32HotkeyService service;
        int f1 = 0, altA = 0;
        service.registerHotKey(hotKey(kVkF1, ModNone), [&] { ++f1; });
        service.registerHotKey(hotKey(kVkA, ModAlt), [&] { ++altA; });
        PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, 2, MAKELPARAM(MOD_ALT, kVkA));
        PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, 77, 0);
        int ours = 0, foreign = 0;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_HOTKEY)
                (service.handleHotKey(int(m.wParam)) ? ours : foreign)++;
        }
        CHECK_EQ(ours, 1);
        CHECK_EQ(foreign, 1);
        CHECK_EQ(f1, 0);
        CHECK_EQ(altA, 1);
        // An action that unregisters everything (a new choice) is safe to run.
        service.registerHotKey(hotKey(kVkF1, ModShift), [&] { service.unregisterAll(); });
        CHECK(service.handleHotKey(3));
        CHECK(!service.handleHotKey(1));
    }

    return winecheck::finish("hotkeys");
}
