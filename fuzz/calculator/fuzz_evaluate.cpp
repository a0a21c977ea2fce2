// Random text through the whole calculator path: tokenizer, shunting-yard, exact
// arithmetic, the text forms of the result and the math display of the same text.
// Input: the previous answer's raw text, a newline, then the expression.
#include "calculator/expression_parser.h"
#include "calculator/math_display.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace ombrix::calculator;

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string ans = newline == std::string_view::npos ? "0" : std::string(input.substr(0, newline));
    const std::string_view expression = newline == std::string_view::npos ? input : input.substr(newline + 1);

    (void)_buildMathWidgets(expression);
    for (const std::string &t : _tokenizeForDisplay(expression)) {
        if (_isDisplayNumberToken(t))
            check(!_formatNumberTokenForDisplay(t).empty());
    }

    try {
        const Rational r = ExpressionParser(ans).evaluate(expression);
        check(sgn(r.denominator()) > 0);
        mpz_class g;
        mpz_gcd(g.get_mpz_t(), r.numerator().get_mpz_t(), r.denominator().get_mpz_t());
        check(g == 1);
        const std::string raw = r.toRawString();
        check(Rational::fromRawString(raw) == r);
        const std::string decimal = r.toDecimalString();
        check(!decimal.empty() && decimal.find("Infinity") == std::string::npos && decimal != "NaN");
        (void)_buildMathWidgets(decimal);
        (void)_buildMathWidgets(r.toBestString());
    } catch (const CalcError &) {
        // Every failure the calculator can raise is a CalcError; anything else escapes and crashes.
    }
    return 0;
}
