/*
 * Builds, as UTF-16 text, the command line that makes PowerShell drive Word through one
 * conversion. A path is quoted for two parsers in turn: _psQuote makes it a literal inside the
 * script, then powerShellCommandLine quotes the finished script as a single process argument.
 */
#include "word_convert.h"

namespace ombrix::pdf_merge::win32 {

std::u16string _psQuote(std::u16string_view text)
{
    std::u16string quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'\'';
    for (char16_t c : text) {
        quoted += c;
        // A doubled quote reads as one literal quote, so it's.docx becomes 'it''s.docx' and cannot
        // end the string early.
        if (c == u'\'' || c == u'\u2018' || c == u'\u2019' || c == u'\u201A' || c == u'\u201B')
            quoted += c;
    }
    quoted += u'\'';
    return quoted;
}

std::u16string wordConvertScript(std::u16string_view input, std::u16string_view output)
{
    std::u16string script;
    // Makes every error a terminating one, so a failed step ends the script with a non-zero exit
    // code.
    script += u"$ErrorActionPreference = 'Stop'; ";
    script += u"$inputPath = " + _psQuote(input) + u"; ";
    script += u"$outputPath = " + _psQuote(output) + u"; ";
    // Preset to null so the finally block can tell which objects were created.
    script += u"$word = $null; $doc = $null; ";
    script += u"try { $word = New-Object -ComObject Word.Application; $word.Visible = $false; "
              u"$doc = $word.Documents.Open($inputPath, $false, $true); "
              u"$doc.ExportAsFixedFormat($outputPath, 17) } ";
    script += u"finally { if ($doc -ne $null) { $doc.Close(0) | Out-Null }; "
              u"if ($word -ne $null) { $word.Quit() | Out-Null } }";
    return script;
}

std::u16string quoteWindowsArgument(std::u16string_view argument)
{
    // An empty argument still needs quotes, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string_view::npos)
        return std::u16string(argument);
    std::u16string quoted = u"\"";
    size_t backslashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless they precede a quote.
        quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted += c;
    }
    // These backslashes precede the closing quote, so they are doubled to keep it a delimiter.
    quoted.append(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

std::u16string powerShellCommandLine(std::u16string_view script)
{
    std::u16string line = u"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command ";
    line += quoteWindowsArgument(script);
    return line;
}

} // namespace ombrix::pdf_merge::win32
