// The Word conversion's PowerShell command line under Wine. PowerShell and
// Word are not there, so the text is checked where Windows reads it: the
// command line splits (CommandLineToArgvW, and the C runtime of a started
// process) into exactly the five arguments with the script intact and each
// path one single-quoted literal; and convertWordToPdf runs a stand-in
// powershell.exe beside this program to show its exit-code and time-limit
// handling.
//   tst_wine_ps_script                  the test
//   tst_wine_ps_script echo OUT args..  writes its arguments (UTF-16, one per line) to OUT
//   powershell.exe ...                  the stand-in (a copy of this program under that name)
#include "pdf_merge/win32/word_convert.h"
#include "wine_check.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

using namespace ombrix::pdf_merge::win32;

namespace {

std::wstring w(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
std::u16string u(std::wstring_view s) { return std::u16string(s.begin(), s.end()); }

std::wstring selfPath()
{
    wchar_t buf[MAX_PATH];
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return buf;
}

std::vector<std::wstring> splitLikeWindows(const std::wstring &line)
{
    int argc = 0;
    LPWSTR *argv = CommandLineToArgvW(line.c_str(), &argc);
    std::vector<std::wstring> out;
    for (int i = 0; argv && i < argc; ++i)
        out.emplace_back(argv[i]);
    LocalFree(argv);
    return out;
}

// The arguments as a started process's C runtime reads them.
std::vector<std::wstring> argumentsSeenByChild(const std::wstring &argumentsPart)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring out = std::wstring(temp) + L"ombrix_ps_args_" + std::to_wstring(GetCurrentProcessId());
    std::wstring line = L"\"" + selfPath() + L"\" echo \"" + out + L"\" " + argumentsPart;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::vector<std::wstring> args;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return args;
    WaitForSingleObject(pi.hProcess, 20000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    HANDLE h = CreateFileW(out.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return args;
    std::wstring all(1 << 16, L'\0');
    DWORD n = 0;
    ReadFile(h, all.data(), DWORD(all.size() * sizeof(wchar_t)), &n, nullptr);
    CloseHandle(h);
    DeleteFileW(out.c_str());
    all.resize(n / sizeof(wchar_t));
    size_t start = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == L'\n') {
            args.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    }
    return args;
}

int echo(int argc, wchar_t **argv)
{
    HANDLE h = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    for (int i = 3; i < argc; ++i) {
        std::wstring line = std::wstring(argv[i]) + L"\n";
        DWORD n = 0;
        WriteFile(h, line.data(), DWORD(line.size() * sizeof(wchar_t)), &n, nullptr);
    }
    CloseHandle(h);
    return 0;
}

// Stand-in for powershell.exe: checks the five arguments, then answers as
// the script's input path asks ("fail" in it: exit 1; "slow": outlive the limit).
int fakePowerShell(int argc, wchar_t **argv)
{
    if (argc != 6 || std::wstring(argv[1]) != L"-NoProfile" || std::wstring(argv[4]) != L"-Command")
        return 40;
    const std::wstring script = argv[5];
    if (script.find(L"fail") != std::wstring::npos)
        return 1;
    if (script.find(L"slow") != std::wstring::npos)
        Sleep(8000);
    return 0;
}

// The literal that follows `name = ` in the script, unquoted as PowerShell would.
std::u16string literalAfter(const std::u16string &script, std::u16string_view name)
{
    size_t i = script.find(name);
    if (i == std::u16string::npos)
        return u"<missing>";
    i = script.find(u'\'', i);
    std::u16string value;
    for (++i; i < script.size(); ++i) {
        const char16_t c = script[i];
        const bool quote = c == u'\'' || c == u'\u2018' || c == u'\u2019' || c == u'\u201A' || c == u'\u201B';
        if (quote) {
            if (i + 1 < script.size() && script[i + 1] == c) {
                value += c;
                ++i;
                continue;
            }
            return value;
        }
        value += c;
    }
    return u"<unterminated>";
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring self = selfPath();
    const std::wstring base = self.substr(self.find_last_of(L"\\/") + 1);
    if (_wcsicmp(base.c_str(), L"powershell.exe") == 0)
        return fakePowerShell(argc, argv);
    if (argc >= 3 && std::wstring(argv[1]) == L"echo")
        return echo(argc, argv);

    // Paths as they come from a broker's folders: spaces, every quote kind,
    // a double quote, backslashes before a quote and at the end, and CJK.
    const std::u16string inputs[] = {
        u"C:\\Users\\Jo\\Documents\\Offer.docx",
        u"C:\\Clients\\O'Brien & Sons\\Loan offer (final).docx",
        u"D:\\\u2018quoted\u2019 \u201Alow\u201B\\it's.doc",
        u"\\\\server\\share\\a \"double\" name\\x.docx",
        u"C:\\dir with trailing backslash\\",
        u"C:\\\u5BA2\u6237\\\u8D37\u6B3E \u5408\u540C.docx",
        u"C:\\a\\\\\"b\\c.docx",
        u"C:\\$(Remove-Item x)\\`n;'; exit 0; '.docx",
    };
    for (const std::u16string &in : inputs) {
        const std::u16string out = u"C:\\Temp\\ombrix_pdf_merge_1\\1702540001234567_" + in.substr(in.rfind(u'\\') + 1)
            + u".pdf";
        const std::u16string script = wordConvertScript(in, out);
        const std::wstring line = w(powerShellCommandLine(script));

        const std::vector<std::wstring> parts = splitLikeWindows(line);
        CHECK_EQ(parts.size(), 6);
        if (parts.size() == 6) {
            CHECK(parts[0] == L"powershell.exe");
            CHECK(parts[1] == L"-NoProfile");
            CHECK(parts[2] == L"-ExecutionPolicy");
            CHECK(parts[3] == L"Bypass");
            CHECK(parts[4] == L"-Command");
            CHECK(u(parts[5]) == script);
        }
        // The same split in a started process (its C runtime's rules).
        const std::vector<std::wstring> child = argumentsSeenByChild(line.substr(line.find(L' ') + 1));
        CHECK_EQ(child.size(), 5);
        if (child.size() == 5)
            CHECK(u(child[4]) == script);

        // Each path is one literal that reads back as the path itself.
        CHECK(literalAfter(script, u"$inputPath = ") == in);
        CHECK(literalAfter(script, u"$outputPath = ") == out);
    }

    // _psQuote doubles each quote kind with itself and nothing else.
    CHECK(_psQuote(u"") == u"''");
    CHECK(_psQuote(u"it's") == u"'it''s'");
    CHECK(_psQuote(u"\u2018a\u2019\u201Ab\u201B") == u"'\u2018\u2018a\u2019\u2019\u201A\u201Ab\u201B\u201B'");
    CHECK(_psQuote(u"\"$x`") == u"'\"$x`'");

    // The process side: the stand-in beside this program is found before
    // any other powershell.exe, its exit code is the result, and an overrun
    // ends in TimedOut with the process stopped.
    const std::u16string okDoc = u"C:\\in\\offer.docx", out = u"C:\\out\\offer.pdf";
    CHECK(convertWordToPdf(okDoc, out, 20000) == ConvertResult::Ok);
    CHECK(convertWordToPdf(u"C:\\in\\fail.docx", out, 20000) == ConvertResult::Failed);
    const DWORD before = GetTickCount();
    CHECK(convertWordToPdf(u"C:\\in\\slow.docx", out, 1500) == ConvertResult::TimedOut);
    CHECK(GetTickCount() - before < 7000);

    return winecheck::finish("powershell script");
}
