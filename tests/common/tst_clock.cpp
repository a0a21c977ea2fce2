// The shared clock and the test-only variable that pins it for a whole run.
#include "common/clock.h"

#include <QtTest>

// Checks that today() follows the installed provider, and that pinTodayFromEnvironment() changes
// the date only when the variable holds a real year-month-day date. Each row first installs a
// clock fixed at 1 January 2030, so a refused or absent value shows up as that date. Provider and
// variable are shared by the whole process, so cleanup(), which Qt Test runs after every test and
// data row, resets both.
class TstClock : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        qunsetenv(ombrix::kTestTodayVariable);
        ombrix::setTodayProvider({});
    }

    void handedClock()
    {
        ombrix::setTodayProvider([] { return QDate(2028, 2, 29); });
        QCOMPARE(ombrix::today(), QDate(2028, 2, 29));
    }

    void pinnedFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QDate>("today"); // what today() gives after; the clock before is 1 January 2030
        QTest::newRow("30 June") << QByteArray("2027-06-30") << true << QDate(2027, 6, 30);
        QTest::newRow("1 July") << QByteArray("2026-07-01") << true << QDate(2026, 7, 1);
        QTest::newRow("31 December") << QByteArray("2026-12-31") << true << QDate(2026, 12, 31);
        QTest::newRow("29 February") << QByteArray("2028-02-29") << true << QDate(2028, 2, 29);
        QTest::newRow("unset") << QByteArray() << true << QDate(2030, 1, 1);
        QTest::newRow("no 29 February that year") << QByteArray("2027-02-29") << false << QDate(2030, 1, 1);
        QTest::newRow("day first") << QByteArray("29/12/2026") << false << QDate(2030, 1, 1);
        QTest::newRow("not a date") << QByteArray("tomorrow") << false << QDate(2030, 1, 1);
    }
    void pinnedFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        ombrix::setTodayProvider([] { return QDate(2030, 1, 1); });
        // An empty value leaves the variable unset. That counts as success, so the row expects
        // true and the 2030 date.
        if (!value.isEmpty())
            qputenv(ombrix::kTestTodayVariable, value);
        QTEST(ombrix::pinTodayFromEnvironment(), "read");
        QTEST(ombrix::today(), "today");
    }
};

QTEST_GUILESS_MAIN(TstClock)
#include "tst_clock.moc"
