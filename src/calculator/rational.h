#pragma once
// Exact fractions of unbounded integers: the number type of the quick calculator.
// Kept free of Qt so the fuzz targets and benchmarks build it on its own.
#include <gmpxx.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ombrix::calculator {

// A failure carrying one of the calculator's own messages ("Division by zero", ...).
class CalcError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Malformed number text given to the integer parser.
class NumberFormatError : public CalcError {
public:
    using CalcError::CalcError;
};

inline constexpr std::string_view kDivisionByZero = "Division by zero";

// Immutable value numerator/denominator. Every operation returns a new value.
class Rational {
public:
    // 0/1.
    Rational();
    // Stores both parts unchanged; no reduction and no sign fix-up.
    Rational(mpz_class numerator, mpz_class denominator);

    static Rational fromDecimal(std::string_view text);
    // A number token of the expression parser: decimal text, optionally followed by a
    // power-of-ten exponent as results show large values ("1e+24", "-2.5e-7", "1E+3").
    // Read exactly (mantissa × 10^exponent); |exponent| above kMaxExponent is malformed.
    static Rational fromNumberToken(std::string_view text);
    // The same into an existing value, reusing its storage.
    static void readNumberToken(std::string_view text, mpq_class &out);
    static constexpr std::int64_t kMaxExponent = 100000;

    // A value already in normal form (denominator > 0, parts coprime), taken as it is.
    static Rational fromNormal(mpq_class value) { return Rational(std::move(value), Normal{}); }
    static Rational fromRawString(std::string_view text);

    // Signed decimal integer: an optional sign then ASCII digits, nothing else.
    static mpz_class parseInteger(std::string_view text);

    const mpz_class &numerator() const { return value_.get_num(); }
    const mpz_class &denominator() const { return value_.get_den(); }

    Rational normalize() const;

    Rational operator+(const Rational &other) const;
    Rational operator-(const Rational &other) const;
    Rational operator*(const Rational &other) const;
    Rational operator/(const Rational &other) const;

    // Compares the stored parts of two normal-form values.
    bool operator==(const Rational &other) const;

    std::string toBestString() const;
    std::string toDecimalString() const;
    std::string toRawString() const;

    // Nearest double to n/d (d != 0), ties to even; +-infinity beyond the double range.
    static double nearestDouble(const mpz_class &n, const mpz_class &d);

private:
    struct Normal {};
    Rational(mpq_class value, Normal) : value_(std::move(value)), normal_(true) {}

    // The value in normal form; raises "Division by zero" for a zero denominator.
    mpq_class normalValue() const;

    // Parts held in an mpq_class so normal-form values use GMP's rational kernels.
    // Values built by the plain constructor may be out of normal form (normal_ false);
    // they are reduced before any arithmetic, which gives the same reduced result as
    // reducing the full cross products afterwards.
    mpq_class value_;
    bool normal_ = true;
};

} // namespace ombrix::calculator
