/*
 * Turns the texts of the income boxes into numbers and dates, lists the pay dates, and derives the
 * averages and yearly figures. Dates read from text end in rollDate, which carries surplus days
 * and months over; numbers go through readNumber, and the small parse functions differ only in the
 * characters they drop and the value they fall back to. The number of dates from payDates is what
 * the caller puts into Inputs, so payDates has to run before computeResults. The filters at the
 * end work on text and caret alone. Nothing here keeps state between calls.
 */
#include "ytd_calc.h"

#include "common/number_format.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace ombrix::ytd {

using namespace std::chrono;

namespace {

// The limits of std::chrono::year, which the standard fixes at -32767 to 32767.
constexpr long long kMinYear = -32767;
constexpr long long kMaxYear = 32767;
// Days in 400 Gregorian years: the calendar repeats after that.
constexpr long long kDaysPer400Years = 146097;

sys_days firstRepresentable() { return sys_days{year{int(kMinYear)} / January / 1}; }
sys_days lastRepresentable() { return sys_days{year{int(kMaxYear)} / December / 31}; }

// Rounds towards minus infinity, where plain division rounds towards zero: floorDiv(-1, 12) is -1,
// not 0. rollDate needs this so that the remainder is never negative. The divisor must not be
// zero.
long long floorDiv(long long a, long long b)
{
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// ASCII digits only; QChar::isDigit would also accept digits of other scripts, which the char
// comparisons in this code refuse.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

QString digitsOnly(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (isAsciiDigit(c))
            out += c;
    return out;
}

// An optional sign and decimal digits, nothing else; none on overflow.
std::optional<long long> readWholeNumber(const QString &piece)
{
    // In UTF-8 a non-ASCII character becomes bytes outside '0' to '9', so the digit test below
    // refuses it.
    const std::string s = piece.toStdString();
    if (s.empty())
        return std::nullopt;
    size_t start = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        start = 1;
    }
    // A sign on its own is not a number.
    if (start == s.size())
        return std::nullopt;
    for (size_t k = start; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9')
            return std::nullopt;
    long long value = 0;
    // from_chars takes no leading plus, so it starts after the sign. It reads the magnitude alone,
    // which keeps the negation at the end from overflowing.
    const auto [ptr, ec] = std::from_chars(s.data() + start, s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return negative ? -value : value;
}

// Cuts the digits as ddMMyyyy: "01072025" gives day 1, month 7, year 2025. The parts still roll
// over, so "31022025" becomes 3 March 2025.
std::optional<Date> fromEightDigits(const QString &digits)
{
    if (digits.size() != 8)
        return std::nullopt;
    return rollDate(digits.mid(4, 4).toLongLong(), digits.mid(2, 2).toLongLong(),
                    digits.left(2).toLongLong());
}

QString twoDigits(unsigned v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

QString stripped(const QString &text, QStringView chars)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!chars.contains(c))
            out += c;
    return out;
}

} // namespace

std::optional<Date> rollDate(long long y, long long m, long long d)
{
    // Far beyond any representable date, and keeps the sums below in range.
    constexpr long long kLimit = 1'000'000'000LL;
    if (y < -kLimit || y > kLimit || m < -kLimit || m > kLimit || d < -kLimit || d > kLimit)
        return std::nullopt;
    // Counting months from zero lets the floor division give the years to carry. Month 13 has
    // index 12, so one year is added and mm is 1; month 0 has index -1, so one year is taken off
    // and mm is 12.
    const long long monthIndex = m - 1;
    long long yy = y + floorDiv(monthIndex, 12);
    const long long mm = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    // Bring the year into the calendar type's range by whole 400-year cycles,
    // which have the same weekdays and leap days, and carry them as days.
    const long long cycles = floorDiv(yy, 400);
    // The year now lies in 0 to 399, whatever was passed in. For 2025, cycles is 5 and yy is 25.
    yy -= cycles * 400;
    const sys_days monthStart{year{int(yy)} / month{unsigned(mm)} / 1};
    // The day is added as an offset from the first of the month, so it may be zero, negative or
    // past the month's end. For day 31 of February 2025, 1 February plus 30 days is 3 March.
    const long long total = monthStart.time_since_epoch().count() + cycles * kDaysPer400Years + (d - 1);
    // Tested as a plain day count, before the conversion back to a calendar date, because a year
    // outside the limits can't be held in a Date.
    if (total < firstRepresentable().time_since_epoch().count()
        || total > lastRepresentable().time_since_epoch().count())
        return std::nullopt;
    return Date{sys_days{days{total}}};
}

std::optional<Date> tryParseFlexibleDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Dots and dashes become slashes, so one split serves the three separators, even mixed ones.
    // As a dash is now a separator, no piece can carry a minus sign.
    QString unified = t;
    unified.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('/'));
    const QStringList pieces = unified.split(QLatin1Char('/'));
    if (pieces.size() == 3) {
        const auto day = readWholeNumber(pieces[0]);
        const auto mon = readWholeNumber(pieces[1]);
        const auto yr = readWholeNumber(pieces[2]);
        if (day && mon && yr)
            if (auto date = rollDate(*yr, *mon, *day))
                return date;
    }
    // Reached when there are not three pieces, when one is not a whole number, or when the date is
    // out of range. "01 07 2025" has no separator and is read here from its eight digits.
    return fromEightDigits(digitsOnly(t));
}

std::optional<Date> parseEightDigitDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return fromEightDigits(digitsOnly(t));
}

QString displayDate(const Date &date)
{
    return twoDigits(unsigned(date.day())) + QLatin1Char('/') + twoDigits(unsigned(date.month()))
        + QLatin1Char('/') + QString::number(int(date.year()));
}

QString formatDate(const Date &date)
{
    const int y = int(date.year());
    // The sign is written apart so that the four places count digits only: year -5 gives "-0005".
    const QString yearText = (y < 0 ? QStringLiteral("-") : QString())
        + QStringLiteral("%1").arg(std::abs(y), 4, 10, QLatin1Char('0'));
    return twoDigits(unsigned(date.day())) + QLatin1Char('-') + twoDigits(unsigned(date.month()))
        + QLatin1Char('-') + yearText;
}

// The year turns over on 1 July: 30 June 2025 gives 1 July 2024, and 1 July 2025 gives itself.
Date financialYearStart(const Date &today)
{
    const year y = today.month() <= June ? today.year() - years{1} : today.year();
    return y / July / 1;
}

// Checks the whole text against the grammar first and only then converts it. from_chars alone
// would also take "inf" and "nan", would stop quietly at trailing text, and would refuse a leading
// plus.
std::optional<double> readNumber(const QString &text)
{
    std::string s = text.trimmed().toStdString();
    if (s.empty())
        return std::nullopt;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.erase(0, 1);
    }
    // digits [. digits] | . digits, then an optional exponent
    size_t k = 0;
    // Counts digits on both sides of the point, so "5." and ".5" are read while "." alone is
    // refused.
    size_t mantissaDigits = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9')
        ++k, ++mantissaDigits;
    if (k < s.size() && s[k] == '.') {
        ++k;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9')
            ++k, ++mantissaDigits;
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        ++k;
        if (k < s.size() && (s[k] == '+' || s[k] == '-'))
            ++k;
        size_t expDigits = 0;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9')
            ++k, ++expDigits;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (expDigits == 0)
            return std::nullopt;
    }
    if (k != s.size())
        return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; a number too large for a double is not a usable figure.
        bool zeroish = true;
        for (char c : s.substr(0, s.find_first_of("eE")))
            if (c >= '1' && c <= '9')
                zeroish = false;
        // Reading s[e + 1] stays inside the text, because the scan above required something after
        // the mark. "1e-999" becomes 0, while "1e999" gives no number.
        const auto e = s.find_first_of("eE");
        if (!zeroish && (e == std::string::npos || s[e + 1] != '-'))
            return std::nullopt;
        value = 0;
    } else if (ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// "$1,520.00" reads as 1520. A blank box and a typed 0 both give 0, so callers can't tell them
// apart.
double parseMoney(const QString &text)
{
    return readNumber(stripped(text, u",$")).value_or(0.0);
}

// A typed 0 stays 0; the 80 stands in only for text that can't be read, a blank box included. The
// value is not clamped, so "150%" gives 150.
double parsePercent(const QString &text)
{
    return readNumber(stripped(text, u"%")).value_or(80.0);
}

double parseDecimal(const QString &text)
{
    return readNumber(stripped(text, u",")).value_or(0.0);
}

double parseWeeks(const QString &text)
{
    return readNumber(text).value_or(0.0);
}

// Monthly and no choice at all both end at 12, since an empty optional equals none of the values.
int periodsPerYear(std::optional<Frequency> frequency)
{
    if (frequency == Frequency::Weekly)
        return 52;
    if (frequency == Frequency::Fortnightly)
        return 26;
    return 12;
}

// Steps back from payDate until a date falls before start; a payDate before start gives an empty
// list. Weekly from 18 July 2025 with start 1 July gives 18, 11 and 4 July, and 27 June ends the
// loop.
std::vector<Date> payDates(const Date &payDate, const Date &start, Frequency frequency)
{
    std::vector<Date> out;
    const sys_days d{payDate};
    const sys_days first{start};
    // Each date is worked out from payDate and i, not from the date before, so a weekend move or a
    // short month doesn't shift the later ones.
    for (int i = 0; i < kMaxPayDates; ++i) {
        sys_days candidate;
        if (frequency == Frequency::Weekly) {
            candidate = d - days{7LL * i};
        } else if (frequency == Frequency::Fortnightly) {
            candidate = d - days{14LL * i};
        } else {
            const year_month ym = payDate.year() / payDate.month() - months{i};
            // Stops before the year leaves the calendar type's range.
            if (int(ym.year()) < kMinYear)
                break;
            const day last = year_month_day_last{ym.year(), month_day_last{ym.month()}}.day();
            // A day the month lacks becomes its last day: from 31 March 2025 come 28 February and
            // then 31 January.
            candidate = sys_days{ym / std::min(payDate.day(), last)};
        }
        // The start test comes before the move to Friday.
        if (candidate < first)
            break;
        // Because the test is already done, a date on the start day itself may end up before it:
        // Saturday 1 July 2023 is kept and listed as Friday 30 June.
        const weekday wd{candidate};
        if (wd == Saturday)
            candidate -= days{1};
        else if (wd == Sunday)
            candidate -= days{2};
        out.push_back(Date{candidate});
    }
    return out;
}

// With a gross of 20,000 over 10 fortnightly pays, the average is 2,000 and the annualised figure
// 52,000. At 25 an hour for 76 hours the period pay is 1,900 and the base salary 49,400. The
// additional pay is then 2,600, and with 80 % accepted the final income is 49,400 + 2,080 =
// 51,480.
Results computeResults(const Inputs &in)
{
    Results r;
    r.numberOfPays = in.numberOfPays;
    const double gross = parseMoney(in.ytdGross);
    // Without pay dates there is nothing to divide by, so the average is 0.
    r.averagePay = in.numberOfPays < 1 ? 0.0 : gross / in.numberOfPays;
    const int m = periodsPerYear(in.frequency);
    r.annualisedYtd = r.averagePay * m;
    r.periodPay = parseDecimal(in.hourlyRate) * parseDecimal(in.baseHours);
    r.annualBaseSalary = r.periodPay * m;
    r.additionalPay = r.annualisedYtd - r.annualBaseSalary;
    // A shortfall counts as 0 here and leaves the final income at the base salary. additionalPay
    // keeps its sign, which confirmationMessage needs.
    r.additionalPayPositive = r.additionalPay >= 0 ? r.additionalPay : 0.0;
    const double acceptance = parsePercent(in.otAcceptance);
    r.annualisedFullOt = r.annualBaseSalary + r.additionalPayPositive;
    r.finalIncome = r.annualBaseSalary + r.additionalPayPositive * acceptance / 100.0;
    if (in.casual) {
        const double weeks = parseWeeks(in.weeksToAnnualize.trimmed());
        // Scales the year to the weeks worked: a weekly average of 1,000 over 40 weeks gives 1,000
        // * 52 * 40 / 52 = 40,000. Zero or unreadable weeks give 0. The base salary and additional
        // pay computed above stay as they are.
        const double casualPay = weeks > 0 ? r.averagePay * m * (weeks / 52.0) : 0.0;
        r.annualisedYtd = casualPay;
        r.annualisedFullOt = casualPay;
        r.finalIncome = casualPay;
    }
    return r;
}

QString periodPayText(double periodPay)
{
    return periodPay > 0 ? formatAmount(periodPay) : QString();
}

// Compares against a small band because the difference of two computed sums is seldom exactly
// zero.
bool isAdditionalPayEmpty(double additionalPay)
{
    return std::fabs(additionalPay) < 0.0001;
}

bool hasPeriodPayValue(const QString &periodPayText)
{
    return parseMoney(periodPayText) > 0;
}

QString confirmationMessage(bool casual, bool hasPeriodPay, double additionalPay)
{
    if (casual || !hasPeriodPay || isAdditionalPayEmpty(additionalPay))
        return {};
    if (additionalPay > 0)
        return QString::fromLatin1(kConfirmRaise);
    if (additionalPay < 0)
        return QString::fromLatin1(kConfirmDrop);
    // Only NaN gets here: it is neither within the empty band nor above or below zero.
    return {};
}

// The caret moves back one place for each character dropped before it: "1a2b" with the caret at 3
// becomes "12" with the caret at 2.
Edit keepCharacters(const QString &text, int cursor, const QString &allowed)
{
    Edit out;
    out.text.reserve(text.size());
    out.cursor = cursor;
    for (int k = 0; k < text.size(); ++k) {
        if (allowed.contains(text[k]))
            out.text += text[k];
        else if (k < cursor)
            --out.cursor;
    }
    out.cursor = std::clamp(out.cursor, 0, int(out.text.size()));
    return out;
}

// Unfinished entries such as "5." or "." pass, so the user can go on typing. A second point, a
// seventh decimal, a sign or a letter returns an empty Edit with the caret at 0.
Edit decimalPattern(const QString &text, int cursor)
{
    int points = 0;
    int decimals = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (++points > 1)
                return {};
        } else if (isAsciiDigit(c)) {
            if (points == 1 && ++decimals > 6)
                return {};
        } else {
            return {};
        }
    }
    return {text, std::clamp(cursor, 0, int(text.size()))};
}

// "53" typed over "5" is refused and "5" comes back. "0" is refused too, while "05" passes and
// keeps its zero. Empty text is accepted so that the box can be cleared.
Edit weeksFilter(const QString &previous, const QString &text, int cursor)
{
    Edit digits = keepCharacters(text, cursor, QStringLiteral("0123456789"));
    if (digits.text.isEmpty())
        return digits;
    const auto n = readWholeNumber(digits.text);
    if (n && *n >= 1 && *n <= 52)
        return digits;
    // Refused: the box keeps its text, the caret stays where the edit began.
    const int grown = int(digits.text.size()) - int(previous.size());
    // Takes off the characters the edit added: with the caret at 2 after "5" became "53", grown is
    // 1 and the caret returns to 1. A deletion makes grown negative, which counts as 0.
    return {previous, std::clamp(digits.cursor - std::max(grown, 0), 0, int(previous.size()))};
}

} // namespace ombrix::ytd
