#pragma once
// Word to PDF through Microsoft Word's COM automation, driven by PowerShell.
// Plain C++ so it builds for Windows without Qt; the text parts also build here.
#include <string>
#include <string_view>

namespace ombrix::pdf_merge::win32 {

// A PowerShell single-quoted string: every character PowerShell reads as a
// single quote (U+0027, U+2018, U+2019, U+201A, U+201B) doubled with itself.
std::u16string _psQuote(std::u16string_view text);

// The one-line script that opens `input` read-only in an invisible Word, exports
// it as PDF to `output` and always closes the document and quits Word.
std::u16string wordConvertScript(std::u16string_view input, std::u16string_view output);

// One argument quoted for a Windows command line (the C runtime's parsing rules).
std::u16string quoteWindowsArgument(std::u16string_view argument);

// powershell.exe -NoProfile -ExecutionPolicy Bypass -Command <script>
std::u16string powerShellCommandLine(std::u16string_view script);

enum class ConvertResult { Ok, Failed, TimedOut };

// Runs the conversion and waits at most `timeoutMs`; a process that overruns is
// ended so it cannot hold Word. Ok means exit code 0 (the caller checks the file).
ConvertResult convertWordToPdf(const std::u16string &input, const std::u16string &output, unsigned long timeoutMs);

} // namespace ombrix::pdf_merge::win32
