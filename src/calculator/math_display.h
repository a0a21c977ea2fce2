#pragma once
// How the calculator draws a text as a line of math: grouped numbers, "×", and every
// division stacked as a fraction. Only the display changes; the text itself stays as typed.
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::calculator {

struct MathPiece {
    enum class Kind {
        Text,        // `text` in the line's style
        Fraction,    // `top` over a bar over `bottom`
        Placeholder, // the light grey "0" of an empty line
        Error,       // "Error" in red and bold
    };
    Kind kind = Kind::Text;
    std::string text;
    std::string top;
    std::string bottom;
    // What a screen reader reads for the piece ("1 times 10 to the 24").
    std::string spoken;

    bool operator==(const MathPiece &) const = default;
};

// Length in characters (code points) of UTF-8 text.
std::size_t charCount(std::string_view utf8);

// "^-?(?:\d+\.\d*|\.\d+|\d+)$"
bool _isDisplayNumberToken(std::string_view token);

// Like the parser's tokenizer, but a sign without a number stays a plain "-" and
// multiplication comes out as "×".
std::vector<std::string> _tokenizeForDisplay(std::string_view text);

// "1234567" -> "1,234,567".
std::string _formatIntegerWithCommas(std::string_view digits);

// "-1234.5" -> "-1,234.5", ".5" -> "0.5", "12." -> "12." (fraction digits never grouped).
// An exponent shows as a raised power of ten: "1e+24" -> "1×10²⁴", "2.5e-7" -> "2.5×10⁻⁷".
std::string _formatNumberTokenForDisplay(std::string_view token);

// A number token as read aloud: "1,234.5", "1e+24" -> "1 times 10 to the 24",
// "2.5e-7" -> "2.5 times 10 to the minus 7".
std::string spokenNumberToken(std::string_view token);

// A fraction piece: both parts formatted as numbers, an empty part held as one space.
MathPiece _buildFractionToken(std::string_view top, std::string_view bottom);

// Width of a fraction piece of the given font size: it follows the character count of
// the longer part, whatever the font.
double fractionWidth(const MathPiece &fraction, double size);

// The pieces of one math line.
std::vector<MathPiece> _buildMathWidgets(std::string_view text);

// The text as a screen reader should read it: pieces joined by spaces, fractions as "top/bottom".
std::string spokenText(std::string_view text);

// True for an empty text or one of white space only.
bool isBlank(std::string_view text);

} // namespace ombrix::calculator
