// The YTD page state: operations as the page calls them, without the page.
#include "ytd/ytd_page_state.h"

#include <QSignalSpy>
#include <QtTest>

using ombrix::ytd::YtdCalculatorPageState;

// Calls the page state directly, in the order in which a user's actions would reach it, and checks
// the fields, dates, figures and labels it gives back. Each test builds its own state after init()
// has pinned today, since the opening financial year is taken from that day. Most figures come
// from one example payslip entered by fillExample(), which tests then change in one or two places.
// Edits recalculate by themselves; reading the pay date and grouping the gross are separate calls
// that stand for leaving a box.
class TestYtdState : public QObject
{
    Q_OBJECT

    static QDate q(const std::optional<ombrix::ytd::Date> &d)
    {
        // An unset date becomes an invalid QDate, so a comparison with a real date fails cleanly
        // instead of dereferencing an empty optional.
        return d ? YtdCalculatorPageState::toQDate(*d) : QDate();
    }

    // The example payslip, entered as the page's events would.
    static void fillExample(YtdCalculatorPageState &s)
    {
        // The number after each text is its length. commitPayDate() must follow editPayDate(),
        // which only stores the text, and _formatThousands() turns the gross into "30,000.00".
        s.chooseEmployment(QStringLiteral("Full Time"));
        s.chooseFrequency(QStringLiteral("Weekly"));
        s.editFyStart(QStringLiteral("01072024"), 8);
        s.editPayDate(QStringLiteral("11/10/2024"), 10);
        s.commitPayDate();
        s.editYtdGross(QStringLiteral("30000"), 5);
        s._formatThousands();
        s.editHourlyRate(QStringLiteral("40"), 2);
        s.editBaseHours(QStringLiteral("38"), 2);
    }

private slots:
    // Every test runs on each of these days: nothing may lean on the real one.
    void initTestCase_data()
    {
        // Global data: Qt Test repeats each test function for each of these rows, on top of the
        // function's own rows. A function with six rows therefore runs thirty times.
        QTest::addColumn<QDate>("today");
        QTest::newRow("15 October 2025") << QDate(2025, 10, 15);
        QTest::newRow("30 June 2026") << QDate(2026, 6, 30);
        QTest::newRow("1 July 2026") << QDate(2026, 7, 1);
        QTest::newRow("31 December 2026") << QDate(2026, 12, 31);
        QTest::newRow("29 February 2028") << QDate(2028, 2, 29);
    }
    // Runs before each test function and row, so a state built inside the test already sees the
    // pinned day. The lambda holds a copy of the date because it is called after init() has
    // returned.
    void init()
    {
        QFETCH_GLOBAL(QDate, today);
        YtdCalculatorPageState::setTodayProvider([today] { return today; });
    }
    void cleanup() { YtdCalculatorPageState::setTodayProvider({}); }

    // The year turns on 1 July: 30 June 2026 still belongs to the one that started in 2025, and
    // the next day opens a new one. January and February count to the previous calendar year's
    // start.
    void financialYearFromToday_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("field");
        QTest::newRow("October") << QDate(2025, 10, 15) << "01/07/2025";
        QTest::newRow("30 June") << QDate(2026, 6, 30) << "01/07/2025";
        QTest::newRow("1 July") << QDate(2026, 7, 1) << "01/07/2026";
        QTest::newRow("31 December") << QDate(2026, 12, 31) << "01/07/2026";
        QTest::newRow("New Year's Day") << QDate(2026, 1, 1) << "01/07/2025";
        QTest::newRow("29 February") << QDate(2028, 2, 29) << "01/07/2027";
    }
    void financialYearFromToday()
    {
        QFETCH(QDate, day);
        // Replaces the day set by init() before the state is built; cleanup() takes it away again.
        YtdCalculatorPageState::setTodayProvider([day] { return day; });
        YtdCalculatorPageState s;
        QTEST(s.fyStartField(), "field");
        // The same rule worked out from the day itself: from July on the start lies in that
        // calendar year, before July in the one before.
        QCOMPARE(q(s.fyStartDate()), QDate(day.month() >= 7 ? day.year() : day.year() - 1, 7, 1));
        QCOMPARE(s.otAcceptanceField(), QStringLiteral("80"));
        QCOMPARE(s.numberOfPays(), 0);
        QVERIFY(s.payDates().empty());
    }

    // Employment, frequency and pay date are each left out once while the rest is filled in. One
    // gap is enough to keep the results at zero and the period pay empty, even though rate and
    // hours are known.
    void nothingComputedUntilEverythingIsChosen_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::newRow("employment") << "employment";
        QTest::newRow("frequency") << "frequency";
        QTest::newRow("pay date") << "payDate";
    }
    void nothingComputedUntilEverythingIsChosen()
    {
        QFETCH(QString, missing);
        YtdCalculatorPageState s;
        if (missing != QLatin1String("employment"))
            s.chooseEmployment(QStringLiteral("Part Time"));
        if (missing != QLatin1String("frequency"))
            s.chooseFrequency(QStringLiteral("Weekly"));
        s.editFyStart(QStringLiteral("01072024"), 8);
        if (missing != QLatin1String("payDate")) {
            s.editPayDate(QStringLiteral("11/10/2024"), 10);
            s.commitPayDate();
        }
        s.editYtdGross(QStringLiteral("30000"), 5);
        s.editHourlyRate(QStringLiteral("40"), 2);
        s.editBaseHours(QStringLiteral("38"), 2);
        // Asks for the calculation outright, so the zeros show that it declined, not that nothing
        // had started it.
        s._calculate();
        QCOMPARE(s.numberOfPays(), 0);
        QCOMPARE(s.averagePay(), 0.0);
        QCOMPARE(s.annualBaseSalary(), 0.0);
        QCOMPARE(s.periodPayField(), QString());
        QVERIFY(s.payDates().empty());
        QCOMPARE(s.finalIncomeText(), QStringLiteral("N/A"));
    }

    // Traces the payslip through the figures, then switches the same state to casual work to show
    // which of them change.
    void example()
    {
        YtdCalculatorPageState s;
        fillExample(s);
        QCOMPARE(s.fyStartField(), QStringLiteral("01-07-2024"));
        QCOMPARE(s.payDateField(), QStringLiteral("11/10/2024"));
        QCOMPARE(s.ytdGrossField(), QStringLiteral("30,000.00"));
        QCOMPARE(s.numberOfPays(), 15);
        // 30000 over 15 weekly pays is 2000, and 52 of those make 104000. The base is 40 x 38 =
        // 1520 a week, or 79040 a year. Their difference, 24960, is the additional pay.
        QCOMPARE(s.averagePay(), 2000.0);
        QCOMPARE(s.annualisedYtd(), 104000.0);
        QCOMPARE(s.periodPayField(), QStringLiteral("1,520.00"));
        QCOMPARE(s.annualBaseSalary(), 79040.0);
        QCOMPARE(s.additionalPay(), 24960.0);
        QCOMPARE(s.additionalPayPositive(), 24960.0);
        QCOMPARE(s.annualisedFullOt(), 104000.0);
        // 79040 + 0.8 x 24960 = 99008. QCOMPARE allows doubles a tiny relative difference, so
        // rounding in the last digits does not fail the test.
        QCOMPARE(s.finalIncome(), 99008.0);
        QCOMPARE(s.finalIncomeText(), QStringLiteral("$99,008.00"));
        QCOMPARE(s.confirmationMessage(), QStringLiteral("Please Confirm Reason: Pay Raise?/ OT?/ Bonus?/ Allowance?"));
        QCOMPARE(s.otLabel(), QStringLiteral("80"));
        QCOMPARE(s.annualisedLabel(), QStringLiteral("Annualised Salary"));
        QCOMPARE(s.payDatesText().size(), 15);

        // The overtime switch does not touch the rule or the figures.
        s.setOvertimeEnabled(true);
        QCOMPARE(s.finalIncome(), 99008.0);
        QVERIFY(!s.confirmationMessage().isEmpty());

        // For casual work the year is average pay times the weeks entered. With no weeks yet that
        // is 0, and with 48 it is 2000 x 48 = 96000, which is also the final income. The
        // confirmation message disappears.
        s.chooseEmployment(QStringLiteral("Casual"));
        QVERIFY(!s.overtimeEnabled());
        QCOMPARE(s.annualisedYtd(), 0.0);
        QCOMPARE(s.annualisedLabel(), QStringLiteral("Annualised Pay (0 Weeks)"));
        s.editWeeks(QStringLiteral("48"), 2);
        QCOMPARE(s.annualisedYtd(), 96000.0);
        QCOMPARE(s.finalIncome(), 96000.0);
        QCOMPARE(s.annualisedLabel(), QStringLiteral("Annualised Pay (48 Weeks)"));
        QVERIFY(s.confirmationMessage().isEmpty());
    }

    // The two labels carry the frequency's name. The row with an empty text makes no choice at all
    // and expects the neutral wording.
    void labelsFollowTheFrequency_data()
    {
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("periodPay");
        QTest::addColumn<QString>("hours");
        QTest::newRow("none") << "" << "Period Pay" << "Base Period Hours";
        QTest::newRow("weekly") << "Weekly" << "Weekly Pay" << "Base Weekly Hours";
        QTest::newRow("fortnightly") << "Fortnightly" << "Fortnightly Pay" << "Base Fortnightly Hours";
        QTest::newRow("monthly") << "Monthly" << "Monthly Pay" << "Base Monthly Hours";
    }
    void labelsFollowTheFrequency()
    {
        QFETCH(QString, frequency);
        YtdCalculatorPageState s;
        if (!frequency.isEmpty())
            s.chooseFrequency(frequency);
        QTEST(s.periodPayLabel(), "periodPay");
        QTEST(s.basePeriodHoursLabel(), "hours");
    }

    // The label shows what was typed, while the figure uses what could be read from it. "7,5" is
    // shown but counts as 80, blank is shown and counted as 80, and "50%" counts as 50: 79040 +
    // 0.5 x 24960 = 91520. Zero leaves the base alone, and 100 gives the full 104000.
    void otLabel_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("finalIncome");
        QTest::newRow("comma counts as 80") << "7,5" << "7,5" << 99008.0;
        QTest::newRow("blank") << "" << "80" << 99008.0;
        QTest::newRow("with sign") << "50%" << "50%" << 91520.0;
        QTest::newRow("zero") << "0" << "0" << 79040.0;
        QTest::newRow("all") << "100" << "100" << 104000.0;
    }
    void otLabel()
    {
        QFETCH(QString, typed);
        YtdCalculatorPageState s;
        fillExample(s);
        s.editOtAcceptance(typed, int(typed.size()));
        QTEST(s.otLabel(), "label");
        QTEST(s.finalIncome(), "finalIncome");
    }

    void clearAll()
    {
        YtdCalculatorPageState s;
        // Read before the example overwrites it. The value depends on the pinned day, so it cannot
        // be a fixed text here.
        const QString openingYear = s.fyStartField();
        fillExample(s);
        s.editOtAcceptance(QStringLiteral("50"), 2);
        s.setOvertimeEnabled(true);
        // Attached after the example is entered, so it counts the signals of the clearing alone.
        // Resetting many fields has to end in a single redraw.
        QSignalSpy redraws(&s, &YtdCalculatorPageState::changed);
        s._clearAll();
        QCOMPARE(redraws.count(), 1);
        QCOMPARE(s.hourlyRateField(), QStringLiteral("40"));
        QCOMPARE(s.baseHoursField(), QStringLiteral("38"));
        QCOMPARE(s.otAcceptanceField(), QStringLiteral("80"));
        QCOMPARE(s.ytdGrossField(), QString());
        QCOMPARE(s.payDateField(), QString());
        QCOMPARE(s.periodPayField(), QString());
        QCOMPARE(s.weeksToAnnualizeField(), QString());
        QCOMPARE(s.fyStartField(), openingYear);
        QCOMPARE(s.employmentType(), QString());
        QCOMPARE(s.payFrequency(), QString());
        QVERIFY(!s.payDate());
        QVERIFY(!s.overtimeEnabled());
        QCOMPARE(s.numberOfPays(), 0);
        QCOMPARE(s.annualBaseSalary(), 0.0);
        QCOMPARE(s.finalIncome(), 0.0);
        QVERIFY(s.payDates().empty());
        // The period pay stays empty until the choices are made again.
        s._calculate();
        QCOMPARE(s.periodPayField(), QString());
    }

    // Each row is typed over an earlier, valid 18 October 2024. Readable text replaces that date
    // and is rewritten with slashes; unreadable or blank text stays in the box as it is and the
    // earlier date remains. 31 February 2025 rolls over to 3 March, three days past the 28th.
    void payDateBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QDate>("date");
        QTest::newRow("points") << "1.7.2024" << "01/07/2024" << QDate(2024, 7, 1);
        QTest::newRow("eight digits") << "11102024" << "11/10/2024" << QDate(2024, 10, 11);
        QTest::newRow("rolled over") << "31/2/2025" << "03/03/2025" << QDate(2025, 3, 3);
        QTest::newRow("two-digit year") << "1/7/25" << "01/07/25" << QDate(25, 7, 1);
        QTest::newRow("unreadable keeps the previous") << "tomorrow" << "tomorrow" << QDate(2024, 10, 18);
        QTest::newRow("blank keeps the previous") << "  " << "  " << QDate(2024, 10, 18);
    }
    void payDateBox()
    {
        QFETCH(QString, typed);
        YtdCalculatorPageState s;
        s.editPayDate(QStringLiteral("18/10/2024"), 10);
        s.commitPayDate();
        QSignalSpy redraws(&s, &YtdCalculatorPageState::changed);
        s.editPayDate(typed, int(typed.size()));
        QCOMPARE(redraws.count(), 1); // an edit redraws, nothing more
        QCOMPARE(s.payDateField(), typed);
        // Between the edit and the commit the state still answers with the earlier date.
        QCOMPARE(q(s.payDate()), QDate(2024, 10, 18));
        s.commitPayDate();
        QTEST(s.payDateField(), "shown");
        QTEST(q(s.payDate()), "date");
    }

    // The year is taken as 25, long before the financial year's start, so no pay falls between
    // them. The average is then 0 rather than a division by zero pays.
    void twoDigitYearGivesNoPays()
    {
        YtdCalculatorPageState s;
        fillExample(s);
        s.editPayDate(QStringLiteral("1/7/25"), 6);
        s.commitPayDate();
        QCOMPARE(s.numberOfPays(), 0);
        QCOMPARE(s.averagePay(), 0.0);
    }

    // Pays count back weekly from 11 October 2024 to the start, both ends included. From 2 March
    // there are 223 days, 31 full weeks, so 32 pays. A start after the pay date gives none.
    void startDateBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("pays");
        QTest::newRow("eighth digit") << "01072024" << "01-07-2024" << QDate(2024, 7, 1) << 15;
        QTest::newRow("31 February") << "31022024" << "02-03-2024" << QDate(2024, 3, 2) << 32;
        QTest::newRow("seventh digit ignored") << "0107202" << "0107202" << QDate(2024, 9, 1) << 6;
        QTest::newRow("after the pay date") << "01112024" << "01-11-2024" << QDate(2024, 11, 1) << 0;
    }
    void startDateBox()
    {
        QFETCH(QString, typed);
        YtdCalculatorPageState s;
        fillExample(s);
        // Moves the start away from the example's 1 July first. The seven-digit row can then show
        // that the last applied start, 1 September with 6 pays, is what stays in force.
        s.editFyStart(QStringLiteral("01092024"), 8);
        // The edit returns where the caret belongs. Adding the dashes turns 8 characters into 10,
        // so the caret has to move along to stay at the end.
        const int caret = s.editFyStart(typed, int(typed.size()));
        QTEST(s.fyStartField(), "shown");
        QCOMPARE(caret, int(s.fyStartField().size()));
        QTEST(q(s.fyStartDate()), "start");
        QTEST(s.numberOfPays(), "pays");
    }

    // Both pickers open on today until a date is picked, the start picker too, although the state
    // already has a start date by then. After a pick the pay date picker opens on the picked day.
    void pickers()
    {
        QFETCH_GLOBAL(QDate, today);
        YtdCalculatorPageState s;
        QCOMPARE(s.payDatePickerInitial(), today);
        QCOMPARE(s.payDatePickerFirst(), QDate(2000, 1, 1));
        QCOMPARE(s.payDatePickerLast(), QDate(2100, 1, 1));
        s.pickPayDate(QDate(2024, 10, 11));
        QCOMPARE(s.payDateField(), QStringLiteral("11/10/2024"));
        QCOMPARE(s.payDatePickerInitial(), QDate(2024, 10, 11));
        QCOMPARE(s.fyPickerInitial(), today);
        QCOMPARE(s.fyPickerFirst(), QDate(2020, 1, 1));
        QCOMPARE(s.fyPickerLast(), QDate(2035, 1, 1));
        s.pickFyStart(QDate(2024, 7, 1));
        QCOMPARE(s.fyStartField(), QStringLiteral("01-07-2024"));
        QCOMPARE(q(s.fyStartDate()), QDate(2024, 7, 1));
    }

    // The message depends on which side of the 1520 period pay the average falls. 30000 / 15 =
    // 2000 is above and 15000 / 15 = 1000 is below. 22800 / 15 is exactly 1520, which leaves no
    // additional pay and no message.
    void additionalPayDisplay_data()
    {
        QTest::addColumn<QString>("gross");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("hasPeriodPay");
        QTest::addColumn<bool>("additionalEmpty");
        QTest::addColumn<QString>("message");
        QTest::newRow("above") << "30000" << "40" << true << false
                               << "Please Confirm Reason: Pay Raise?/ OT?/ Bonus?/ Allowance?";
        // Here the additional pay is negative, 52000 - 79040 = -27040, and it still does not count
        // as empty.
        QTest::newRow("below") << "15000" << "40" << true << false
                               << "Please Confirm Reason: New Employment?/ Run out Leave?/ New Payer?";
        QTest::newRow("matches") << "22800" << "40" << true << true << "";
        // Without a rate there is no period pay to compare with, so no message appears although
        // the additional pay is not reported as empty.
        QTest::newRow("no rate") << "30000" << "" << false << false << "";
    }
    void additionalPayDisplay()
    {
        QFETCH(QString, gross);
        QFETCH(QString, rate);
        YtdCalculatorPageState s;
        fillExample(s);
        s.editYtdGross(gross, int(gross.size()));
        s.editHourlyRate(rate, int(rate.size()));
        QTEST(s._hasPeriodPayValue(), "hasPeriodPay");
        QTEST(s._isAdditionalPayEmpty(), "additionalEmpty");
        QTEST(s.confirmationMessage(), "message");
    }
};

// Runs with a core application only, without a display, so this test must not come to depend on
// windows or the clipboard.
QTEST_GUILESS_MAIN(TestYtdState)
#include "tst_ytd_state.moc"
