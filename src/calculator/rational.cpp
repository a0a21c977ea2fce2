#include "rational.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace ombrix::calculator {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void throwFormat(std::string_view text)
{
    // Keep the message short even for very long input.
    constexpr std::size_t kShown = 64;
    std::string shown(text.substr(0, kShown));
    if (text.size() > kShown)
        shown += "...";
    throw NumberFormatError("Invalid number format: \"" + shown + "\"");
}

[[noreturn]] void throwDivisionByZero() { throw CalcError(std::string(kDivisionByZero)); }

// GMP's *_ui calls take `unsigned long`, which is only 32 bits where `long` is (Windows):
// 64-bit values go in as two 32-bit halves there.
void setU64(mpz_ptr z, std::uint64_t v)
{
    if constexpr (sizeof(unsigned long) >= sizeof(std::uint64_t)) {
        mpz_set_ui(z, static_cast<unsigned long>(v));
    } else {
        mpz_set_ui(z, static_cast<unsigned long>(static_cast<std::uint32_t>(v >> 32)));
        mpz_mul_2exp(z, z, 32);
        mpz_add_ui(z, z, static_cast<unsigned long>(static_cast<std::uint32_t>(v)));
    }
}

mpz_class powerOfTen(std::uint32_t exponent)
{
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(exponent));
    return p;
}

std::size_t bitLength(const mpz_class &v) { return mpz_sizeinbase(v.get_mpz_t(), 2); }

// Fixed text of x with exactly six decimals, rounded from the exact binary value
// of x with exact ties going away from zero. printf would round ties to even.
std::string fixedSixDecimals(double x)
{
    const bool negative = std::signbit(x);
    const double ax = std::fabs(x);
    mpz_class scaled; // |x| * 10^6, rounded
    if (ax != 0.0) {
        int exp2 = 0;
        const double frac = std::frexp(ax, &exp2); // ax = frac * 2^exp2, frac in [0.5, 1)
        const auto mantissa = static_cast<std::uint64_t>(std::ldexp(frac, 53));
        const int e = exp2 - 53; // ax = mantissa * 2^e exactly
        mpz_class num;
        setU64(num.get_mpz_t(), mantissa);
        num *= 1000000u;
        if (e >= 0) {
            scaled = num << static_cast<mp_bitcnt_t>(e);
        } else {
            const auto shift = static_cast<mp_bitcnt_t>(-e);
            mpz_class rem;
            mpz_fdiv_q_2exp(scaled.get_mpz_t(), num.get_mpz_t(), shift);
            mpz_fdiv_r_2exp(rem.get_mpz_t(), num.get_mpz_t(), shift);
            // rem >= half of 2^shift  <=>  bit (shift-1) of rem is set
            if (mpz_tstbit(rem.get_mpz_t(), shift - 1))
                ++scaled;
        }
    }
    std::string digits = scaled.get_str();
    if (digits.size() < 7)
        digits.insert(0, 7 - digits.size(), '0');
    digits.insert(digits.size() - 6, 1, '.');
    if (negative)
        digits.insert(0, 1, '-');
    return digits;
}

std::string trimFraction(std::string text)
{
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// Shortest digits that read back as x, in exponent form ("1e+21", "1.5e+22").
std::string shortestExponentForm(double x)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    return std::string(buf, res.ptr);
}

// Exponent form with up to 17 significant digits, for exact values whose magnitude
// lies beyond the double range (so the exponent is always positive).
std::string exactExponentForm(const mpz_class &numerator, const mpz_class &denominator)
{
    const bool negative = numerator < 0;
    const mpz_class a = abs(numerator);
    const mpz_class &d = denominator;
    const mpz_class low = powerOfTen(16);
    const mpz_class high = powerOfTen(17);

    // k = floor(log10(a/d)), first estimated from the bit lengths, then corrected.
    const double bits = static_cast<double>(bitLength(a)) - static_cast<double>(bitLength(d));
    std::int64_t k = static_cast<std::int64_t>(std::floor(bits * 0.30102999566398120));
    mpz_class digits, rem, divisor;
    for (;;) {
        const std::int64_t shift = 16 - k; // digits = a * 10^shift / d
        mpz_class num = a;
        divisor = d;
        if (shift >= 0)
            num *= powerOfTen(static_cast<std::uint32_t>(shift));
        else
            divisor *= powerOfTen(static_cast<std::uint32_t>(-shift));
        mpz_tdiv_qr(digits.get_mpz_t(), rem.get_mpz_t(), num.get_mpz_t(), divisor.get_mpz_t());
        if (digits >= high)
            ++k;
        else if (digits < low)
            --k;
        else
            break;
    }
    if (2 * rem >= divisor)
        ++digits;
    if (digits == high) {
        digits = low;
        ++k;
    }
    const std::string all = digits.get_str();
    std::string mantissa(1, all[0]);
    std::string rest = all.substr(1);
    while (!rest.empty() && rest.back() == '0')
        rest.pop_back();
    if (!rest.empty())
        mantissa += "." + rest;
    return (negative ? "-" : "") + mantissa + "e+" + std::to_string(k);
}

} // namespace

Rational::Rational() : value_(0), normal_(true) {}

Rational::Rational(mpz_class numerator, mpz_class denominator) : normal_(false)
{
    // Stored as given: mpq_class only canonicalizes when asked to.
    mpz_swap(value_.get_num_mpz_t(), numerator.get_mpz_t());
    mpz_swap(value_.get_den_mpz_t(), denominator.get_mpz_t());
}

mpz_class Rational::parseInteger(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        throwFormat(text);
    for (std::size_t j = i; j < text.size(); ++j) {
        if (!isDigit(text[j]))
            throwFormat(text);
    }
    mpz_class value;
    // Digits are checked above; mpz_set_str alone would also accept inner spaces.
    mpz_set_str(value.get_mpz_t(), std::string(text.substr(i)).c_str(), 10);
    if (negative)
        value = -value;
    return value;
}

// Short well-formed number text ("-12.5", ".5", "7") read without big-integer parsing:
// the same value as the general path, which stays for everything else. Reduced in 64-bit
// arithmetic, then stored in place (no new storage when `out` has room already).
static bool smallDecimal(std::string_view text, mpq_class &out)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    std::uint64_t n = 0;
    int digits = 0;
    int fractionDigits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (point)
                return false;
            point = true;
        } else if (isDigit(c)) {
            if (++digits > 18)
                return false;
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
            if (point)
                ++fractionDigits;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    std::uint64_t den = 1;
    for (int k = 0; k < fractionDigits; ++k)
        den *= 10;
    if (fractionDigits > 0) {
        const std::uint64_t g = std::gcd(n, den); // gcd(0, den) = den gives 0/1
        n /= g;
        den /= g;
    }
    setU64(out.get_num_mpz_t(), n);
    if (negative)
        mpz_neg(out.get_num_mpz_t(), out.get_num_mpz_t());
    setU64(out.get_den_mpz_t(), den);
    return true;
}

Rational Rational::fromDecimal(std::string_view text)
{
    if (mpq_class v; smallDecimal(text, v))
        return Rational(std::move(v), Normal{});

    const std::size_t point = text.find('.');
    if (point == std::string_view::npos)
        return Rational(mpq_class(parseInteger(text)), Normal{});

    std::string intPart(text.substr(0, point));
    std::string_view rest = text.substr(point + 1);
    const std::string_view fraction = rest.substr(0, rest.find('.')); // further parts are ignored
    if (intPart.empty() || intPart == "-")
        intPart += '0';

    const bool negative = intPart[0] == '-';
    if (const std::size_t minus = intPart.find('-'); minus != std::string::npos)
        intPart.erase(minus, 1);
    intPart.append(fraction);
    mpz_class numerator = parseInteger(intPart);
    if (negative)
        numerator = -numerator;
    if (fraction.size() > std::numeric_limits<std::uint32_t>::max())
        throwFormat(text);
    return Rational(std::move(numerator), powerOfTen(static_cast<std::uint32_t>(fraction.size()))).normalize();
}

void Rational::readNumberToken(std::string_view text, mpq_class &out)
{
    if (smallDecimal(text, out))
        return;

    // -? digits [. digits] [e|E [+|-] digits], the point not alone
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    const auto digitsAt = [&](std::size_t from) {
        std::size_t j = from;
        while (j < text.size() && isDigit(text[j]))
            ++j;
        return text.substr(from, j - from);
    };
    const std::string_view whole = digitsAt(i);
    i += whole.size();
    std::string_view fraction;
    if (i < text.size() && text[i] == '.') {
        fraction = digitsAt(i + 1);
        i += 1 + fraction.size();
    }
    const bool mantissaOk = !whole.empty() || !fraction.empty();
    std::int64_t exponent = 0;
    if (mantissaOk && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // Bounded so that no text asks for a power of ten beyond what a calculation here
        // can produce (and memory can hold).
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        std::string_view exponentDigits = digitsAt(i);
        i += exponentDigits.size();
        while (exponentDigits.size() > 1 && exponentDigits[0] == '0')
            exponentDigits.remove_prefix(1);
        if (exponentDigits.empty() || exponentDigits.size() > 9 || i != text.size())
            throwFormat(text);
        for (char c : exponentDigits)
            exponent = exponent * 10 + (c - '0');
        if (exponent > kMaxExponent)
            throwFormat(text);
        if (negativeExponent)
            exponent = -exponent;
    } else if (!mantissaOk || i != text.size()) {
        // Not a number token: the decimal reader decides (and names the format error).
        out = fromDecimal(text).value_;
        return;
    }

    // value = digits × 10^(exponent − fraction digits), exactly; the digits go straight
    // into the numerator (a local buffer: thread_local ones with destructors corrupt
    // the heap in mingw-w64 builds)
    const std::int64_t scale = exponent - static_cast<std::int64_t>(fraction.size());
    if (-scale > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
        throwFormat(text);
    std::string digits;
    digits.reserve(whole.size() + fraction.size());
    digits.assign(whole);
    digits.append(fraction);
    mpz_ptr num = out.get_num_mpz_t();
    mpz_ptr den = out.get_den_mpz_t();
    mpz_set_str(num, digits.c_str(), 10);
    if (negative)
        mpz_neg(num, num);
    if (scale >= 0) {
        if (scale > 0) {
            mpz_ui_pow_ui(den, 10, static_cast<unsigned long>(scale));
            mpz_mul(num, num, den);
        }
        mpz_set_ui(den, 1);
    } else {
        mpz_ui_pow_ui(den, 10, static_cast<unsigned long>(-scale));
        out.canonicalize();
    }
}

Rational Rational::fromNumberToken(std::string_view text)
{
    mpq_class v;
    readNumberToken(text, v);
    return Rational(std::move(v), Normal{});
}

Rational Rational::fromRawString(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return fromDecimal(text);
    const std::string_view rest = text.substr(slash + 1);
    mpz_class numerator = parseInteger(text.substr(0, slash));
    mpz_class denominator = parseInteger(rest.substr(0, rest.find('/')));
    return Rational(std::move(numerator), std::move(denominator)).normalize();
}

mpq_class Rational::normalValue() const
{
    if (normal_)
        return value_;
    if (sgn(value_.get_den()) == 0)
        throwDivisionByZero();
    mpq_class v = value_;
    v.canonicalize(); // divides out the gcd and moves the sign to the numerator
    return v;
}

Rational Rational::normalize() const { return Rational(normalValue(), Normal{}); }

Rational Rational::operator+(const Rational &other) const
{
    if (normal_ && other.normal_)
        return Rational(value_ + other.value_, Normal{});
    return Rational(normalValue() + other.normalValue(), Normal{});
}

Rational Rational::operator-(const Rational &other) const
{
    if (normal_ && other.normal_)
        return Rational(value_ - other.value_, Normal{});
    return Rational(normalValue() - other.normalValue(), Normal{});
}

Rational Rational::operator*(const Rational &other) const
{
    if (normal_ && other.normal_)
        return Rational(value_ * other.value_, Normal{});
    return Rational(normalValue() * other.normalValue(), Normal{});
}

Rational Rational::operator/(const Rational &other) const
{
    if (normal_ && other.normal_) {
        if (sgn(other.value_) == 0)
            throwDivisionByZero();
        return Rational(value_ / other.value_, Normal{});
    }
    // A zero denominator on either side fails first, as the cross products would.
    const mpq_class a = normalValue();
    const mpq_class b = other.normalValue();
    if (sgn(b) == 0)
        throwDivisionByZero();
    return Rational(a / b, Normal{});
}

bool Rational::operator==(const Rational &other) const
{
    return numerator() == other.numerator() && denominator() == other.denominator();
}

std::string Rational::toBestString() const
{
    const mpq_class v = normalValue();
    if (v.get_den() == 1)
        return v.get_num().get_str();
    return v.get_num().get_str() + "/" + v.get_den().get_str();
}

std::string Rational::toRawString() const
{
    const mpq_class v = normalValue();
    return v.get_num().get_str() + "/" + v.get_den().get_str();
}

double Rational::nearestDouble(const mpz_class &n, const mpz_class &d)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const int sign = sgn(n) * sgn(d);
    if (sign == 0)
        return 0.0;
    const bool negative = sign < 0;
    const mpz_class a = abs(n);
    const mpz_class b = abs(d);

    // a/b lies in [2^(e-1), 2^(e+1)).
    const std::int64_t e = static_cast<std::int64_t>(bitLength(a)) - static_cast<std::int64_t>(bitLength(b));
    if (e > 1026)
        return negative ? -inf : inf;
    if (e < -1080) // below 2^-1079, less than half the smallest subnormal
        return negative ? -0.0 : 0.0;

    // q = floor(a * 2^shift / b) has 55 or 56 bits; the remainder only matters as a sticky bit.
    const std::int64_t shift = 55 - e;
    mpz_class num = a;
    mpz_class den = b;
    if (shift >= 0)
        num <<= static_cast<mp_bitcnt_t>(shift);
    else
        den <<= static_cast<mp_bitcnt_t>(-shift);
    mpz_class q, r;
    mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
    const bool sticky = sgn(r) != 0;

    std::int64_t drop = static_cast<std::int64_t>(bitLength(q)) - 53; // keep 53 significant bits
    std::int64_t exp2 = drop - shift;                         // value ~ (q >> drop) * 2^exp2
    if (exp2 < -1074) {                              // subnormal: fewer bits survive
        drop += -1074 - exp2;
        exp2 = -1074;
    }
    mpz_class m;
    mpz_fdiv_q_2exp(m.get_mpz_t(), q.get_mpz_t(), static_cast<mp_bitcnt_t>(drop));
    const auto halfBit = static_cast<mp_bitcnt_t>(drop - 1);
    if (mpz_tstbit(q.get_mpz_t(), halfBit)) {
        const bool below = sticky || mpz_scan1(q.get_mpz_t(), 0) < halfBit;
        if (below || mpz_tstbit(m.get_mpz_t(), 0))
            ++m; // above half, or a tie going to even
    }
    const double magnitude = std::ldexp(m.get_d(), static_cast<int>(exp2)); // overflows to inf
    return negative ? -magnitude : magnitude;
}

std::string Rational::toDecimalString() const
{
    const mpq_class v = normalValue();
    const mpz_class &n = v.get_num();
    const mpz_class &d = v.get_den();

    const double dn = nearestDouble(n, 1);
    const double dd = nearestDouble(d, 1);
    double x = 0.0;
    if (std::isinf(dn) || std::isinf(dd)) {
        // A part beyond the double range: dividing the converted parts would give
        // Infinity or NaN for a finite value. Use the double nearest the exact value.
        x = nearestDouble(n, d);
        if (std::isinf(x))
            return exactExponentForm(n, d);
    } else {
        x = dn / dd;
    }

    if (std::isnan(x))
        return "NaN";
    if (std::isinf(x))
        return x < 0 ? "-Infinity" : "Infinity";
    if (std::fabs(x) >= 1e21)
        return shortestExponentForm(x);
    return trimFraction(fixedSixDecimals(x));
}

} // namespace ombrix::calculator
