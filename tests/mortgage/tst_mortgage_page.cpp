// Drives the real Mortgage page: its text boxes, filters, listeners, switch,
// drop-downs and copy button, in a window under the test display.
#include "mortgage/mortgage_page_state.h"
#include "support/clipboard_text.h"
#include "support/pixel_checks.h"
#include "support/qml_test_util.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStyleHints>
#include <QStandardPaths>
#include <QtTest>
#include <QFontMetrics>

using ombrix::test::QmlHarness;

namespace {

// Loads the Mortgage page in a real window and drives it with synthetic mouse clicks and key
// presses, then compares what its items show with worked repayments. A fresh page is built before
// each test, or each data row, and torn down afterwards, so typed values never carry over. Items
// are found by name and read through their properties, so the checks cover what the page displays.
// Expected amounts start from the page's initial loan of 1,000,000 at 6.00 percent over 30 years,
// with each test changing one or two inputs.
const QByteArray kPage = "import Ombrix.Mortgage\nMortgageCalculatorPage {}";

} // namespace

// Qt Test runs init() and cleanup() around each data row as well as each plain test. The harness
// in h is null outside that span, so the helpers may only be called from inside a test.
class TstMortgagePage : public QObject {
    Q_OBJECT

    std::unique_ptr<QmlHarness> h;

    // Never returns null: a missing name ends the whole run through qFatal, so callers can use the
    // result unchecked. Hidden items are found too, which the visibility checks depend on.
    QQuickItem *item(const char *name) const
    {
        auto *found = h->find(QString::fromLatin1(name));
        if (!found)
            qFatal("no item named %s", name);
        return found;
    }
    // An item without a text property also reads as an empty string, so a comparison with
    // QString() only means something for an item known to have one.
    QString text(const char *name) const { return item(name)->property("text").toString(); }
    int cursor(const char *name) const { return item(name)->property("cursorPosition").toInt(); }
    void click(QQuickItem *target)
    {
        // The window takes clicks in scene coordinates, so the item's own centre has to be mapped
        // first. The item must already be laid out, or the click lands elsewhere.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(h->window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void click(const char *name) { click(item(name)); }
    // Two clicks on the same control in quick succession would make a double click.
    void clickAgain(const char *name)
    {
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        click(name);
    }
    void typeKeys(const QString &keys)
    {
        // Latin-1 characters only: toLatin1() turns anything else into 0.
        for (QChar c : keys)
            QTest::keyClick(h->window.get(), c.toLatin1());
    }
    // A click empties the box; then the keys are typed one by one.
    void clickAndType(const char *name, const QString &keys)
    {
        click(name);
        // Keys go to the window and from there to the focused item, so typing before the focus
        // arrives would send them to another control.
        QTRY_VERIFY(item(name)->hasActiveFocus());
        typeKeys(keys);
    }
    // Moves the focus off the box being edited by way of the button. rateTidiedOnLeaving() needs
    // this, since the rate is reformatted when its box loses focus.
    void leaveBoxes()
    {
        click("calculateButton");
        QTRY_VERIFY(item("focusSink")->hasActiveFocus());
    }
    QString amount() const { return text("repaymentAmount"); }

private slots:
    void init()
    {
        h = std::make_unique<QmlHarness>(kPage);
        // Waits until the page has worked out its first repayment, so that no test starts on a
        // half-loaded page. It is also the baseline: 1,000,000 at 0.5 percent a month over 360
        // months.
        QTRY_COMPARE(amount(), QStringLiteral("$ 5,995.51"));
    }
    void cleanup()
    {
        h.reset(); // the page goes before its window and engine
    }

    void firstFrameShowsInitialRepayment()
    {
        QCOMPARE(text("repaymentHeading"), QStringLiteral("Monthly Repayment"));
        QCOMPARE(text("loanAmountBox"), QStringLiteral("1,000,000"));
        QCOMPARE(text("interestRateBox"), QStringLiteral("6.00"));
        QCOMPARE(text("loanTermBox"), QStringLiteral("30"));
        QVERIFY(!item("balloonPercentBox")->isVisible());
        QVERIFY(!item("copiedNotice")->isVisible());
    }

    void loanAmountTyping_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("shownAfterEachKey");
        QTest::addColumn<QString>("display");
        QTest::newRow("regroups as typed")
            << "1234567" << QStringList{"1", "12", "123", "1,234", "12,345", "123,456", "1,234,567"} << "$ 7,401.85";
        // Once a point is typed the text stays as it is, but the amount still counts: 1,234.5
        // gives 7.40.
        QTest::newRow("point stops regrouping")
            << "1234.5" << QStringList{"1", "12", "123", "1,234", "1,234.", "1,234.5"} << "$ 7.40";
        QTest::newRow("letters stay and read as 0") << "12a" << QStringList{"1", "12", "12a"} << "$ 0.00";
        // The second 0 collapses into the first, and 7 then replaces it, so the loan is 7 dollars
        // and repays 0.04 a month.
        QTest::newRow("leading zeros go") << "007" << QStringList{"0", "0", "7"} << "$ 0.04";
    }
    void loanAmountTyping()
    {
        QFETCH(QString, keys);
        QFETCH(QStringList, shownAfterEachKey);
        QFETCH(QString, display);
        click("loanAmountBox");
        QCOMPARE(text("loanAmountBox"), QString());
        // Checked after each key, because grouping rewrites the text while typing. The cursor must
        // end up behind the last character each time, or the next digit would go in at the wrong
        // place.
        for (qsizetype k = 0; k < keys.size(); ++k) {
            QTest::keyClick(h->window.get(), keys[k].toLatin1());
            QCOMPARE(text("loanAmountBox"), shownAfterEachKey[k]);
            QCOMPARE(cursor("loanAmountBox"), int(shownAfterEachKey[k].size()));
        }
        QCOMPARE(amount(), display);
    }

    // Deleting only the comma leaves 1000, which is grouped again at once. The text therefore
    // looks unchanged, and the visible effect is the cursor moving from 2 to the end at 5.
    void backspaceOverComma()
    {
        clickAndType("loanAmountBox", QStringLiteral("1000"));
        QCOMPARE(text("loanAmountBox"), QStringLiteral("1,000"));
        QTest::keyClick(h->window.get(), Qt::Key_Home);
        QTest::keyClick(h->window.get(), Qt::Key_Right);
        QTest::keyClick(h->window.get(), Qt::Key_Right);
        QCOMPARE(cursor("loanAmountBox"), 2);
        QTest::keyClick(h->window.get(), Qt::Key_Backspace);
        QCOMPARE(text("loanAmountBox"), QStringLiteral("1,000"));
        QCOMPARE(cursor("loanAmountBox"), 5);
    }

    void editInTheMiddleJumpsToTheEnd()
    {
        clickAndType("loanAmountBox", QStringLiteral("1000"));
        QTest::keyClick(h->window.get(), Qt::Key_Home);
        QTest::keyClick(h->window.get(), Qt::Key_Right);
        // Typed between the 1 and the comma, the 5 makes 15000, regrouped as 15,000 with the
        // cursor at 6 rather than just behind the new digit.
        QTest::keyClick(h->window.get(), '5');
        QCOMPARE(text("loanAmountBox"), QStringLiteral("15,000"));
        QCOMPARE(cursor("loanAmountBox"), 6);
    }

    void tapEmptiesTheBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("loan amount") << "loanAmountBox";
        QTest::newRow("interest rate") << "interestRateBox";
        QTest::newRow("loan term") << "loanTermBox";
    }
    void tapEmptiesTheBox()
    {
        QFETCH(QString, box);
        // Held in a named variable because the pointer from constData() is used on several lines
        // and dies with its array.
        const QByteArray name = box.toLatin1();
        click(name.constData());
        QCOMPARE(text(name.constData()), QString());
        // An empty box counts as invalid input for all three rows. An empty rate in particular
        // gives 0.00, not the interest-free 1,000,000 / 360 = 2,777.78.
        QCOMPARE(amount(), QStringLiteral("$ 0.00"));
        // Every tap, not only the one that brought the focus.
        typeKeys(QStringLiteral("5"));
        QVERIFY(!text(name.constData()).isEmpty());
        click(name.constData());
        QCOMPARE(text(name.constData()), QString());
    }

    void termBoxTakesTwoDigits_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("display");
        QTest::newRow("two digits") << "25" << "25" << "$ 6,443.01";
        QTest::newRow("third digit refused") << "100" << "10" << "$ 11,102.05";
        QTest::newRow("letters and points dropped") << "2.a5" << "25" << "$ 6,443.01";
        // Zero years means zero payments to divide by, so the page has to show 0.00 here.
        QTest::newRow("zero years") << "0" << "0" << "$ 0.00";
    }
    void termBoxTakesTwoDigits()
    {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(QString, display);
        clickAndType("loanTermBox", keys);
        QCOMPARE(text("loanTermBox"), shown);
        QCOMPARE(amount(), display);
    }

    void rateTidiedOnLeaving_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("display");
        QTest::newRow("whole number") << "6" << "6.00" << "$ 5,995.51";
        // The repayment follows the tidied rate, not the typed one: 5,447.95 belongs to 5.13
        // percent, while 5.125 percent would give about 5,444.87.
        QTest::newRow("tie rounds up") << "5.125" << "5.13" << "$ 5,447.95";
        QTest::newRow("two points left alone") << "6.5.1" << "6.5.1" << "$ 0.00";
        QTest::newRow("comma left alone") << "6,5" << "6,5" << "$ 0.00";
    }
    void rateTidiedOnLeaving()
    {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(QString, display);
        clickAndType("interestRateBox", keys);
        leaveBoxes();
        QCOMPARE(text("interestRateBox"), shown);
        QCOMPARE(amount(), display);
    }

    // The percentage is what stays fixed when the loan changes: 20 percent is 200,000.00 of
    // 1,000,000 and becomes 100,000.00 of 500,000. With loan and balloon both halved, the
    // repayment halves too, from 5,796.40 to 2,898.20.
    void balloonByPercentFollowsLoan()
    {
        click("balloonSwitch");
        QTRY_VERIFY(item("balloonPercentBox")->isVisible());
        QCOMPARE(text("balloonPercentBox"), QString());
        QCOMPARE(text("balloonAmountBox"), QString());

        clickAndType("balloonPercentBox", QStringLiteral("20"));
        QCOMPARE(text("balloonAmountBox"), QStringLiteral("200,000.00"));
        QCOMPARE(amount(), QStringLiteral("$ 5,796.40"));

        clickAndType("loanAmountBox", QStringLiteral("500000"));
        QCOMPARE(text("loanAmountBox"), QStringLiteral("500,000"));
        QCOMPARE(text("balloonPercentBox"), QStringLiteral("20.00"));
        QCOMPARE(text("balloonAmountBox"), QStringLiteral("100,000.00"));
        QCOMPARE(amount(), QStringLiteral("$ 2,898.20"));
    }

    void balloonByDollarsFillsPercent()
    {
        click("balloonSwitch");
        QTRY_VERIFY(item("balloonAmountBox")->isVisible());
        clickAndType("balloonAmountBox", QStringLiteral("200000"));
        // The box typed into keeps its plain grouped text, while the one worked out from it gets
        // two decimals: 200,000 / 1,000,000 shows as 20.00.
        QCOMPARE(text("balloonAmountBox"), QStringLiteral("200,000"));
        QCOMPARE(text("balloonPercentBox"), QStringLiteral("20.00"));
        QCOMPARE(amount(), QStringLiteral("$ 5,796.40"));

        // Tapping either balloon box empties both and drops the balloon.
        click("balloonPercentBox");
        QCOMPARE(text("balloonPercentBox"), QString());
        QCOMPARE(text("balloonAmountBox"), QString());
        QCOMPARE(amount(), QStringLiteral("$ 5,995.51"));

        // Switching off clears both boxes; on again shows them empty.
        typeKeys(QStringLiteral("10"));
        QCOMPARE(text("balloonAmountBox"), QStringLiteral("100,000.00"));
        clickAgain("balloonSwitch");
        QTRY_VERIFY(!item("balloonAmountBox")->isVisible());
        clickAgain("balloonSwitch");
        QTRY_VERIFY(item("balloonAmountBox")->isVisible());
        QCOMPARE(text("balloonPercentBox"), QString());
        QCOMPARE(text("balloonAmountBox"), QString());
        QCOMPARE(amount(), QStringLiteral("$ 5,995.51"));
    }

    void dropDowns_data()
    {
        QTest::addColumn<QString>("box");
        // Positive counts press Up and negative ones press Down. Frequency starts on Monthly, the
        // last item, so one Up reaches Fortnightly and two reach Weekly; the type starts on the
        // first item, so IO is one Down.
        QTest::addColumn<int>("upPresses");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("display");
        // Worked out over 780 fortnights at 6 / 26 percent each. Scaling the monthly figure,
        // 5,995.51 * 12 / 26, would give 2,767.16 instead.
        QTest::newRow("fortnightly") << "frequencyBox" << 1 << "Fortnightly Repayment" << "$ 2,765.83";
        QTest::newRow("weekly") << "frequencyBox" << 2 << "Weekly Repayment" << "$ 1,382.63";
        QTest::newRow("interest only") << "repaymentTypeBox" << -1 << "Monthly Repayment" << "$ 5,000.00";
    }
    void dropDowns()
    {
        QFETCH(QString, box);
        QFETCH(int, upPresses);
        QFETCH(QString, heading);
        QFETCH(QString, display);
        auto *combo = item(box.toLatin1().constData());
        // Focus is set directly because a click would open the list, and the keys are meant to
        // change the selection while it is closed.
        combo->forceActiveFocus();
        for (int k = 0; k < std::abs(upPresses); ++k)
            QTest::keyClick(h->window.get(), upPresses > 0 ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(text("repaymentHeading"), heading);
        QCOMPARE(amount(), display);
    }

    // Each list item is shown as written: "P&I" keeps its "&" (a button's
    // text takes it as a shortcut mark and draws "PI" with the I underlined).
    // Read from the drawn pixels: the ink of each row is as wide as its text.
    void dropDownListShowsItemsAsWritten_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("type") << "repaymentTypeBox" << QStringList{"P&I", "IO"};
        QTest::newRow("frequency") << "frequencyBox" << QStringList{"Weekly", "Fortnightly", "Monthly"};
    }
    void dropDownListShowsItemsAsWritten()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("reads the rows' drawn pixels: Qt's offscreen platform (as the Windows suites run) paints the open list otherwise");
        QFETCH(QString, box);
        QFETCH(QStringList, items);
        auto *combo = item(box.toLatin1().constData());
        click(combo);
        auto *list = qvariant_cast<QObject *>(combo->property("popup"));
        QTRY_VERIFY(list->property("opened").toBool());
        QTest::qWait(400); // opened and laid out
        auto *content = qvariant_cast<QQuickItem *>(list->property("contentItem"));
        QVERIFY(content);
        const QList<QQuickItem *> rows = ombrix::test::listRows(content);
        QCOMPARE(rows.size(), items.size());
        const QImage frame = h->window->grabWindow();
        // Must match the family and pixel size the rows are drawn with, since the expected widths
        // are measured from it.
        QFont font(QStringLiteral("Roboto"));
        font.setPixelSize(16);
        const QFontMetrics metrics(font);
        for (int i = 0; i < rows.size(); ++i) {
            // Trimmed by 3 pixels on each side so that edges are not taken for ink, and clipped to
            // the frame so that pixel() stays in range. Scene coordinates index the image
            // directly, which needs one image pixel per scene unit.
            const QRect area = rows[i]->mapRectToScene(QRectF(0, 0, rows[i]->width(), rows[i]->height()))
                                   .toAlignedRect().adjusted(3, 3, -3, -3) & frame.rect();
            const QRgb background = ombrix::test::dominantColour(frame, area);
            int first = -1, last = -1;
            // Scans column by column and stops at the first pixel that stands out from the
            // background. The first and last such columns bound the text.
            for (int x = area.left(); x <= area.right(); ++x)
                for (int y = area.top(); y <= area.bottom(); ++y)
                    if (ombrix::test::contrastRatio(background, frame.pixel(x, y) | 0xFF000000u) > 1.6) {
                        if (first < 0)
                            first = x;
                        last = x;
                        break;
                    }
            QVERIFY2(first >= 0, qPrintable(items[i] + QStringLiteral(": nothing drawn")));
            const int ink = last - first + 1;
            QString stripped = items[i];
            stripped.remove(u'&');
            // The tolerance below grows with the text: for a width of 80 it is 4 + 8 = 12 pixels.
            const int full = metrics.horizontalAdvance(items[i]);
            // Within a few pixels of the whole text; when the text has an "&", nearer it than without.
            QVERIFY2(std::abs(ink - full) <= 4 + full / 10,
                     qPrintable(QStringLiteral("%1: ink %2 px wide, the text %3").arg(items[i]).arg(ink).arg(full)));
            if (stripped != items[i]) {
                const int without = metrics.horizontalAdvance(stripped);
                QVERIFY2(std::abs(ink - full) < std::abs(ink - without),
                         qPrintable(QStringLiteral("%1: ink %2 px wide, as \"%3\" (%4) rather than the text (%5)")
                                        .arg(items[i]).arg(ink).arg(stripped).arg(without).arg(full)));
            }
        }
        QTest::keyClick(h->window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!list->property("visible").toBool());
    }

    void copyButtonFillsSystemClipboard()
    {
        click("copyButton");
        QTRY_VERIFY(item("copiedNotice")->isVisible());
        // The message sits in some descendant of the notice, so all of them are searched for it.
        const auto texts = item("copiedNotice")->findChildren<QQuickItem *>();
        QVERIFY(std::any_of(texts.begin(), texts.end(), [](QQuickItem *t) {
            return t->property("text").toString() == QLatin1String("Copied 5995.51");
        }));
        // The clipboard gets the bare number, without the dollar sign and comma of the displayed $
        // 5,995.51.
        QCOMPARE(ombrix::test::clipboardText(), QStringLiteral("5995.51"));
        QTRY_VERIFY_WITH_TIMEOUT(!item("copiedNotice")->isVisible(), 3000);
    }

    void logoAsksForTheCalculator()
    {
        // The signal is looked up by name at run time, so renaming it breaks this test rather than
        // the build. The count is read straight after the click, so the signal has to be emitted
        // while the click is handled.
        QSignalSpy requested(h->root, SIGNAL(calculatorRequested()));
        click("mortgageLogo");
        QCOMPARE(requested.size(), 1);
    }
};

int main(int argc, char **argv)
{
    // Qt Quick Controls settles on a style when controls are first loaded, so this has to come
    // before init() builds a page.
    ombrix::test::useMaterialStyle();
    QGuiApplication app(argc, argv);
    TstMortgagePage test;
    // The result becomes the exit code, which is zero only when no test failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mortgage_page.moc"
