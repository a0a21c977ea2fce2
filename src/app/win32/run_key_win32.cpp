/*
 * Writes, deletes and reads one named string value under the current user's Run key. The two
 * writers return false with a message built from the status code, because registry functions
 * return their error instead of setting GetLastError(). The reader gives no reason: its failures
 * all come back as nullopt.
 */
#include "run_key_win32.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace ombrix::app::win32 {

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// System messages end in a line break, which is trimmed here. A code without a message text gives,
// for example, "RegSetValueEx: error 5".
std::string describe(const char *what, LSTATUS status)
{
    char buf[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(status), 0, buf,
                   sizeof buf, nullptr);
    std::string text(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return std::string(what) + ": " + (text.empty() ? "error " + std::to_string(status) : text);
}

} // namespace

std::wstring runCommandFor(const std::wstring &executable)
{
    // Windows paths cannot hold a double quote, so quoting is all it needs.
    return L"\"" + executable + L"\"";
}

bool setRunValue(const std::wstring &name, const std::wstring &command, std::string &error)
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        error = describe("RegCreateKeyEx", status);
        return false;
    }
    // The size is in bytes and includes the terminating null: "abc" takes (3 + 1) * 2 = 8.
    const DWORD bytes = DWORD((command.size() + 1) * sizeof(wchar_t));
    status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()), bytes);
    // Closed before the status is examined, so that success and failure both release the key.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        error = describe("RegSetValueEx", status);
        return false;
    }
    return true;
}

bool removeRunValue(const std::wstring &name, std::string &error)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key);
    // Without the key there can be no value, so the goal is already met.
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS) {
        error = describe("RegOpenKeyEx", status);
        return false;
    }
    status = RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        error = describe("RegDeleteValue", status);
        return false;
    }
    return true;
}

std::optional<std::wstring> runValue(const std::wstring &name)
{
    // The first call only asks for the size, the second fetches the text. If the value grows in
    // between, the second call fails and the result is nullopt.
    DWORD bytes = 0;
    // RRF_RT_REG_SZ: a value of another type reads as absent.
    LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
    if (status != ERROR_SUCCESS || bytes < sizeof(wchar_t))
        return std::nullopt;
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &bytes);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    text.resize(bytes / sizeof(wchar_t));
    // The byte count includes the terminator: 8 bytes make 4 characters, and trimming leaves the 3
    // of "abc".
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

} // namespace ombrix::app::win32
