/*
 * Checks how typed text becomes numbers, how those numbers become a repayment, and how an amount
 * is regrouped with commas. Each _data slot fills a table, and Qt Test calls the slot of the same
 * name once per row. The slots share no state, so rows can be added or moved freely. Text that
 * cannot be read counts as 0 and a repayment that cannot be computed is also 0, so the expected
 * values describe plain results and not errors.
 */
#include "mortgage/mortgage_math.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace ombrix::mortgage;

class TstMortgageMath : public QObject {
    Q_OBJECT
private slots:
    void parseDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "30" << true << 30.0;
        QTest::newRow("fraction") << "6.00" << true << 6.0;
        QTest::newRow("blanks around") << "  6.5 \t" << true << 6.5;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("trailing point") << "5." << true << 5.0;
        QTest::newRow("plus sign") << "+7" << true << 7.0;
        QTest::newRow("minus sign") << "-2.25" << true << -2.25;
        QTest::newRow("exponent") << "1e2" << true << 100.0;
        QTest::newRow("signed exponent") << "25E-1" << true << 2.5;
        // Too large a number still counts as read and gives infinity. repayment() has to cope with
        // that, as the "infinite loan" row below checks.
        QTest::newRow("overflow is infinite") << "1e400" << true << std::numeric_limits<double>::infinity();
        QTest::newRow("underflow is zero") << "1e-400" << true << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blank") << "   " << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("digits then letter") << "12a" << false << 0.0;
        // Commas are refused here, both as a decimal sign and as grouping. Only readDollars()
        // accepts them, as boxReading() shows.
        QTest::newRow("comma decimal") << "6,5" << false << 0.0;
        QTest::newRow("grouped dollars") << "1,000" << false << 0.0;
        QTest::newRow("two points") << "6.5.1" << false << 0.0;
        QTest::newRow("lone point") << "." << false << 0.0;
        QTest::newRow("lone sign") << "-" << false << 0.0;
        QTest::newRow("exponent without digits") << "1e" << false << 0.0;
        QTest::newRow("inner blank") << "1 000" << false << 0.0;
        // Hex, "inf" and "nan" are forms that C's strtod accepts, so swapping in such a parser
        // would break these rows.
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("infinity word") << "inf" << false << 0.0;
        QTest::newRow("nan word") << "nan" << false << 0.0;
        // This character is a digit in Unicode, but only 0 to 9 are read as digits.
        QTest::newRow("arabic-indic digit") << QString::fromUtf8("٣") << false << 0.0;
    }
    void parseDecimal()
    {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(double, value);
        // The qualified name is needed because a bare parseDecimal would find this test slot.
        const auto got = ombrix::mortgage::parseDecimal(text);
        QCOMPARE(got.has_value(), reads);
        // readNumber() turns unreadable text into 0, so rows with reads set to false must give 0.0
        // as their value.
        QCOMPARE(readNumber(text), value);
    }

    void boxReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("dollars");
        QTest::addColumn<double>("years");
        QTest::newRow("grouped") << "1,000,000" << 1e6 << 0.0;
        // Commas are dropped wherever they stand, without checking groups of three, so "1,0,0" is
        // 100.
        QTest::newRow("commas anywhere") << "1,0,0" << 100.0 << 0.0;
        QTest::newRow("grouped with cents") << "200,000.00" << 200000.0 << 0.0;
        QTest::newRow("plain") << "30" << 30.0 << 30.0;
        QTest::newRow("term truncated") << "29.9" << 29.9 << 29.0;
        // The fraction is cut off, not rounded down: -2.7 gives -2, where a floor would give -3.
        QTest::newRow("negative term truncated toward zero") << "-2.7" << -2.7 << -2.0;
        QTest::newRow("letters") << "12a" << 0.0 << 0.0;
        QTest::newRow("empty") << "" << 0.0 << 0.0;
    }
    void boxReading()
    {
        QFETCH(QString, text);
        QFETCH(double, dollars);
        QFETCH(double, years);
        QCOMPARE(readDollars(text), dollars);
        // The term is not compared for text with commas, so the years value in those rows has no
        // effect.
        if (!text.contains(QLatin1Char(',')))
            QCOMPARE(readTermYears(text), years);
    }

    void periods_data()
    {
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<int>("periods");
        QTest::newRow("weekly") << "Weekly" << 52;
        QTest::newRow("fortnightly") << "Fortnightly" << 26;
        QTest::newRow("monthly") << "Monthly" << 12;
        // Any other word, including "weekly" in lower case, falls back to 12 without an error. A
        // renamed drop-down entry would thus be calculated as monthly.
        QTest::newRow("unknown") << "Daily" << 12;
        QTest::newRow("case matters") << "weekly" << 12;
    }
    void periods()
    {
        QFETCH(QString, frequency);
        QFETCH(int, periods);
        QCOMPARE(periodsPerYear(frequency), periods);
    }

    void repayment_data()
    {
        QTest::addColumn<double>("loan");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("years");
        QTest::addColumn<double>("balloon");
        QTest::addColumn<bool>("interestOnly");
        QTest::addColumn<int>("periods");
        QTest::addColumn<double>("expected");
        // With r = 0.06 / 12 = 0.005 and n = 30 * 12 = 360, the payment is P * r * g / (g - 1),
        // where g = (1 + r)^n, about 6.0226. That gives 5995.51.
        QTest::newRow("monthly P&I") << 1e6 << 6.0 << 30.0 << 0.0 << false << 12 << 5995.505251527569;
        QTest::newRow("fortnightly P&I") << 1e6 << 6.0 << 30.0 << 0.0 << false << 26 << 2765.830003248274;
        QTest::newRow("weekly P&I") << 1e6 << 6.0 << 30.0 << 0.0 << false << 52 << 1382.6307594980274;
        // The balloon is taken off the grown loan: (1e6 * g - 200000) * r / (g - 1) gives 5796.40.
        QTest::newRow("balloon 200,000") << 1e6 << 6.0 << 30.0 << 200000.0 << false << 12 << 5796.404201222055;
        // Interest only is loan times rate over periods: 1e6 * 0.06 / 12 = 5000. The term does not
        // change the amount, but it must be above zero, as the "zero term IO" row shows.
        QTest::newRow("interest only") << 1e6 << 6.0 << 30.0 << 0.0 << true << 12 << 5000.0;
        QTest::newRow("interest only ignores balloon") << 1e6 << 6.0 << 30.0 << 200000.0 << true << 12 << 5000.0;
        QTest::newRow("interest only weekly") << 1e6 << 6.0 << 30.0 << 0.0 << true << 52 << 1e6 * 0.06 / 52;
        // A rate of zero gives 0 and not the loan spread evenly over 360 payments.
        QTest::newRow("zero rate") << 1e6 << 0.0 << 30.0 << 0.0 << false << 12 << 0.0;
        QTest::newRow("negative rate") << 1e6 << -1.0 << 30.0 << 0.0 << false << 12 << 0.0;
        QTest::newRow("zero term P&I") << 1e6 << 6.0 << 0.0 << 0.0 << false << 12 << 0.0;
        QTest::newRow("zero term IO") << 1e6 << 6.0 << 0.0 << 0.0 << true << 12 << 0.0;
        QTest::newRow("zero loan") << 0.0 << 6.0 << 30.0 << 0.0 << false << 12 << 0.0;
        QTest::newRow("negative loan") << -5.0 << 6.0 << 30.0 << 0.0 << false << 12 << 0.0;
        QTest::newRow("one year") << 12000.0 << 12.0 << 1.0 << 0.0 << false << 12 << 1066.1854641401003;
        // A balloon above what the loan grows to gives a negative payment.
        QTest::newRow("balloon beyond growth") << 1000.0 << 12.0 << 1.0 << 5000.0 << false << 12 << -305.3951547133667;
        QTest::newRow("infinite loan is not computable") << std::numeric_limits<double>::infinity() << 6.0 << 30.0
                                                         << 0.0 << false << 12 << 0.0;
        // Here (1 + r)^n is too large for a double. The factor g / (g - 1) tends to 1, leaving P *
        // r = 1000 * 1.0 / 12, about 83.33, where dividing infinity by infinity would give NaN.
        QTest::newRow("overflowing power tends to P*r") << 1000.0 << 100.0 << 1e9 << 0.0 << false << 12
                                                        << 1000.0 / 12;
    }
    void repayment()
    {
        QFETCH(double, loan);
        QFETCH(double, rate);
        QFETCH(double, years);
        QFETCH(double, balloon);
        QFETCH(bool, interestOnly);
        QFETCH(int, periods);
        QFETCH(double, expected);
        RepaymentInputs in;
        in.loanAmount = loan;
        in.ratePercent = rate;
        in.termYears = years;
        in.balloon = balloon;
        in.interestOnly = interestOnly;
        in.periodsPerYear = periods;
        const double got = ombrix::mortgage::repayment(in);
        // The tolerance below is a fraction of the expected value, about 0.000006 for 5995.51, and
        // would shrink to nothing at zero, so zero has its own check.
        if (expected == 0.0)
            QCOMPARE(got, 0.0);
        else
            QVERIFY2(std::fabs(got - expected) <= 1e-9 * std::fabs(expected),
                     qPrintable(QStringLiteral("%1 != %2").arg(got, 0, 'g', 17).arg(expected, 0, 'g', 17)));
    }

    void regroup_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("regrouped");
        // No value means that the box should keep the text as typed. In such rows shown merely
        // repeats typed and is not compared.
        QTest::newRow("empty kept") << "" << "" << false;
        QTest::newRow("small") << "123" << "123" << true;
        QTest::newRow("thousand") << "1234" << "1,234" << true;
        QTest::newRow("million") << "1234567" << "1,234,567" << true;
        // Old commas are removed before new ones are placed, so their positions in the input do
        // not matter.
        QTest::newRow("misplaced commas") << "12,34,567" << "1,234,567" << true;
        // Deleting the comma of "1,000" leaves "1000", which is grouped again at once, so the
        // comma comes back.
        QTest::newRow("comma removed by backspace") << "1000" << "1,000" << true;
        QTest::newRow("leading zeros") << "000123" << "123" << true;
        QTest::newRow("zero") << "0" << "0" << true;
        QTest::newRow("negative") << "-1234" << "-1,234" << true;
        QTest::newRow("minus zero") << "-0" << "0" << true;
        QTest::newRow("plus sign dropped") << "+1234" << "1,234" << true;
        QTest::newRow("int64 max") << "9223372036854775807" << "9,223,372,036,854,775,807" << true;
        QTest::newRow("int64 min") << "-9223372036854775808" << "-9,223,372,036,854,775,808" << true;
        // The range is that of a signed 64-bit integer. One above the maximum is left as typed,
        // neither wrapped nor cut.
        QTest::newRow("beyond int64 kept") << "9223372036854775808" << "9223372036854775808" << false;
        QTest::newRow("far beyond kept") << "123456789012345678901234" << "123456789012345678901234" << false;
        // Once a point is present the text is left alone, with whatever commas it already has, so
        // decimals can be typed.
        QTest::newRow("point keeps user's commas") << "1,234.5" << "1,234.5" << false;
        QTest::newRow("point without grouping") << "1234.5" << "1234.5" << false;
        QTest::newRow("letters kept") << "12a" << "12a" << false;
        QTest::newRow("only a comma") << "," << "," << false;
        QTest::newRow("only a sign") << "-" << "-" << false;
        QTest::newRow("blank inside") << "1 234" << "1 234" << false;
    }
    void regroup()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, regrouped);
        const auto got = regroupThousands(typed);
        QCOMPARE(got.has_value(), regrouped);
        if (got) {
            QCOMPARE(*got, shown);
            // A box may run the filter again on its own output.
            QCOMPARE(regroupThousands(*got).value_or(*got), shown);
        }
    }

    void digits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digits");
        QTest::newRow("digits") << "30" << "30";
        QTest::newRow("letters dropped") << "3a0" << "30";
        // This filters characters and does not read a number: dropping the point turns 2.5 into
        // 25, not 2.
        QTest::newRow("point dropped") << "2.5" << "25";
        QTest::newRow("sign dropped") << "-5" << "5";
        // QChar::isDigit() would let this character through, so the filter has to test for 0 to 9
        // itself.
        QTest::newRow("non-ascii digit dropped") << QString::fromUtf8("٣1") << "1";
    }
    void digits()
    {
        QFETCH(QString, text);
        QFETCH(QString, digits);
        QCOMPARE(digitsOnly(text), digits);
    }
};

// Creates a QCoreApplication without a GUI, so these tests need no display.
QTEST_GUILESS_MAIN(TstMortgageMath)
#include "tst_mortgage_math.moc"
