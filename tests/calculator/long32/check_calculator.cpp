// The calculator's pure code on a target whose `long` is 32 bits (as on Windows).
// Plain C++ so it builds with `g++ -m32` against an i386 GMP, without Qt; run.sh builds and
// runs it. Every row goes through the same public calls the Qt Test suites use.
#include "calculator/expression_parser.h"
#include "calculator/math_display.h"
#include "calculator/rational.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace ombrix::calculator;

// Stops the build where long is 64 bits, since the rows would then pass without trying the narrow
// case.
static_assert(sizeof(long) == 4, "meant for a target whose long is 32 bits");

namespace {

int failures = 0;
int checks = 0;

// Counts and prints a mismatch but does not stop, so one run reports all the failing rows.
void expect(const std::string &what, const std::string &got, const std::string &want)
{
    ++checks;
    if (got == want)
        return;
    ++failures;
    std::printf("FAIL %s\n  got:  %s\n  want: %s\n", what.c_str(), got.c_str(), want.c_str());
}

// Turns an exception into text, so that a row can expect an error like any other result: "1÷0"
// wants "throws: Division by zero". It also keeps one unexpected exception from ending the run.
template <typename F> std::string orMessage(F f)
{
    try {
        return f();
    } catch (const std::exception &e) {
        return std::string("throws: ") + e.what();
    }
}

// Repeats whichever character it is given: ones('0', 22) is 22 zeros, used to write long powers of
// ten.
std::string ones(char c, std::size_t n) { return std::string(n, c); }

struct Row {
    const char *name;
    std::string input;
    std::string want;
};

} // namespace

int main()
{
    // Decimal text -> exact value: whole numbers and fractions across 2^32 and 10^9.
    const std::vector<Row> fromDecimal = {
        {"small", "12", "12/1"},
        {"2^32", "4294967296", "4294967296/1"},
        {"2^32 + 1 negative", "-4294967297", "-4294967297/1"},
        {"18 digits", "999999999999999999", "999999999999999999/1"},
        {"18 digits negative", "-123456789012345678", "-123456789012345678/1"},
        {"19 digits", "1234567890123456789", "1234567890123456789/1"},
        {"six decimals", "1234.567891", "1234567891/1000000"},
        {"ten decimals", "0.1234567891", "1234567891/10000000000"},
        {"18 fraction digits", ".000000000000000001", "1/1000000000000000000"},
        {"mixed 18 digits", "-123456.789012345678", "-61728394506172839/500000000000"},
        {"22 fraction digits", "0.0000000000000000000001", "1/1" + ones('0', 22)},
        {"trailing zero", "0.50", "1/2"},
        {"leading zeros", "007.10", "71/10"},
        {"minus zero", "-0.0", "0/1"},
    };
    // Results are compared as numerator/denominator in lowest terms. "-123456.789012345678" is
    // -123456789012345678 / 10^12, and halving both gives -61728394506172839/500000000000. Zero
    // loses its sign and becomes 0/1.
    for (const Row &r : fromDecimal)
        expect("fromDecimal " + std::string(r.name),
               orMessage([&] { return Rational::fromDecimal(r.input).toRawString(); }), r.want);

    // Exact value -> six-decimal text and exponent text.
    const std::vector<Row> decimals = {
        {"third", "1/3", "0.333333"},
        {"two thirds", "2/3", "0.666667"},
        {"tie away from zero", "1/128", "0.007813"},
        {"negative tie", "-1/128", "-0.007813"},
        {"tiny negative", "-1/10000000", "-0"},
        {"2^32", "4294967296/1", "4294967296"},
        {"2^32 thirds", "4294967296/3", "1431655765.333333"},
        {"big six decimals", "123456789012/1000", "123456789.012"},
        {"10^20", "1" + ones('0', 20) + "/1", "1" + ones('0', 20)},
        {"10^21", "1" + ones('0', 21) + "/1", "1e+21"},
        {"10^24 + 1", "1" + ones('0', 23) + "1/1", "1e+24"},
        {"1.5e22", "15" + ones('0', 21) + "/1", "1.5e+22"},
        {"beyond double", "1" + ones('0', 400) + "/1", "1e+400"},
        {"beyond double negative", "-1" + ones('0', 400) + "/1", "-1e+400"},
    };
    // Ties round away from zero: 1/128 is 0.0078125 and becomes 0.007813. A negative value that
    // rounds to nothing keeps its sign as "-0". Whole numbers are written out at 10^20 and switch
    // to an exponent at 10^21.
    for (const Row &r : decimals)
        expect("toDecimalString " + std::string(r.name),
               orMessage([&] { return Rational::fromRawString(r.input).toDecimalString(); }), r.want);

    // Whole expressions, exponent results continued included.
    const std::vector<Row> expressions = {
        {"precedence", "2+3×4", "14/1"},
        {"tenths", "0.1+0.2", "3/10"},
        {"percent", "50+10%", "501/10"},
        {"signs", "5--3", "8/1"},
        {"across 2^32", "65536×65536+1", "4294967297/1"},
        {"across 2^64", "4294967296×4294967296×4294967296", "79228162514264337593543950336/1"},
        {"six decimals", "123456.123456×1000000", "123456123456/1"},
        {"big product", "99999999999999999999×99999999999999999999",
         "9999999999999999999800000000000000000001/1"},
        {"exponent continued", "1e+24+1", "1" + ones('0', 23) + "1/1"},
        {"exponent 17 digits", "1.2345678901234569e+23", "123456789012345690000000/1"},
        {"exponent beyond double", "-1e+400+1", "-" + ones('9', 400) + "/1"},
        {"negative exponent", "2.5e-7", "1/4000000"},
        {"division by zero", "1÷0", "throws: Division by zero"},
        {"mismatched", "(1", "throws: Mismatched parentheses"},
    };
    // A new parser for each row keeps one expression from affecting the next. A percentage is a
    // plain hundredth, not a share of the left side: 50+10% is 50 + 0.1 = 501/10. Exponent text is
    // read exactly, so 1e+24+1 keeps its final 1.
    for (const Row &r : expressions)
        expect("evaluate " + std::string(r.name),
               orMessage([&] { return ExpressionParser("0").evaluate(r.input).toRawString(); }), r.want);

    // Display: one number piece per exponent number, grouped mantissas.
    const std::vector<Row> shown = {
        {"grouped", "1234567", "1,234,567"},
        {"exponent", "1e+24", "1×10²⁴"},
        {"exponent continued", "1e+24+1", "1×10²⁴ + 1"},
        {"negative exponent", "2.5e-7", "2.5×10⁻⁷"},
    };
    // Joins the pieces with single spaces, so the expected text also shows where one piece ends:
    // "1e+24+1" must give three, with the exponent number whole.
    for (const Row &r : shown) {
        std::string line;
        // A fraction piece has its text in two parts, so it is written here as top/bottom.
        for (const MathPiece &p : _buildMathWidgets(r.input))
            line += (line.empty() ? "" : " ") + (p.kind == MathPiece::Kind::Fraction ? p.top + "/" + p.bottom : p.text);
        expect("display " + std::string(r.name), line, r.want);
    }

    std::printf("%d of %d checks passed (sizeof(long) = %zu)\n", checks - failures, checks, sizeof(long));
    // Any failure gives exit code 1, so a calling script can tell without reading the output.
    return failures == 0 ? 0 : 1;
}
