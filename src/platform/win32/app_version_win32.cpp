/*
 * Reads the product version text from the running executable's own version resource. modulePath()
 * finds the file, and the first language entry in the resource selects the string to read; a
 * failure at any step gives an empty string.
 */
#include "platform/win32/app_version_win32.h"

#include <windows.h>

#include <vector>

namespace ombrix::platform::win32 {

namespace {

std::wstring modulePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A truncated path returns the full buffer size, so only a smaller length is complete. The
        // buffer doubles from 260 and gives up after a try at 33280.
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

struct Translation {
    WORD language;
    WORD codePage;
};

} // namespace

std::wstring executableProductVersion()
{
    const std::wstring path = modulePath();
    if (path.empty())
        return {};
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return {};
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return {};

    Translation *translations = nullptr;
    UINT translationBytes = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translations),
                        &translationBytes)
        || translationBytes < sizeof(Translation))
        return {};

    wchar_t key[64];
    // Language 0x0409 with code page 0x04b0 gives the block name 040904b0.
    wsprintfW(key, L"\\StringFileInfo\\%04x%04x\\ProductVersion", translations[0].language,
              translations[0].codePage);
    wchar_t *value = nullptr;
    UINT valueChars = 0;
    // The value points into data, so it is copied before that buffer goes away.
    if (!VerQueryValueW(data.data(), key, reinterpret_cast<void **>(&value), &valueChars) || !value)
        return {};
    // The length counts the terminating null when there is one.
    std::wstring version(value, valueChars);
    while (!version.empty() && version.back() == L'\0')
        version.pop_back();
    return version;
}

} // namespace ombrix::platform::win32
