/*
 * Checks how a double becomes text with two decimals in three styles: grouped, ungrouped, and
 * grouped with a dollar sign. One table feeds one value to all three formatters, so a rounding
 * difference between them shows up in the same row. NaN and infinity are checked for the grouped
 * style alone, in a slot without a table.
 */
#include "common/number_format.h"

#include <QtTest>
#include <limits>

class TstNumberFormat : public QObject {
    Q_OBJECT
private slots:
    void amount_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("twoDecimals");
        QTest::addColumn<QString>("currency");
        QTest::newRow("zero") << 0.0 << "0.00" << "0.00" << "$0.00";
        QTest::newRow("grouping") << 1234.5 << "1,234.50" << "1234.50" << "$1,234.50";
        QTest::newRow("millions") << 1234567.891 << "1,234,567.89" << "1234567.89" << "$1,234,567.89";
        // 0.125 has an exact double, so this is a real tie and rounds away from zero, to 0.13; the
        // negative row mirrors it.
        QTest::newRow("exact tie goes up") << 0.125 << "0.13" << "0.13" << "$0.13";
        QTest::newRow("exact negative tie goes down") << -0.125 << "-0.13" << "-0.13" << "-$0.13";
        // The double nearest to 1.005 is slightly smaller, so rounding the stored value gives
        // 1.00. Rounding its shortest decimal text instead would give 1.01.
        QTest::newRow("1.005 is stored below the tie") << 1.005 << "1.00" << "1.00" << "$1.00";
        QTest::newRow("999999.995 is stored below the tie") << 999999.995 << "999,999.99" << "999999.99" << "$999,999.99";
        // Rounding has to come before grouping, because the carry adds a digit and with it a
        // second comma.
        QTest::newRow("carry across groups") << 999999.999 << "1,000,000.00" << "1000000.00" << "$1,000,000.00";
        // The minus stands before the dollar sign, not between it and the digits.
        QTest::newRow("negative") << -1234.56 << "-1,234.56" << "-1234.56" << "-$1,234.56";
        QTest::newRow("hundred") << 100.0 << "100.00" << "100.00" << "$100.00";
        QTest::newRow("thousand") << 1000.0 << "1,000.00" << "1000.00" << "$1,000.00";
        QTest::newRow("repayment") << 5995.505251 << "5,995.51" << "5995.51" << "$5,995.51";
        QTest::newRow("tiny") << 1e-300 << "0.00" << "0.00" << "$0.00";
        QTest::newRow("huge") << 1e20 << "100,000,000,000,000,000,000.00" << "100000000000000000000.00"
                              << "$100,000,000,000,000,000,000.00";
    }
    void amount()
    {
        QFETCH(double, value);
        QFETCH(QString, amount);
        QFETCH(QString, twoDecimals);
        QFETCH(QString, currency);
        QCOMPARE(ombrix::formatAmount(value), amount);
        QCOMPARE(ombrix::formatTwoDecimals(value), twoDecimals);
        QCOMPARE(ombrix::formatCurrencyAU(value), currency);
    }
    void nonFinite()
    {
        QCOMPARE(ombrix::formatAmount(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NaN"));
        QCOMPARE(ombrix::formatAmount(std::numeric_limits<double>::infinity()), QStringLiteral("∞"));
    }
};

QTEST_GUILESS_MAIN(TstNumberFormat)
#include "tst_number_format.moc"
