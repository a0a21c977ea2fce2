/*
 * Turns doubles into fixed-decimal, grouped and currency text. The formatters send NaN and
 * infinities to nonFinite() first, then roundedDigits() rounds the magnitude as strings of decimal
 * digits. The sign is put back from signbit(), so a negative value that rounds to zero keeps its
 * minus.
 */
#include "number_format.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace ombrix {

namespace {

QString nonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-∞") : QStringLiteral("∞");
}

// Integer digits and fraction digits of |value|, rounded half away from zero.
void roundedDigits(double value, int decimals, std::string &intPart, std::string &fracPart)
{
    // glibc prints the exact binary value when asked for enough digits (a double
    // has at most 1074 fraction digits), so the digit after the cut decides.
    std::vector<char> buf(1500);
    // The largest double has 309 integer digits, so the text takes at most 1410 characters and
    // fits the buffer. decimals must lie between 0 and 1099 for the index into frac to hold.
    std::snprintf(buf.data(), buf.size(), "%.1100f", std::fabs(value));
    std::string s(buf.data());
    const auto dot = s.find('.');
    intPart = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    const bool up = frac[size_t(decimals)] >= '5';
    fracPart = frac.substr(0, size_t(decimals));
    if (up) {
        std::string all = intPart + fracPart;
        int i = int(all.size()) - 1;
        // Carries through trailing nines: 9.999 at two decimals gives "999", which becomes "000"
        // and then "1000", split as "10" and "00".
        while (i >= 0 && all[size_t(i)] == '9') {
            all[size_t(i)] = '0';
            --i;
        }
        if (i < 0)
            all.insert(all.begin(), '1');
        else
            ++all[size_t(i)];
        intPart = all.substr(0, all.size() - size_t(decimals));
        fracPart = all.substr(all.size() - size_t(decimals));
    }
}

} // namespace

QString toFixedAwayFromZero(double value, int decimals)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    std::string i, f;
    roundedDigits(value, decimals, i, f);
    QString out = std::signbit(value) ? QStringLiteral("-") : QString();
    out += QString::fromLatin1(i.c_str());
    if (decimals > 0)
        out += QLatin1Char('.') + QString::fromLatin1(f.c_str());
    return out;
}

QString groupThousands(const QString &digits)
{
    QString out;
    const int n = int(digits.size());
    out.reserve(n + n / 3);
    for (int k = 0; k < n; ++k) {
        // True when a multiple of three digits remains: for n = 7, at k = 1 and k = 4.
        if (k > 0 && (n - k) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[k];
    }
    return out;
}

QString formatAmount(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    std::string i, f;
    roundedDigits(value, 2, i, f);
    QString out = std::signbit(value) ? QStringLiteral("-") : QString();
    return out + groupThousands(QString::fromLatin1(i.c_str())) + QLatin1Char('.')
        + QString::fromLatin1(f.c_str());
}

QString formatTwoDecimals(double value)
{
    return toFixedAwayFromZero(value, 2);
}

QString formatCurrencyAU(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // Formats the magnitude so that the minus can go before the dollar sign.
    const QString body = formatAmount(std::fabs(value));
    return (std::signbit(value) ? QStringLiteral("-$") : QStringLiteral("$")) + body;
}

} // namespace ombrix
