/*
 * Turns the text of number boxes into doubles, computes a loan's repayment per period, and tidies
 * dollar and term text. Reading is layered: readDollars and readTermYears go through readNumber,
 * which goes through parseDecimal, so one grammar check decides what counts as a number.
 * regroupThousands parses on its own, in integers, so long amounts lose no digits to a double. The
 * functions share no state and can be called in any order.
 */
#include "mortgage_math.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace ombrix::mortgage {

namespace {

// ASCII digits only: QChar::isDigit also accepts other scripts' digits, which from_chars cannot
// read.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Matches [+-]? (d+ .? d* | . d+) ([eE] [+-]? d+)? over the whole string.
bool isDecimalLiteral(const QString &s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    qsizetype intDigits = 0, fracDigits = 0;
    while (i < n && isDigit(s[i])) {
        ++i;
        ++intDigits;
    }
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(s[i])) {
            ++i;
            ++fracDigits;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "+" do not.
    if (intDigits + fracDigits == 0)
        return false;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && isDigit(s[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Leftover text fails the match: "1,000" stops at the comma with i = 1 and n = 5.
    return i == n;
}

} // namespace

std::optional<double> parseDecimal(const QString &text)
{
    const QString s = text.trimmed();
    if (!isDecimalLiteral(s))
        return std::nullopt;
    // from_chars is locale-independent (the C library's strtod follows the
    // user's LC_NUMERIC once Qt has called setlocale) and takes no '+'.
    std::string ascii = s.toStdString();
    // Index 0 exists because the literal check demands at least one digit.
    const bool negative = ascii[0] == '-';
    if (ascii[0] == '+' || ascii[0] == '-')
        ascii.erase(0, 1);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large becomes infinity, too small becomes zero, as a double parse does.
        const auto e = ascii.find_first_of("eE");
        const bool tiny = e != std::string::npos && e + 1 < ascii.size() && ascii[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || ptr != ascii.data() + ascii.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

double readNumber(const QString &text)
{
    return parseDecimal(text).value_or(0.0);
}

double readDollars(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char(','));
    return readNumber(t);
}

double readTermYears(const QString &text)
{
    // "29.9" gives 29; "0.5" gives 0, for which repayment returns 0.
    return std::trunc(readNumber(text));
}

int periodsPerYear(const QString &frequency)
{
    if (frequency == QLatin1String("Weekly"))
        return 52;
    if (frequency == QLatin1String("Fortnightly"))
        return 26;
    return 12;
}

double repayment(const RepaymentInputs &in)
{
    const double P = in.loanAmount;
    // The negated comparison also turns away NaN, which P <= 0 would let through.
    if (!(P > 0))
        return 0;
    const double m = in.periodsPerYear;
    const double r = in.ratePercent / 100.0 / m;
    const double n = m * in.termYears;
    if (!(r > 0) || !(n > 0))
        return 0;
    double result;
    if (in.interestOnly) {
        result = P * r;
    } else {
        // The balance after n payments A is P*q - A*(q - 1)/r; setting it equal to the balloon and
        // solving for A gives the formula below. For 1,000,000 at 6 percent over 30 years,
        // monthly, r = 0.005, n = 360 and q is about 6.0226, so A is about 5,995.51.
        const double q = std::pow(1.0 + r, n);
        // When q overflows the balloon no longer matters: the payment tends to P*r.
        result = std::isinf(q) ? P * r : (P * r * q - in.balloon * r) / (q - 1.0);
    }
    // A tiny rate can leave 1 + r equal to 1, so q - 1 is 0 and the division is not finite.
    return std::isfinite(result) ? result : 0.0;
}

std::optional<QString> regroupThousands(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QString t = text;
    t.remove(QLatin1Char(','));
    if (t.contains(QLatin1Char('.')))
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    // Nothing but commas or a lone sign: the user may still be typing.
    if (i == t.size())
        return std::nullopt;
    for (qsizetype k = i; k < t.size(); ++k) {
        if (!isDigit(t[k]))
            return std::nullopt;
    }
    // Range check on the digits themselves: a signed 64-bit integer.
    const std::string digits = t.mid(i).toStdString();
    std::uint64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec != std::errc() || ptr != digits.data() + digits.size())
        return std::nullopt;
    // The negative side reaches one further: -9223372036854775808 fits, its positive counterpart
    // does not.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (magnitude > limit)
        return std::nullopt;
    // Printing the parsed value drops leading zeros and a plus sign: "+0012" becomes "12".
    const QString plain = QString::number(magnitude);
    QString grouped;
    grouped.reserve(plain.size() + plain.size() / 3 + 1);
    if (negative && magnitude != 0)
        grouped += QLatin1Char('-');
    for (qsizetype k = 0; k < plain.size(); ++k) {
        // A comma goes where the digits left are a multiple of three: in 1234567 at k = 1 (six
        // left) and k = 4 (three left).
        if (k > 0 && (plain.size() - k) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += plain[k];
    }
    return grouped;
}

// Does not apply kMaxTermDigits, and joins what remains: "1.5" gives "15".
QString digitsOnly(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (isDigit(c))
            out += c;
    }
    return out;
}

} // namespace ombrix::mortgage
