// The YTD arithmetic: reading dates and numbers, pay dates, results, filters.
#include "ytd/ytd_calc.h"

#include "common/number_format.h"

#include <QtTest>

using namespace ombrix::ytd;
using namespace std::chrono;

namespace {

// "yyyy-mm-dd" (year as it stands) or "none".
QString iso(const std::optional<Date> &d)
{
    // A failed parse becomes a text as well, so one expected column covers both outcomes. The year
    // is not padded: year 7 gives "7-01-15".
    if (!d)
        return QStringLiteral("none");
    return QStringLiteral("%1-%2-%3")
        .arg(int(d->year()))
        .arg(unsigned(d->month()), 2, 10, QLatin1Char('0'))
        .arg(unsigned(d->day()), 2, 10, QLatin1Char('0'));
}

// Puts the parts together without rolling them over, so callers pass days that exist.
Date ymd(int y, unsigned m, unsigned d) { return year{y} / month{m} / day{d}; }

// One comma-separated text lets a whole list be compared, and shown on failure, in a single
// QCOMPARE.
QString joined(const std::vector<Date> &dates)
{
    QStringList out;
    for (const Date &d : dates)
        out << formatDate(d);
    return out.join(QLatin1Char(','));
}

} // namespace

// QtTest runs each test slot once per row of the _data slot with the same name. Columns are looked
// up by name and the type in QFETCH must match the one in addColumn, so a renamed or retyped
// column has to change in both slots.
class TestYtdCalc : public QObject
{
    Q_OBJECT

private slots:
    // Day comes first, then month, then year, and parts outside the calendar roll over instead of
    // failing. Text that does not split into three usable numbers gets a second chance: its digits
    // alone are read, provided there are exactly eight.
    void flexibleDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("slashes") << "1/7/2025" << "2025-07-01";
        QTest::newRow("points") << "01.07.2025" << "2025-07-01";
        QTest::newRow("dashes") << "01-07-2025" << "2025-07-01";
        QTest::newRow("eight digits") << "01072025" << "2025-07-01";
        QTest::newRow("blanks around") << "  1/7/2025 " << "2025-07-01";
        // Day 2025 counted from 1 July of year 1: 1826 days reach 1 July of year 6, and the
        // remaining 198 end on 15 January of year 7.
        QTest::newRow("iso order reads as day 2025 of July, year 1") << "2025-07-01" << "7-01-15";
        QTest::newRow("two-digit year as it stands") << "1/7/25" << "25-07-01";
        // February 2025 has 28 days, so day 31 lands 3 days into March.
        QTest::newRow("day 31 of February") << "31/2/2025" << "2025-03-03";
        // Day 0 is the day before the 1st, and likewise month 0 is December of the year before.
        QTest::newRow("day 0") << "0/7/2025" << "2025-06-30";
        QTest::newRow("month 13") << "1/13/2024" << "2025-01-01";
        QTest::newRow("month 0") << "15/0/2024" << "2023-12-15";
        QTest::newRow("leap day") << "29/2/2024" << "2024-02-29";
        QTest::newRow("29 Feb in a common year") << "29/2/2023" << "2023-03-01";
        QTest::newRow("signs") << "+1/+7/+2025" << "2025-07-01";
        QTest::newRow("year 0") << "1/7/0" << "0-07-01";
        QTest::newRow("mixed separators") << "1.7-2025" << "2025-07-01";
        // The last piece is no number, but the digits left over, 01072025, are eight and read as a
        // date.
        QTest::newRow("stray letter falls back to digits") << "01/07/2025x" << "2025-07-01";
        // The second chance fails too: the digits are 1199999, one short of eight.
        QTest::newRow("year out of range, seven digits left") << "1/1/99999" << "none";
        QTest::newRow("huge piece") << "1/1/99999999999999999999" << "none";
        QTest::newRow("two pieces") << "1/7" << "none";
        QTest::newRow("four pieces, seven digits") << "1/7/2025/3" << "none";
        QTest::newRow("empty") << "" << "none";
        QTest::newRow("blank") << "   " << "none";
        QTest::newRow("letters") << "abc" << "none";
        QTest::newRow("empty piece") << "1//2025" << "none";
        // A blank is trimmed at the ends only. Inside a piece it spoils the number, and the digits
        // 172025 are too few.
        QTest::newRow("blanks inside a piece") << "1 /7/2025" << "none";
    }
    void flexibleDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(iso(tryParseFlexibleDate(text)), expected);
    }

    // Here the digits are all that counts: separators are dropped and exactly eight must remain,
    // read as two for the day, two for the month and four for the year. Rolling over works as
    // above, so 31 February of the leap year 2024 is 2 March.
    void eightDigitDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "01072024" << "2024-07-01";
        QTest::newRow("31 February rolls over") << "31022024" << "2024-03-02";
        QTest::newRow("with dashes") << "01-07-2024" << "2024-07-01";
        QTest::newRow("with slashes") << "01/07/2025" << "2025-07-01";
        QTest::newRow("month 00") << "15002024" << "2023-12-15";
        QTest::newRow("year 0000") << "01010000" << "0-01-01";
        QTest::newRow("seven digits") << "0107202" << "none";
        QTest::newRow("nine digits") << "010720245" << "none";
        QTest::newRow("empty") << "" << "none";
    }
    void eightDigitDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(iso(parseEightDigitDate(text)), expected);
    }

    // The parts are 64-bit so that values far outside a calendar can be passed in.
    // std::chrono::year reaches from -32767 to 32767, and a result beyond that is no date.
    void rollDateLimits_data()
    {
        QTest::addColumn<qlonglong>("y");
        QTest::addColumn<qlonglong>("m");
        QTest::addColumn<qlonglong>("d");
        QTest::addColumn<QString>("expected");
        // Month 0 of 2024 is December 2023, so month -1 is November 2023.
        QTest::newRow("negative month") << 2024LL << -1LL << 1LL << "2023-11-01";
        // 2024 has 366 days: 400 - 366 = 34, and day 34 of 2025 is 3 February.
        QTest::newRow("day 400") << 2024LL << 1LL << 400LL << "2025-02-03";
        // Day 0 of March 2024 is 29 February, so day -1 is the 28th.
        QTest::newRow("negative day") << 2024LL << 3LL << -1LL << "2024-02-28";
        QTest::newRow("last representable") << 32767LL << 12LL << 31LL << "32767-12-31";
        QTest::newRow("past the last") << 32767LL << 12LL << 32LL << "none";
        QTest::newRow("before the first") << -32767LL << 1LL << 0LL << "none";
        // The range applies to the result and not to the year passed in: day 0 of January 32768 is
        // 31 December 32767, and day -30 is the 1st of that month.
        QTest::newRow("year beyond, rolled back into range") << 32768LL << 1LL << -30LL << "32767-12-01";
        QTest::newRow("far beyond") << 5000000000LL << 1LL << 1LL << "none";
    }
    void rollDateLimits()
    {
        QFETCH(qlonglong, y);
        QFETCH(qlonglong, m);
        QFETCH(qlonglong, d);
        QFETCH(QString, expected);
        QCOMPARE(iso(rollDate(y, m, d)), expected);
    }

    // The two texts differ in more than the separator: displayDate leaves a year of 25 as "25",
    // formatDate pads it to "0025".
    void dateTexts_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("d");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("ordinary") << 2025 << 7 << 1 << "01/07/2025" << "01-07-2025";
        QTest::newRow("two-digit year") << 25 << 7 << 1 << "01/07/25" << "01-07-0025";
        QTest::newRow("double-digit day and month") << 2024 << 12 << 31 << "31/12/2024" << "31-12-2024";
    }
    void dateTexts()
    {
        QFETCH(int, y);
        QFETCH(int, m);
        QFETCH(int, d);
        const Date date = ymd(y, unsigned(m), unsigned(d));
        QTEST(displayDate(date), "display");
        QTEST(formatDate(date), "formatted");
    }

    // The year starts on 1 July, so January to June belong to the start in the previous calendar
    // year. The rows sit on both sides of the change; the date's own year is fixed at 2025 in the
    // test.
    void financialYear_data()
    {
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("d");
        QTest::addColumn<int>("startYear");
        QTest::newRow("1 January") << 1 << 1 << 2024;
        QTest::newRow("30 June") << 6 << 30 << 2024;
        QTest::newRow("1 July") << 7 << 1 << 2025;
        QTest::newRow("31 December") << 12 << 31 << 2025;
    }
    void financialYear()
    {
        QFETCH(int, m);
        QFETCH(int, d);
        QFETCH(int, startYear);
        QCOMPARE(financialYearStart(ymd(2025, unsigned(m), unsigned(d))), ymd(startYear, 7, 1));
    }

    // Dates run backwards from the pay date, newest first, down to and including the start.
    // Whether a date counts is decided on the unmoved date; only then does a Saturday or Sunday
    // become the Friday before.
    void payDateList_data()
    {
        QTest::addColumn<QString>("pay");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("dates"); // full list, or "first..last"
        const int w = int(Frequency::Weekly), f = int(Frequency::Fortnightly), m = int(Frequency::Monthly);
        // 14 steps of 7 days lead from 11 October back to 5 July, which makes 15 dates; the next,
        // 28 June, is before the start.
        QTest::newRow("weekly") << "11/10/2024" << "01072024" << w << 15 << "11-10-2024..05-07-2024";
        QTest::newRow("fortnightly") << "11/10/2024" << "01072024" << f << 8
                                     << "11-10-2024,27-09-2024,13-09-2024,30-08-2024,16-08-2024,02-08-2024,"
                                        "19-07-2024,05-07-2024";
        // Each month aims at the 31st again and is cut to the month's length, so 30 November does
        // not turn October's date into the 30th. 30 November and 31 August 2024 are Saturdays and
        // move to the 29th and the 30th.
        QTest::newRow("monthly from the 31st")
            << "31/01/2025" << "01072024" << m << 7
            << "31-01-2025,31-12-2024,29-11-2024,31-10-2024,30-09-2024,30-08-2024,31-07-2024";
        // 1 July 2023 is the start itself and so counts, although the move to Friday then puts it
        // before the start.
        QTest::newRow("start on a Saturday counts before the move")
            << "01/08/2023" << "01072023" << m << 2 << "01-08-2023,30-06-2023";
        // The steps go from Sunday the 13th and not from the moved date; the last, 7 July, is a
        // Sunday as well and becomes 5 July.
        QTest::newRow("weekend pay date moves to Friday")
            << "13/10/2024" << "01072024" << w << 15 << "11-10-2024..05-07-2024";
        QTest::newRow("31st through a leap February")
            << "31/03/2024" << "01012024" << m << 3 << "29-03-2024,29-02-2024,31-01-2024";
        QTest::newRow("31st through a common February")
            << "31/03/2023" << "01022023" << m << 2 << "31-03-2023,28-02-2023";
        QTest::newRow("monthly across the year end") << "15/02/2025" << "01112024" << m << 4
                                                     << "14-02-2025,15-01-2025,13-12-2024,15-11-2024";
        QTest::newRow("pay date on the start date") << "01/07/2024" << "01072024" << w << 1 << "01-07-2024";
        // A pay date before the start gives an empty list, not an error.
        QTest::newRow("pay date before the start") << "28/06/2024" << "01072024" << w << 0 << "";
        // The list stops at the pay date plus 1000 steps, however early the start: 7000 days
        // before 10 October 2025 is 11 August 2006.
        QTest::newRow("cut at 1001") << "10/10/2025" << "01011900" << w << 1001 << "10-10-2025..11-08-2006";
        // 1000 months are 83 years and 4 months, giving 15 February 1942, a Sunday moved to the
        // 13th.
        QTest::newRow("monthly cut at 1001") << "15/06/2025" << "01010001" << m << 1001
                                             << "13-06-2025..13-02-1942";
    }
    void payDateList()
    {
        QFETCH(QString, pay);
        QFETCH(QString, start);
        QFETCH(int, frequency);
        QFETCH(int, count);
        QFETCH(QString, dates);
        // Both results are dereferenced unchecked, so every row needs texts that parse.
        const auto list = payDates(*tryParseFlexibleDate(pay), *parseEightDigitDate(start), Frequency(frequency));
        // Must come before front() and back(): a failed QCOMPARE leaves the slot, so a list that
        // is wrongly empty does not get that far.
        QCOMPARE(int(list.size()), count);
        if (dates.contains(QStringLiteral(".."))) {
            const QStringList ends = dates.split(QStringLiteral(".."));
            QCOMPARE(formatDate(list.front()), ends[0]);
            QCOMPARE(formatDate(list.back()), ends[1]);
        } else {
            QCOMPARE(joined(list), dates);
        }
        // Also covers the dates in the middle, which the "first..last" rows do not name.
        for (const Date &d : list) {
            const weekday wd{sys_days{d}};
            QVERIFY(wd != Saturday && wd != Sunday);
        }
    }

    // The four readers differ in what they strip and in what unreadable text becomes: 80 for a
    // percentage, 0 for the others. Money drops "$" and commas, the rate only commas, weeks
    // neither.
    void numbers_data()
    {
        QTest::addColumn<int>("kind"); // 0 money, 1 percent, 2 hours/rate, 3 weeks
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("money grouped") << 0 << "$30,000.00" << 30000.0;
        QTest::newRow("money blanks and exponent") << 0 << " 1.5e3 " << 1500.0;
        QTest::newRow("money negative") << 0 << "-5" << -5.0;
        QTest::newRow("money leading point") << 0 << ".5" << 0.5;
        QTest::newRow("money trailing point") << 0 << "5." << 5.0;
        QTest::newRow("money two points") << 0 << "1.2.3" << 0.0;
        QTest::newRow("money lone point") << 0 << "." << 0.0;
        QTest::newRow("money empty") << 0 << "" << 0.0;
        QTest::newRow("money letters") << 0 << "abc" << 0.0;
        QTest::newRow("money infinity word") << 0 << "Infinity" << 0.0;
        // More than a double can hold counts as unreadable, hence 0 here and 80 for a percentage.
        QTest::newRow("money too large") << 0 << "1e400" << 0.0;
        QTest::newRow("money underflow") << 0 << "1e-400" << 0.0;
        QTest::newRow("percent sign") << 1 << "50%" << 50.0;
        // Too small for a double is still a readable number, so the result is 0 and not the
        // fallback of 80.
        QTest::newRow("percent underflow reads as 0") << 1 << "1e-400" << 0.0;
        QTest::newRow("percent too large is unreadable") << 1 << "1e400" << 80.0;
        // The tiny mantissa and the exponent must be read together: 1e-41 * 1e40 = 0.1.
        QTest::newRow("percent long but finite") << 1 << "0.00000000000000000000000000000000000000001e40" << 0.1;
        QTest::newRow("percent empty") << 1 << "" << 80.0;
        // The comma is not removed and makes the text unreadable, so this does not become 75 or
        // 7.5.
        QTest::newRow("percent with comma") << 1 << "7,5" << 80.0;
        QTest::newRow("percent zero") << 1 << "0" << 0.0;
        QTest::newRow("percent dollar not removed") << 1 << "$50" << 80.0;
        QTest::newRow("rate grouped") << 2 << "1,520.5" << 1520.5;
        QTest::newRow("rate dollar not removed") << 2 << "$40" << 0.0;
        QTest::newRow("weeks") << 3 << " 48 " << 48.0;
        QTest::newRow("weeks comma unreadable") << 3 << "4,8" << 0.0;
    }
    void numbers()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(double, expected);
        const double v = kind == 0 ? parseMoney(text)
            : kind == 1            ? parsePercent(text)
            : kind == 2            ? parseDecimal(text)
                                   : parseWeeks(text);
        // For doubles QCOMPARE allows a small relative difference, which leaves no room around an
        // expected 0.0.
        QCOMPARE(v, expected);
    }

    // With r as the base salary and a as the additional pay, final income is r plus the accepted
    // percentage of a, and a negative a takes nothing off. Values are streamed in the order of the
    // addColumn calls, so a new column means a change in every row.
    void results_data()
    {
        QTest::addColumn<int>("pays");
        QTest::addColumn<QString>("gross");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("ot");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<bool>("casual");
        QTest::addColumn<QString>("weeks");
        // average, annualised, base, additional, full OT, final (formatted), period pay text, message
        QTest::addColumn<QStringList>("figures");
        QTest::addColumn<QString>("periodPay");
        QTest::addColumn<QString>("message");
        const int w = int(Frequency::Weekly), f = int(Frequency::Fortnightly), m = int(Frequency::Monthly);
        const QString raise = QString::fromLatin1(kConfirmRaise);
        const QString drop = QString::fromLatin1(kConfirmDrop);
        // 30000 / 15 = 2000 a week, times 52 = 104000. Base is 40 * 38 * 52 = 79040, which leaves
        // 24960 additional; 80% of that is 19968, and 79040 + 19968 = 99008.
        QTest::newRow("payslip above base pay")
            << 15 << "30,000.00" << "40" << "38" << "80" << w << false << ""
            << QStringList{"$2,000.00", "$104,000.00", "$79,040.00", "$24,960.00", "$104,000.00", "$99,008.00"}
            << "1,520.00" << raise;
        QTest::newRow("acceptance 7,5 counts as 80")
            << 15 << "30000" << "40" << "38" << "7,5" << w << false << ""
            << QStringList{"$2,000.00", "$104,000.00", "$79,040.00", "$24,960.00", "$104,000.00", "$99,008.00"}
            << "1,520.00" << raise;
        QTest::newRow("acceptance 50%")
            << 15 << "30000" << "40" << "38" << "50%" << w << false << ""
            << QStringList{"$2,000.00", "$104,000.00", "$79,040.00", "$24,960.00", "$104,000.00", "$91,520.00"}
            << "1,520.00" << raise;
        // Below base pay the additional pay is negative, and both the full-overtime and the final
        // figure stay at the base of 79040.
        QTest::newRow("payslip below base pay")
            << 15 << "15000" << "40" << "38" << "80" << w << false << ""
            << QStringList{"$1,000.00", "$52,000.00", "$79,040.00", "-$27,040.00", "$79,040.00", "$79,040.00"}
            << "1,520.00" << drop;
        // 15 * 1520 = 22800, so nothing is left over and there is no question to confirm.
        QTest::newRow("payslip matches base pay")
            << 15 << "22800" << "40" << "38" << "80" << w << false << ""
            << QStringList{"$1,520.00", "$79,040.00", "$79,040.00", "$0.00", "$79,040.00", "$79,040.00"}
            << "1,520.00" << "";
        // Without a rate the base is 0 and all the pay counts as additional: 80% of 104000 is
        // 83200. No message either, since there is no period pay to compare with.
        QTest::newRow("no period pay")
            << 15 << "30000" << "" << "38" << "80" << w << false << ""
            << QStringList{"$2,000.00", "$104,000.00", "$0.00", "$104,000.00", "$104,000.00", "$83,200.00"}
            << "" << "";
        // The sums use the unrounded 0.001: 0.001 * 52 = 0.052 shows as $0.05. The period pay text
        // is "0.00", which counts as no value and so suppresses the message.
        QTest::newRow("period pay below half a cent")
            << 15 << "30000" << "0.001" << "1" << "80" << w << false << ""
            << QStringList{"$2,000.00", "$104,000.00", "$0.05", "$103,999.95", "$104,000.00", "$83,200.01"}
            << "0.00" << "";
        // The weeks change only the annualised pay, 2000 * 48 = 96000. Additional pay still
        // compares full years, 104000 - 79040, and a casual's final income is the annualised
        // figure without the acceptance percentage.
        QTest::newRow("casual over 48 weeks")
            << 15 << "30000" << "40" << "38" << "80" << w << true << "48"
            << QStringList{"$2,000.00", "$96,000.00", "$79,040.00", "$24,960.00", "$96,000.00", "$96,000.00"}
            << "1,520.00" << "";
        // Empty weeks read as 0, which takes the annualised, full-overtime and final figures to 0
        // but leaves the additional pay.
        QTest::newRow("casual with weeks empty")
            << 15 << "30000" << "40" << "38" << "80" << w << true << ""
            << QStringList{"$2,000.00", "$0.00", "$79,040.00", "$24,960.00", "$0.00", "$0.00"}
            << "1,520.00" << "";
        // No pays must give an average of 0, not a division by zero.
        QTest::newRow("no pays")
            << 0 << "30000" << "40" << "38" << "80" << w << false << ""
            << QStringList{"$0.00", "$0.00", "$79,040.00", "-$79,040.00", "$79,040.00", "$79,040.00"}
            << "1,520.00" << drop;
        // 24000 / 8 = 3000, times 26 = 78000, against a base of 40 * 76 * 26 = 79040.
        QTest::newRow("fortnightly")
            << 8 << "24000" << "40" << "76" << "80" << f << false << ""
            << QStringList{"$3,000.00", "$78,000.00", "$79,040.00", "-$1,040.00", "$79,040.00", "$79,040.00"}
            << "3,040.00" << drop;
        // The average is rounded for display only: 3333.33 * 12 would give 39999.96 and not 40000.
        QTest::newRow("monthly, thirds of a cent")
            << 3 << "10000" << "" << "" << "80" << m << false << ""
            << QStringList{"$3,333.33", "$40,000.00", "$0.00", "$40,000.00", "$40,000.00", "$32,000.00"}
            << "" << "";
    }
    void results()
    {
        QFETCH(int, pays);
        QFETCH(int, frequency);
        QFETCH(bool, casual);
        QFETCH(QStringList, figures);
        QFETCH(QString, gross);
        QFETCH(QString, rate);
        QFETCH(QString, hours);
        QFETCH(QString, ot);
        QFETCH(QString, weeks);
        Inputs in;
        in.numberOfPays = pays;
        in.ytdGross = gross;
        in.hourlyRate = rate;
        in.baseHours = hours;
        in.otAcceptance = ot;
        in.weeksToAnnualize = weeks;
        in.frequency = Frequency(frequency);
        in.casual = casual;
        const Results r = computeResults(in);
        QCOMPARE(r.numberOfPays, pays);
        // Compared as formatted text, so agreement is to the cent; the order must match the
        // figures column.
        const QStringList got{ombrix::formatCurrencyAU(r.averagePay), ombrix::formatCurrencyAU(r.annualisedYtd),
                              ombrix::formatCurrencyAU(r.annualBaseSalary), ombrix::formatCurrencyAU(r.additionalPay),
                              ombrix::formatCurrencyAU(r.annualisedFullOt), ombrix::formatCurrencyAU(r.finalIncome)};
        QCOMPARE(got, figures);
        QCOMPARE(r.additionalPayPositive, r.additionalPay > 0 ? r.additionalPay : 0.0);
        // The message depends on the text shown and not on the number behind it, so a period pay
        // that rounds to "0.00" counts as missing.
        const QString ppText = periodPayText(r.periodPay);
        QTEST(ppText, "periodPay");
        QTEST(confirmationMessage(casual, hasPeriodPayValue(ppText), r.additionalPay), "message");
    }

    // The limit of 0.0001 is itself no longer empty, and the sign does not matter. NaN is expected
    // to count as not empty.
    void additionalPayEmpty_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<bool>("empty");
        QTest::newRow("zero") << 0.0 << true;
        QTest::newRow("tiny") << 0.00009 << true;
        QTest::newRow("negative tiny") << -0.00009 << true;
        QTest::newRow("a hundredth of a cent") << 0.0001 << false;
        QTest::newRow("not a number") << std::nan("") << false;
    }
    void additionalPayEmpty()
    {
        QFETCH(double, x);
        QTEST(isAdditionalPayEmpty(x), "empty");
    }

    // Characters outside the allowed set are dropped, and the cursor moves back by the number
    // dropped before it. In "$1a2b" with the cursor at 3, "$" and "a" go, so it ends at 1.
    void characterFilter_data()
    {
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCursor");
        const QString money = QStringLiteral("0123456789.");
        const QString percent = QStringLiteral("0123456789.,%");
        QTest::newRow("commas go at the next edit") << money << "30,000.001" << 10 << "30000.001" << 9;
        QTest::newRow("letters and dollar") << money << "$1a2b" << 3 << "12" << 1;
        QTest::newRow("pasted with blanks") << money << " 1 500 " << 7 << "1500" << 4;
        QTest::newRow("percent keeps comma and sign") << percent << "7,5%x" << 5 << "7,5%" << 4;
        QTest::newRow("non-ASCII digit") << money << "1٣" << 2 << "1" << 1;
    }
    void characterFilter()
    {
        QFETCH(QString, allowed);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        const Edit e = keepCharacters(text, cursor, allowed);
        QTEST(e.text, "expected");
        QTEST(e.cursor, "expectedCursor");
    }

    // Unlike the character filter, this one refuses the edit as a whole: one bad character, a
    // second point or a seventh decimal gives empty text. A point with no digits on one side is
    // accepted.
    void decimalFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << "40" << "40";
        QTest::newRow("six decimals") << "40.123456" << "40.123456";
        QTest::newRow("seventh decimal") << "40.1234567" << "";
        QTest::newRow("second point") << "1.2.3" << "";
        QTest::newRow("letter") << "40a" << "";
        QTest::newRow("leading point") << ".5" << ".5";
        QTest::newRow("trailing point") << "5." << "5.";
        QTest::newRow("comma") << "1,000" << "";
        QTest::newRow("minus") << "-4" << "";
        QTest::newRow("non-ASCII digit") << "٣" << "";
        QTest::newRow("empty") << "" << "";
    }
    void decimalFilter()
    {
        QFETCH(QString, text);
        QTEST(decimalPattern(text, int(text.size())).text, "expected");
    }

    // Letters are dropped first, then the number must lie within 1 to 52 or the previous text
    // stays. The value decides and not the spelling, so "04" stands as typed. Emptying the field
    // is allowed.
    void weeksFilterEdits_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("53 keeps 5") << "5" << "53" << "5";
        QTest::newRow("52 accepted") << "5" << "52" << "52";
        QTest::newRow("0 refused") << "" << "0" << "";
        QTest::newRow("0 refused keeps previous") << "4" << "40" << "40";
        QTest::newRow("leading 0 refused") << "4" << "04" << "04";
        QTest::newRow("100 refused") << "10" << "100" << "10";
        QTest::newRow("letters dropped") << "" << "4a" << "4";
        QTest::newRow("emptied") << "48" << "" << "";
        // A number too long for an integer has to be refused like any other above 52.
        QTest::newRow("huge paste") << "12" << "99999999999999999999999" << "12";
    }
    void weeksFilterEdits()
    {
        QFETCH(QString, previous);
        QFETCH(QString, text);
        QTEST(weeksFilter(previous, text, int(text.size())).text, "expected");
    }
};

// No application object is created, as the tests call plain functions only. The .moc include has
// to follow because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestYtdCalc)
#include "tst_ytd_calc.moc"
