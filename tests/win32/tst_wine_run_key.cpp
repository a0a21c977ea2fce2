// The Run key layer under Wine, checked through Wine's registry: what it
// writes is read back by the registry API on its own and by reg.exe, as a
// person (or Windows at login) would find it.
#include "app/win32/run_key_win32.h"
#include "wine_check.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

using namespace ombrix::app::win32;

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Not the program's own name: the test must not switch a real start on or off.
constexpr wchar_t kName[] = L"Ombrix Toolbox run-key test";

// The value as the registry holds it: its type and its text.
std::wstring rawValue(DWORD &type)
{
    type = REG_NONE;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return L"<no key>";
    wchar_t buf[1024] = {};
    DWORD bytes = sizeof buf - sizeof(wchar_t);
    const LSTATUS status = RegQueryValueExW(key, kName, nullptr, &type, reinterpret_cast<BYTE *>(buf), &bytes);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::wstring(buf) : L"<absent>";
}

// reg.exe's answer: 0 when it finds the value, 1 when not.
DWORD regQuery()
{
    std::wstring line = L"reg.exe query \"HKCU\\" + std::wstring(kRunKey) + L"\" /v \"" + kName + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return 1000;
    return winecheck::finishChild(pi);
}

} // namespace

int wmain()
{
    std::string error;
    CHECK(removeRunValue(kName, error));
    CHECK(!runValue(kName).has_value());
    CHECK_EQ(regQuery(), 1);

    // A path with spaces is quoted whole.
    const std::wstring exe = L"C:\\Program Files\\Ombrix Toolbox $x\\ombrix-toolbox.exe";
    const std::wstring command = runCommandFor(exe);
    CHECK(command == L"\"C:\\Program Files\\Ombrix Toolbox $x\\ombrix-toolbox.exe\"");
    CHECK(setRunValue(kName, command, error));
    CHECK(runValue(kName) == command);
    DWORD type = 0;
    CHECK(rawValue(type) == command);
    CHECK_EQ(type, REG_SZ);
    CHECK_EQ(regQuery(), 0);

    // Writing again replaces the text (the program moved).
    const std::wstring moved = runCommandFor(L"D:\\Tools\\ombrix-toolbox.exe");
    CHECK(setRunValue(kName, moved, error));
    CHECK(runValue(kName) == moved);

    // A value of another type is not ours to read as a command.
    {
        HKEY key = nullptr;
        CHECK(RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS);
        const DWORD one = 1;
        RegSetValueExW(key, kName, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), sizeof one);
        RegCloseKey(key);
    }
    CHECK(!runValue(kName).has_value());

    // Off: the value goes; removing what is not there is no failure.
    CHECK(removeRunValue(kName, error));
    CHECK(!runValue(kName).has_value());
    CHECK(rawValue(type) == L"<absent>");
    CHECK_EQ(regQuery(), 1);
    CHECK(removeRunValue(kName, error));
    CHECK(error.empty());
    return winecheck::finish("run key");
}
