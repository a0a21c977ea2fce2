// Random text read back as a previous answer ("n/d" or decimal text).
#include "calculator/rational.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace ombrix::calculator;

namespace {
// Reads arbitrary text as a Rational and checks that its text forms and arithmetic agree with each
// other. A broken check aborts, which the fuzzer records as a crash, while a CalcError just ends
// that input.
void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        const Rational r = Rational::fromRawString(text);
        check(sgn(r.denominator()) > 0);
        const std::string raw = r.toRawString();
        const Rational back = Rational::fromRawString(raw);
        check(back == r);
        // The raw text must also be stable, not only equal in value.
        check(back.toRawString() == raw);
        const std::string best = r.toBestString();
        check(Rational::fromRawString(best) == r);
        const std::string decimal = r.toDecimalString();
        // Only the form is checked, since a value such as 1/3 has no finite decimal to compare.
        check(!decimal.empty() && decimal.find("Infinity") == std::string::npos && decimal != "NaN");
        // Arithmetic identities on whatever was read.
        check((r - r).toRawString() == "0/1");
        check((r + r) == (r * Rational::fromDecimal("2")));
        // Zero is left out because r / r would divide by it.
        if (sgn(r.numerator()) != 0)
            check((r / r).toRawString() == "1/1");
    } catch (const CalcError &) {
    }
    return 0;
}
