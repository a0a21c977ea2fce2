/*
 * Turns one line of calculator text into pieces for drawing, each with a wording to read aloud.
 * The text is cleaned, scanned by the parser's own tokenizer, and then walked once from left to
 * right, folding a "/" and the numbers beside it into a fraction. Each number is formatted twice
 * from the same token, once for the eye and once for speech. Nothing is evaluated and no state is
 * kept between calls.
 */
#include "math_display.h"

#include "expression_parser.h"

#include <algorithm>

namespace ombrix::calculator {

std::size_t charCount(std::string_view utf8)
{
    // Counts the bytes that start a character, so "1×10²⁴" gives 6 although it takes 10 bytes.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80; // not a continuation byte
    }));
}

bool _isDisplayNumberToken(std::string_view token) { return tokens::isSignedNumber(token); }

bool isBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

std::vector<std::string> _tokenizeForDisplay(std::string_view text)
{
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text) {
        if (c != ',' && c != ' ')
            cleaned.push_back(c);
    }
    // The scanner knows only ASCII operators and skips other bytes, so both signs must be replaced
    // before the scan or they would vanish.
    cleaned = tokens::replaceAll(cleaned, "\u00D7", "*");
    cleaned = tokens::replaceAll(cleaned, "\u00F7", "/");

    const std::vector<std::string> raw = tokens::scan(cleaned);
    std::vector<std::string> out;
    out.reserve(raw.size());
    for (std::size_t j = 0; j < raw.size(); ++j) {
        const std::string &t = raw[j];
        // The test looks back into raw, not out, because out already holds "×", which
        // isUnaryContext does not accept. "5--3" gives "5", "-", "-3": the first minus follows a
        // number, the second an operator.
        const bool unary = t == "-" && (j == 0 || tokens::isUnaryContext(raw[j - 1]));
        if (unary && j + 1 < raw.size() && tokens::isUnsignedNumber(raw[j + 1])) {
            out.push_back("-" + raw[j + 1]);
            ++j;
        } else if (t == "*") {
            out.emplace_back("\u00D7");
        } else {
            out.push_back(t);
        }
    }
    return out;
}

std::string _formatIntegerWithCommas(std::string_view digits)
{
    // A comma goes before each complete group of three digits counted from the right,
    // never at the very start.
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // For "1234567" (n = 7) commas fall before i = 1 and i = 4, where 6 and 3 digits remain.
        // The i > 0 test keeps "123" from becoming ",123".
        if (i > 0 && (n - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

namespace {

// A number token split at its exponent: "1.5e-7" -> mantissa "1.5", negative, digits "7"
// (leading zeros dropped). False when the token has no well-formed exponent.
struct ExponentParts {
    // Both views point into the token given to splitExponent, so that text must outlive this
    // struct.
    std::string_view mantissa;
    bool negative = false;
    std::string_view digits;
};

bool splitExponent(std::string_view token, ExponentParts &out)
{
    const std::size_t e = token.find_first_of("eE");
    // An "e" at the very start has no mantissa before it, so it is not taken as an exponent.
    if (e == std::string_view::npos || e == 0)
        return false;
    std::string_view rest = token.substr(e + 1);
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Stops at the last digit, so an exponent of "00" still leaves "0".
    while (rest.size() > 1 && rest[0] == '0')
        rest.remove_prefix(1);
    out = {token.substr(0, e), negative, rest};
    return true;
}

std::string superscript(const ExponentParts &parts)
{
    static const char *const kDigits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string out = parts.negative ? "⁻" : "";
    // Indexing by c - '0' relies on splitExponent having let only digits through.
    for (char c : parts.digits)
        out += kDigits[c - '0'];
    return out;
}

std::string formatPlainNumber(std::string_view token);

} // namespace

std::string _formatNumberTokenForDisplay(std::string_view token)
{
    // The mantissa keeps its own sign and grouping: "-1234e+05" becomes "-1,234×10⁵".
    if (ExponentParts parts; splitExponent(token, parts))
        return formatPlainNumber(parts.mantissa) + "×10" + superscript(parts);
    return formatPlainNumber(token);
}

std::string spokenNumberToken(std::string_view token)
{
    if (ExponentParts parts; splitExponent(token, parts)) {
        return formatPlainNumber(parts.mantissa) + " times 10 to the " + (parts.negative ? "minus " : "")
            + std::string(parts.digits);
    }
    return formatPlainNumber(token);
}

namespace {

std::string formatPlainNumber(std::string_view token)
{
    if (token.empty())
        return {};
    std::string body;
    for (char c : token) {
        if (c != ',')
            body.push_back(c);
    }
    std::string sign;
    // The sign is taken off before grouping, since it would count as a digit there: "-123" would
    // come out as "-,123".
    if (!body.empty() && body[0] == '-') {
        sign = "-";
        body.erase(0, 1);
    }
    // Only a sign or commas were present, so the token is returned as it came.
    if (body.empty())
        return std::string(token);

    const std::size_t point = body.find('.');
    if (point == std::string::npos)
        return sign + _formatIntegerWithCommas(body);

    std::string intPart = body.substr(0, point);
    std::string_view rest = std::string_view(body).substr(point + 1);
    // Ends at a second point if there is one: "1.2.3" keeps "2" and shows as "1.2".
    const std::string_view fraction = rest.substr(0, rest.find('.'));
    if (intPart.empty())
        intPart = "0";
    std::string out = sign + _formatIntegerWithCommas(intPart);
    if (!fraction.empty())
        out += "." + std::string(fraction);
    else if (body.back() == '.')
        out += ".";
    return out;
}

} // namespace

MathPiece _buildFractionToken(std::string_view top, std::string_view bottom)
{
    MathPiece piece;
    piece.kind = MathPiece::Kind::Fraction;
    piece.top = _formatNumberTokenForDisplay(top);
    piece.bottom = _formatNumberTokenForDisplay(bottom);
    piece.spoken = spokenNumberToken(top) + "/" + spokenNumberToken(bottom);
    // Done after the spoken form is built, so speech gets "3/" without a trailing space, while the
    // drawn part still counts as one character in fractionWidth.
    if (piece.top.empty())
        piece.top = " ";
    if (piece.bottom.empty())
        piece.bottom = " ";
    return piece;
}

double fractionWidth(const MathPiece &fraction, double size)
{
    const std::size_t chars = std::max(charCount(fraction.top), charCount(fraction.bottom));
    // "1,234" over "5" at size 20 gives 5 * 20 * 0.62 + 12 = 74.
    return static_cast<double>(chars) * size * 0.62 + 12.0;
}

std::vector<MathPiece> _buildMathWidgets(std::string_view text)
{
    if (isBlank(text))
        return {MathPiece{MathPiece::Kind::Placeholder, "0", {}, {}, {}}};
    // Must come before the scan, which would skip every letter of "Error" and leave no pieces.
    if (text == "Error")
        return {MathPiece{MathPiece::Kind::Error, "Error", {}, {}, {}}};

    const std::vector<std::string> t = _tokenizeForDisplay(text);
    std::vector<MathPiece> pieces;
    pieces.reserve(t.size());
    std::size_t i = 0;
    while (i < t.size()) {
        const bool number = _isDisplayNumberToken(t[i]);
        // A fraction takes one number on each side at most. "1/2/3" becomes 1 over 2, then a
        // second fraction with a blank top over 3.
        if (number && i + 1 < t.size() && t[i + 1] == "/") {
            if (i + 2 < t.size() && _isDisplayNumberToken(t[i + 2])) {
                pieces.push_back(_buildFractionToken(t[i], t[i + 2]));
                i += 3;
            } else {
                // No number follows, as in "3/" or "3/(4)". The slash is used up here, and a
                // parenthesis after it becomes a text piece of its own.
                pieces.push_back(_buildFractionToken(t[i], ""));
                i += 2;
            }
            continue;
        }
        // Reached when no number token directly precedes the slash, as in "(1+2)/3", where ")" is
        // already a text piece.
        if (t[i] == "/" && i + 1 < t.size() && _isDisplayNumberToken(t[i + 1])) {
            pieces.push_back(_buildFractionToken("", t[i + 1]));
            i += 2;
            continue;
        }
        MathPiece piece;
        piece.text = number ? _formatNumberTokenForDisplay(t[i]) : t[i];
        piece.spoken = number ? spokenNumberToken(t[i]) : t[i];
        pieces.push_back(std::move(piece));
        ++i;
    }
    return pieces;
}

std::string spokenText(std::string_view text)
{
    std::string out;
    for (const MathPiece &p : _buildMathWidgets(text)) {
        if (!out.empty())
            out += ' ';
        // Placeholder and error pieces carry no spoken form, so their text is read instead.
        // "1+2/4" reads as "1 + 2/4".
        out += p.spoken.empty() ? p.text : p.spoken;
    }
    return out;
}

} // namespace ombrix::calculator
