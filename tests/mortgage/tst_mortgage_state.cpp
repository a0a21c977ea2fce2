/*
 * Drives the mortgage calculator's page state without a visible page: text goes in through
 * setters, actions run through the underscore methods, and results come back as text, numbers and
 * signals. Table-driven tests pair a _data slot, which fills the rows, with a slot of the same
 * name that runs once per row. Each test builds its own state, so only the system clipboard
 * carries over between them. Call order matters inside a test: the balloon switch and any starting
 * loan go in before the balloon boxes, and a spy is attached after the setup it must not count.
 */
#include "mortgage/mortgage_page_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <memory>

using ombrix::mortgage::MortgageCalculatorPageState;

namespace {

// The tolerance is relative for large values and absolute below 1: about 6e-6 for 5995.51, and
// 1e-9 when 0 is expected, where a purely relative test would demand an exact match.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

} // namespace

// Qt Test finds the private slots through the meta-object, so a new test needs no registration,
// but Q_OBJECT and the .moc include at the end of the file must both stay.
class TstMortgageState : public QObject {
    Q_OBJECT
private slots:
    // A fresh state has default inputs but no result: the repayment stays 0 until something
    // recalculates. Other tests lean on these defaults, for example 20 percent giving 200,000
    // because the loan starts at 1,000,000.
    void initialValues()
    {
        MortgageCalculatorPageState s;
        QCOMPARE(s.loanAmountField(), QStringLiteral("1,000,000"));
        QCOMPARE(s.loanTermField(), QStringLiteral("30"));
        QCOMPARE(s.interestRateField(), QStringLiteral("6.00"));
        QCOMPARE(s.balloonEnabled(), false);
        QVERIFY(s.balloonPercentField().isEmpty());
        QVERIFY(s.balloonAmountField().isEmpty());
        QCOMPARE(s.repaymentType(), QStringLiteral("P&I"));
        QCOMPARE(s.frequency(), QStringLiteral("Monthly"));
        QCOMPARE(s.repayment(), 0.0);
        QCOMPARE(s.repaymentDisplay(), QStringLiteral("$ 0.00"));
        QCOMPARE(s.repaymentHeading(), QStringLiteral("Monthly Repayment"));
    }

    // Each row must stream its values in column order and with the declared types. The unrounded
    // repayment and its display text are separate columns, so an arithmetic error and a formatting
    // error fail on different lines.
    void calculate_data()
    {
        QTest::addColumn<QString>("loan");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<bool>("balloonOn");
        QTest::addColumn<QString>("balloonPercent");
        QTest::addColumn<QString>("balloonAmount");
        QTest::addColumn<double>("repayment");
        QTest::addColumn<QString>("display");
        const QString L = QStringLiteral("1,000,000");
        QTest::newRow("initial") << L << "6.00" << "30" << "P&I" << "Monthly" << false << "" << ""
                                 << 5995.505251527569 << "$ 5,995.51";
        // The yearly rate is split over the periods of a year and the term is counted in them: 26
        // a year gives 780 fortnights here, 52 gives 1,560 weeks. It is not the monthly figure
        // divided by two or four.
        QTest::newRow("fortnightly") << L << "6.00" << "30" << "P&I" << "Fortnightly" << false << "" << ""
                                     << 2765.830003248274 << "$ 2,765.83";
        QTest::newRow("weekly") << L << "6.00" << "30" << "P&I" << "Weekly" << false << "" << ""
                                << 1382.6307594980274 << "$ 1,382.63";
        // Interest only is loan times rate over the periods in a year: 1,000,000 x 0.06 / 12 =
        // 5,000. No principal is repaid, so the balloon in the next row cannot change it.
        QTest::newRow("interest only") << L << "6.00" << "30" << "IO" << "Monthly" << false << "" << ""
                                       << 5000.0 << "$ 5,000.00";
        QTest::newRow("interest only ignores balloon") << L << "6.00" << "30" << "IO" << "Monthly" << true << ""
                                                       << "200,000" << 5000.0 << "$ 5,000.00";
        // A balloon is left owing at the end, so the repayments only have to bring the loan down
        // to it. At 0.5 percent over 360 months, 200,000 left owing lowers the repayment by
        // 199.10.
        QTest::newRow("balloon dollars") << L << "6.00" << "30" << "P&I" << "Monthly" << true << "" << "200,000"
                                         << 5796.404201222055 << "$ 5,796.40";
        // The calculation reads only the dollar box. A percentage counts once _syncBalloonFields
        // has turned it into dollars, and the plain setter does not do that.
        QTest::newRow("percentage alone is not read") << L << "6.00" << "30" << "P&I" << "Monthly" << true << "20"
                                                      << "" << 5995.505251527569 << "$ 5,995.51";
        // With the switch off the dollar amount is ignored even though its box is filled.
        QTest::newRow("balloon with switch off") << L << "6.00" << "30" << "P&I" << "Monthly" << false << "20"
                                                 << "200,000" << 5995.505251527569 << "$ 5,995.51";
        // A rate of zero gives 0.00 rather than the loan spread evenly over the term. Empty or
        // unreadable text ends in the same result.
        QTest::newRow("zero rate") << L << "0" << "30" << "P&I" << "Monthly" << false << "" << "" << 0.0 << "$ 0.00";
        QTest::newRow("empty rate") << L << "" << "30" << "P&I" << "Monthly" << false << "" << "" << 0.0 << "$ 0.00";
        QTest::newRow("lettered rate") << L << "abc" << "30" << "P&I" << "Monthly" << false << "" << "" << 0.0
                                       << "$ 0.00";
        // Commas are accepted as grouping in the loan but not in the rate, so 6,5 is unreadable
        // and is taken neither as 6.5 nor as 65.
        QTest::newRow("comma rate") << L << "6,5" << "30" << "P&I" << "Monthly" << false << "" << "" << 0.0
                                    << "$ 0.00";
        QTest::newRow("zero term P&I") << L << "6.00" << "0" << "P&I" << "Monthly" << false << "" << "" << 0.0
                                       << "$ 0.00";
        QTest::newRow("zero term IO") << L << "6.00" << "0" << "IO" << "Monthly" << false << "" << "" << 0.0
                                      << "$ 0.00";
        QTest::newRow("lettered loan") << "12a" << "6.00" << "30" << "P&I" << "Monthly" << false << "" << "" << 0.0
                                       << "$ 0.00";
        QTest::newRow("loan with cents") << "1,000,000.00" << "6" << "30" << "P&I" << "Monthly" << false << "" << ""
                                         << 5995.505251527569 << "$ 5,995.51";
        // Nothing clamps the result at zero. Over 12 months at 1 percent, 1,000 needs 88.85 a
        // month, while growing the debt to 5,000 takes off 394.24, leaving -305.40. The minus sign
        // stands after the dollar sign.
        QTest::newRow("negative from large balloon") << "1,000" << "12" << "1" << "P&I" << "Monthly" << true << ""
                                                     << "5,000" << -305.3951547133667 << "$ -305.40";
    }
    void calculate()
    {
        QFETCH(QString, loan);
        QFETCH(QString, rate);
        QFETCH(QString, term);
        QFETCH(QString, type);
        QFETCH(QString, frequency);
        QFETCH(bool, balloonOn);
        QFETCH(QString, balloonPercent);
        QFETCH(QString, balloonAmount);
        QFETCH(double, repayment);
        QFETCH(QString, display);

        MortgageCalculatorPageState s;
        // The switch comes before the boxes because turning it off clears them. The loan precedes
        // the percentage because a loan change with a percentage present rewrites the dollar box,
        // which would spoil the row where the percentage stands alone.
        s._setBalloonEnabled(balloonOn);
        s.setLoanAmountField(loan);
        s.setInterestRateField(rate);
        s.setLoanTermField(term);
        s._chooseRepaymentType(type);
        s._chooseFrequency(frequency);
        s.setBalloonPercentField(balloonPercent);
        s.setBalloonAmountField(balloonAmount);
        s._calculate();
        // On failure this prints 17 significant digits, enough to identify the double exactly when
        // comparing it with the table.
        QVERIFY2(near(s.repayment(), repayment), qPrintable(QString::number(s.repayment(), 'g', 17)));
        QCOMPARE(s.repaymentDisplay(), display);
        QCOMPARE(s.repaymentHeading(), frequency + QStringLiteral(" Repayment"));
    }

    // The source names the box that is read, and the other one is written. The source text stays
    // as typed, so 20 remains 20 while the dollar box receives 200,000.00.
    void syncBalloon_data()
    {
        QTest::addColumn<QString>("loan");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("percentIn");
        QTest::addColumn<QString>("amountIn");
        QTest::addColumn<QString>("focused"); // "", "percent" or "amount"
        QTest::addColumn<QString>("percentOut");
        QTest::addColumn<QString>("amountOut");
        QTest::addColumn<bool>("recalculated");
        QTest::newRow("percent writes dollars") << "1,000,000" << "percent" << "20" << "" << "" << "20"
                                                << "200,000.00" << true;
        QTest::newRow("dollars write percent") << "1,000,000" << "amount" << "" << "200,000" << "" << "20.00"
                                               << "200,000" << true;
        // 123,456 of 1,000,000 is 12.3456 percent, written as 12.35. The dollar box keeps the
        // exact amount, so the calculation does not inherit the rounding.
        QTest::newRow("dollar amount rounds the percentage") << "1,000,000" << "amount" << "" << "123,456" << ""
                                                             << "12.35" << "123,456" << true;
        QTest::newRow("fractional percent") << "300,000" << "percent" << "12.5" << "" << "" << "12.5"
                                            << "37,500.00" << true;
        // An unreadable percentage counts as 0 here and overwrites the 9 in the dollar box. Losing
        // focus behaves differently: there, unreadable text is left alone and no sync follows.
        QTest::newRow("unreadable percent is 0") << "1,000,000" << "percent" << "2o" << "9" << "" << "2o" << "0.00"
                                                 << true;
        // A box that has focus is never overwritten by the sync, so half-typed text survives, and
        // the sync then skips the recalculation too. Focus on the source box is no obstacle, as a
        // later row shows.
        QTest::newRow("percent while dollar box focused") << "1,000,000" << "percent" << "20" << "5" << "amount"
                                                          << "20" << "5" << false;
        QTest::newRow("amount while percent box focused") << "1,000,000" << "amount" << "7" << "200,000" << "percent"
                                                          << "7" << "200,000" << false;
        QTest::newRow("other box focused does not stop") << "1,000,000" << "percent" << "20" << "" << "percent"
                                                         << "20" << "200,000.00" << true;
        // Both directions need a loan above zero, since the percentage is a share of it and a zero
        // loan would mean dividing by zero. Otherwise both boxes and the repayment stay as they
        // were.
        QTest::newRow("zero loan changes nothing") << "0" << "percent" << "20" << "5" << "" << "20" << "5" << false;
        QTest::newRow("empty loan changes nothing") << "" << "amount" << "20" << "5" << "" << "20" << "5" << false;
        QTest::newRow("negative loan changes nothing") << "-100" << "percent" << "20" << "5" << "" << "20" << "5"
                                                       << false;
        QTest::newRow("lettered loan changes nothing") << "1,000x" << "percent" << "20" << "5" << "" << "20" << "5"
                                                       << false;
    }
    void syncBalloon()
    {
        QFETCH(QString, loan);
        QFETCH(QString, source);
        QFETCH(QString, percentIn);
        QFETCH(QString, amountIn);
        QFETCH(QString, focused);
        QFETCH(QString, percentOut);
        QFETCH(QString, amountOut);
        QFETCH(bool, recalculated);

        MortgageCalculatorPageState s;
        s._setBalloonEnabled(true);
        s.setLoanAmountField(loan);
        s.setBalloonPercentField(percentIn);
        s.setBalloonAmountField(amountIn);
        if (focused == QLatin1String("percent"))
            s.balloonPercentFocus()->setHasFocus(true);
        else if (focused == QLatin1String("amount"))
            s.balloonAmountFocus()->setHasFocus(true);
        // Attached after the setters because a loan change can recalculate on its own, and that
        // signal would be mistaken for one from the sync.
        QSignalSpy calculated(&s, &MortgageCalculatorPageState::repaymentChanged);
        s._syncBalloonFields(source);
        QCOMPARE(s.balloonPercentField(), percentOut);
        QCOMPARE(s.balloonAmountField(), amountOut);
        QCOMPARE(!calculated.isEmpty(), recalculated);
    }

    // Entering 20 percent must give the same repayment as the 200,000 row in calculate_data. There
    // is no _calculate call because the sync recalculates by itself.
    void balloonAsPercentMatchesDollars()
    {
        MortgageCalculatorPageState s;
        s._setBalloonEnabled(true);
        s.setBalloonPercentField(QStringLiteral("20"));
        s._syncBalloonFields(QStringLiteral("percent"));
        QCOMPARE(s.balloonAmountField(), QStringLiteral("200,000.00"));
        QVERIFY(near(s.repayment(), 5796.404201222055));
        QCOMPARE(s.repaymentDisplay(), QStringLiteral("$ 5,796.40"));
    }

    // Leaving a box rewrites readable text with two decimals and recalculates; text that is not a
    // number stays as typed and triggers nothing.
    void focusLossTidies_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("tidied");
        QTest::addColumn<QString>("amountAfter");
        QTest::addColumn<bool>("recalculated");
        QTest::newRow("rate whole") << "rate" << "6" << "6.00" << "" << true;
        // 5.125 is exact in binary, so this is a true tie: rounding half to even would give 5.12.
        QTest::newRow("rate tie rounds up") << "rate" << "5.125" << "5.13" << "" << true;
        QTest::newRow("rate with blanks") << "rate" << " 7.5 " << "7.50" << "" << true;
        QTest::newRow("rate exponent") << "rate" << "1e1" << "10.00" << "" << true;
        QTest::newRow("rate two points left alone") << "rate" << "6.5.1" << "6.5.1" << "" << false;
        QTest::newRow("rate comma left alone") << "rate" << "6,5" << "6,5" << "" << false;
        QTest::newRow("rate empty left alone") << "rate" << "" << "" << "" << false;
        // Leaving the percentage box also runs the sync, which is why the dollar box fills in
        // here.
        QTest::newRow("percent whole") << "percent" << "20" << "20.00" << "200,000.00" << true;
        QTest::newRow("percent letters left alone") << "percent" << "2x" << "2x" << "" << false;
        QTest::newRow("percent empty left alone") << "percent" << "" << "" << "" << false;
    }
    void focusLossTidies()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, tidied);
        QFETCH(QString, amountAfter);
        QFETCH(bool, recalculated);

        MortgageCalculatorPageState s;
        s._setBalloonEnabled(true);
        const bool rate = box == QLatin1String("rate");
        auto *focus = rate ? s.interestRateFocus() : s.balloonPercentFocus();
        // Focus has to be gained first so that the later false is a real change; the tidying hangs
        // on that loss, not on the setter.
        focus->setHasFocus(true);
        if (rate)
            s.setInterestRateField(typed);
        else
            s.setBalloonPercentField(typed);
        QSignalSpy calculated(&s, &MortgageCalculatorPageState::repaymentChanged);
        focus->setHasFocus(false);
        QCOMPARE(rate ? s.interestRateField() : s.balloonPercentField(), tidied);
        QCOMPARE(s.balloonAmountField(), amountAfter);
        QCOMPARE(!calculated.isEmpty(), recalculated);
        if (rate && recalculated)
            QVERIFY(s.repayment() > 0);
    }

    // With the switch on and a percentage present, a new loan keeps the percentage and rewrites
    // the dollars: 20 percent of 500,000 is 100,000. A percentage of 0 still counts as present,
    // while an empty box does not.
    void loanChangeFollowsPercentage_data()
    {
        QTest::addColumn<bool>("balloonOn");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("newLoan");
        QTest::addColumn<QString>("amountAfter");
        QTest::newRow("follows at 20 %") << true << "20" << "500,000" << "100,000.00";
        QTest::newRow("follows to zero percent") << true << "0" << "500,000" << "0.00";
        QTest::newRow("empty percentage leaves dollars") << true << "" << "500,000" << "150,000";
        QTest::newRow("switch off leaves dollars") << false << "20" << "500,000" << "150,000";
        QTest::newRow("cleared loan leaves dollars") << true << "20" << "" << "150,000";
    }
    void loanChangeFollowsPercentage()
    {
        QFETCH(bool, balloonOn);
        QFETCH(QString, percent);
        QFETCH(QString, newLoan);
        QFETCH(QString, amountAfter);
        MortgageCalculatorPageState s;
        s._setBalloonEnabled(balloonOn);
        s.setBalloonPercentField(percent);
        // Deliberately at odds with the percentage: 150,000 is 15 percent of the old loan and 30
        // percent of the new one, so an untouched box cannot pass for a recomputed one.
        s.setBalloonAmountField(QStringLiteral("150,000"));
        QSignalSpy calculated(&s, &MortgageCalculatorPageState::repaymentChanged);
        s.setLoanAmountField(newLoan);
        QCOMPARE(s.balloonAmountField(), amountAfter);
        // Either path recalculates, except a sync that stops on a zero loan.
        QCOMPARE(calculated.isEmpty(), balloonOn && !percent.isEmpty() && newLoan.isEmpty());
    }

    // These box names are the ones _emptyOnTap takes; _syncBalloonFields uses the shorter percent
    // and amount.
    void tapEmpties_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("after"); // loan, rate, term, percent, amount
        QTest::addColumn<QString>("display");
        QTest::newRow("loan") << "loanAmount" << QStringList{"", "6.00", "30", "20", "200,000"} << "$ 0.00";
        QTest::newRow("rate") << "interestRate" << QStringList{"1,000,000", "", "30", "20", "200,000"} << "$ 0.00";
        QTest::newRow("term") << "loanTerm" << QStringList{"1,000,000", "6.00", "", "20", "200,000"} << "$ 0.00";
        // The two balloon boxes describe one value, so emptying either empties both. The repayment
        // then returns to the figure without a balloon, although the switch is still on.
        QTest::newRow("percent empties both") << "balloonPercent" << QStringList{"1,000,000", "6.00", "30", "", ""}
                                              << "$ 5,995.51";
        QTest::newRow("dollars empty both") << "balloonAmount" << QStringList{"1,000,000", "6.00", "30", "", ""}
                                            << "$ 5,995.51";
    }
    void tapEmpties()
    {
        QFETCH(QString, box);
        QFETCH(QStringList, after);
        QFETCH(QString, display);
        MortgageCalculatorPageState s;
        s._setBalloonEnabled(true);
        s.setBalloonPercentField(QStringLiteral("20"));
        s.setBalloonAmountField(QStringLiteral("200,000"));
        s._emptyOnTap(box);
        const QStringList got{s.loanAmountField(), s.interestRateField(), s.loanTermField(), s.balloonPercentField(),
                              s.balloonAmountField()};
        QCOMPARE(got, after);
        QCOMPARE(s.repaymentDisplay(), display);
    }

    // Switching off both clears the boxes and recalculates, with no further call. Switching on
    // again starts empty rather than bringing back the old balloon.
    void switchOffClearsBalloon()
    {
        MortgageCalculatorPageState s;
        s._setBalloonEnabled(true);
        s.setBalloonPercentField(QStringLiteral("20"));
        s._syncBalloonFields(QStringLiteral("percent"));
        QCOMPARE(s.repaymentDisplay(), QStringLiteral("$ 5,796.40"));
        s._setBalloonEnabled(false);
        QVERIFY(s.balloonPercentField().isEmpty());
        QVERIFY(s.balloonAmountField().isEmpty());
        QCOMPARE(s.repaymentDisplay(), QStringLiteral("$ 5,995.51"));
        s._setBalloonEnabled(true);
        QVERIFY(s.balloonPercentField().isEmpty());
        QVERIFY(s.balloonAmountField().isEmpty());
    }

    // The clipboard gets a bare number with two decimals, without dollar sign or grouping, so
    // 10286.13 is copied where the display has $ 10,286.13.
    void copy_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("balloon");
        QTest::addColumn<QString>("copied");
        QTest::newRow("initial") << "6.00" << "" << "5995.51";
        QTest::newRow("zero") << "0" << "" << "0.00";
        QTest::newRow("no grouping above a thousand") << "12" << "" << "10286.13";
        QTest::newRow("negative keeps its sign") << "6.00" << "10,000,000" << "-3959.55";
    }
    void copy()
    {
        QFETCH(QString, rate);
        QFETCH(QString, balloon);
        QFETCH(QString, copied);
        MortgageCalculatorPageState s;
        s.setInterestRateField(rate);
        if (!balloon.isEmpty()) {
            s._setBalloonEnabled(true);
            s.setBalloonAmountField(balloon);
        }
        s._calculate();
        s._copyRepaymentAmount();
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        // The notice arrives through the event loop after the copy call has returned, so it is
        // polled for; the clipboard text is already there on return.
        QTRY_COMPARE(s.notice(), QStringLiteral("Copied ") + copied);
        // The notice is transient.
        QTRY_VERIFY_WITH_TIMEOUT(s.notice().isEmpty(), 3000);
    }

    void noNoticeOnceThePageIsGone()
    {
        auto s = std::make_unique<MortgageCalculatorPageState>();
        s->_calculate();
        // The spy would also count a notice raised inside the copy call, so a count of 0 shows
        // that the notice is deferred as well as dropped with the page.
        QSignalSpy notices(s.get(), &MortgageCalculatorPageState::noticeChanged);
        s->_copyRepaymentAmount();
        s.reset();
        // Runs the event loop long enough for a callback still pending from the copy to fire after
        // the state is destroyed.
        QTest::qWait(50);
        QCOMPARE(notices.size(), 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("5995.51"));
    }
};

// With QtGui linked this main creates a GUI application, which the clipboard tests need.
QTEST_MAIN(TstMortgageState)
#include "tst_mortgage_state.moc"
