// The YTD page driven through its real controls in a window.
#include "support/qml_test_util.h"
#include "ytd/ytd_page_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Only the modules this page uses, so the test does not wait on the whole app.
Q_IMPORT_QML_PLUGIN(Ombrix_YtdPlugin)
Q_IMPORT_QML_PLUGIN(Ombrix_CommonPlugin)

using ombrix::test::QmlHarness;
using ombrix::ytd::YtdCalculatorPageState;

namespace {

// The harness loads this as its whole document, so the page under test is the root object and its
// properties can be read straight from h->root.
const QByteArray kPage = "import Ombrix.Ytd\nYtdCalculatorPage {}";

// Goes through the property system, so one helper reads labels and input boxes alike. An item
// without a text property gives an empty string.
QString text(QQuickItem *item) { return item->property("text").toString(); }

// Search by the visual tree: delegates of views are not QObject children.
QQuickItem *findVisual(QQuickItem *from, const QString &name)
{
    // Depth first, and the starting item itself counts as a hit. The first match in child order
    // wins, so a name has to be unique below the starting item.
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *hit = findVisual(child, name))
            return hit;
    return nullptr;
}

} // namespace

// Builds a fresh page in a window for each test, drives it with key presses, mouse clicks and the
// clipboard, then reads what the items show. The helpers find items by object name, move the
// focus, type and choose. The tests combine them and sometimes look at the page state behind the
// controls as well. The focus matters throughout: some boxes are read or regrouped only when it
// leaves them, so tests call leaveBox() before checking such results. The day called today is
// pinned before the page is built, because the opening financial year is taken from it.
class TestYtdPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlHarness> h;
    // Borrowed from the page, not owned: it dangles once h is reset, so a test that rebuilds the
    // harness has to fetch it again.
    YtdCalculatorPageState *st = nullptr;

    // Finds an item of the page by object name and does not return without one. qFatal ends the
    // whole run with the missing name, so callers use the result without a null check.
    QQuickItem *item(const char *name)
    {
        auto *found = h->find(QString::fromLatin1(name));
        if (!found)
            qFatal("no item %s", name);
        return found;
    }

    // Gives the item the focus as the Tab key would and waits until it has it. Key events go to
    // the window, which passes them to the focused item, so typing earlier would reach another
    // box.
    void focus(const char *name)
    {
        QQuickItem *it = item(name);
        it->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(it->hasActiveFocus());
    }

    // One press and release per character, so a box's filter runs after each one, as it does for a
    // user. Characters must exist in Latin-1.
    void typeKeys(const QString &keys)
    {
        for (QChar c : keys)
            QTest::keyClick(h->window.get(), c.toLatin1());
    }

    // Clicks the centre of the item. The event is sent to the window at scene coordinates, so it
    // lands on whatever lies on top there; the item must be shown and inside the window.
    void click(QQuickItem *it)
    {
        const QPointF c = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
        QTest::mouseClick(h->window.get(), Qt::LeftButton, {}, c.toPoint());
    }

    // Types into the box as a user does, starting from an empty box.
    void typeInto(const char *name, const QString &keys)
    {
        focus(name);
        // Backspace removes the selected text, so the old content goes in a single edit. With
        // empty keys the box is left empty and focused, which pastedFilters() relies on.
        QTest::keySequence(h->window.get(), QKeySequence::SelectAll);
        QTest::keyClick(h->window.get(), Qt::Key_Backspace);
        typeKeys(keys);
    }

    // Chooses the n-th item (1-based) of a drop-down with the keyboard.
    void choose(const char *name, int n)
    {
        focus(name);
        // An unchosen drop-down is expected to stand below index 0, so n = 1 still takes a Down
        // press. The index is read again after each key, and the loops end only when it is
        // reached: n must be a row the list really has.
        const int target = n - 1;
        while (item(name)->property("currentIndex").toInt() < target)
            QTest::keyClick(h->window.get(), Qt::Key_Down);
        while (item(name)->property("currentIndex").toInt() > target)
            QTest::keyClick(h->window.get(), Qt::Key_Up);
    }

    // For a look at the page: set OMBRIX_YTD_SCREENSHOTS to a folder.
    void snapshot(const char *name)
    {
        const QString dir = qEnvironmentVariable("OMBRIX_YTD_SCREENSHOTS");
        if (dir.isEmpty())
            return;
        // Gives running animations time to finish before the window is grabbed. The folder must
        // already exist, since saving an image does not create one.
        QTest::qWait(400);
        h->window->grabWindow().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }

    // Takes the focus out of the current box by focusing the Clear button without pressing it. The
    // box sees its focus go, and nothing is cleared.
    void leaveBox() { focus("clearButton"); }

    // Full time, weekly, $30,000 earned from 1 July to 11 October 2024, at 40 an hour for 38
    // hours. Each typeInto() takes the focus from the box before it, so the pay date is read on
    // the way; leaveBox() does the same for the last box.
    void fillExample()
    {
        choose("employment", 1);
        choose("frequency", 1);
        typeInto("fyStart", QStringLiteral("01072024"));
        typeInto("payDate", QStringLiteral("11/10/2024"));
        typeInto("ytdGross", QStringLiteral("30000"));
        typeInto("hourlyRate", QStringLiteral("40"));
        typeInto("baseHours", QStringLiteral("38"));
        leaveBox();
    }

private slots:
    void init()
    {
        // Must precede the harness: the page works out its opening financial year while it is
        // built. With 15 October 2025 that is the year starting 1 July 2025.
        YtdCalculatorPageState::setTodayProvider([] { return QDate(2025, 10, 15); });
        h = std::make_unique<QmlHarness>(kPage);
        st = h->root->property("state_").value<YtdCalculatorPageState *>();
        QVERIFY(st);
    }
    void cleanup()
    {
        // The day is handed back only afterwards, so the page never lives through a change of
        // today.
        h.reset(); // the page goes before its window and engine

        YtdCalculatorPageState::setTodayProvider({});
    }

    // The page before any input. Nothing is chosen, the empty pay date counts as invalid, and the
    // start date and the 80 percent acceptance are already filled in. The final value reads N/A,
    // while the two money cells read $0.00.
    void firstShowing()
    {
        QCOMPARE(item("employment")->property("empty").toBool(), true);
        QCOMPARE(item("frequency")->property("empty").toBool(), true);
        QCOMPARE(item("payDate")->property("invalid").toBool(), true);
        QCOMPARE(text(item("noOfPaysValue")), QStringLiteral("0"));
        QCOMPARE(text(item("fyStart")), QStringLiteral("01/07/2025"));
        QCOMPARE(text(item("otAcceptance")), QStringLiteral("80"));
        QCOMPARE(text(item("finalValue")), QStringLiteral("N/A"));
        QCOMPARE(text(item("periodPayNote")),
                 QStringLiteral("* Please input Period Pay to calculate final acceptable income"));
        QCOMPARE(item("averagePayCell")->property("value").toString(), QStringLiteral("$0.00"));
        QCOMPARE(item("annualisedCell")->property("value").toString(), QStringLiteral("$0.00"));
        QCOMPARE(item("payDatesGrid")->property("count").toInt(), 0);
        QVERIFY(!item("confirmBanner")->isVisible());
        snapshot("first");
    }

    // The boxes treat a bad character differently. Rate and hours lose their whole content,
    // whereas gross, acceptance and weeks drop only the character. For weeks, "53" leaves "5"
    // because the 3 would take the number past the 52 weeks of a year.
    void typedFilters_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("casual");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rate: second point empties") << "hourlyRate" << false << "1.2." << "";
        QTest::newRow("rate: letter empties") << "hourlyRate" << false << "40a" << "";
        QTest::newRow("rate: seventh decimal empties") << "hourlyRate" << false << "40.1234567" << "";
        QTest::newRow("rate: six decimals kept") << "hourlyRate" << false << "40.123456" << "40.123456";
        QTest::newRow("hours: letter empties") << "baseHours" << false << "3x" << "";
        QTest::newRow("hours: kept") << "baseHours" << false << "37.5" << "37.5";
        QTest::newRow("gross: only digits and points") << "ytdGross" << false << "$30,000.5a" << "30000.5";
        QTest::newRow("acceptance: comma and percent kept") << "otAcceptance" << false << "7,5%x" << "7,5%";
        QTest::newRow("weeks: 53 keeps 5") << "weeks" << true << "53" << "5";
        QTest::newRow("weeks: 0 refused") << "weeks" << true << "0" << "";
        QTest::newRow("weeks: 48") << "weeks" << true << "48" << "48";
        QTest::newRow("weeks: letters dropped") << "weeks" << true << "4w" << "4";
    }
    void typedFilters()
    {
        QFETCH(QString, box);
        QFETCH(bool, casual);
        QFETCH(QString, keys);
        // The box has to be on screen before it can be typed into: weeks appears for the third
        // employment type, casual, and the acceptance box once the overtime switch is on.
        if (casual)
            choose("employment", 3);
        else
            QTest::mouseClick(h->window.get(), Qt::LeftButton, {},
                              item("overtimeSwitch")->mapToScene(QPointF(20, 20)).toPoint());
        typeInto(box.toLatin1().constData(), keys);
        // QTEST compares with the "expected" column of the current row, so that column needs no
        // QFETCH.
        QTEST(text(item(box.toLatin1().constData())), "expected");
    }

    // A paste arrives as one edit with the finished text, not character by character, so the
    // filters have to judge a whole string. "1.2.3" empties the rate, and "$1,234.50" becomes
    // "1234.50" in the gross box.
    void pastedFilters_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rate: 1.2.3 empties") << "hourlyRate" << "1.2.3" << "";
        QTest::newRow("rate: 40a empties") << "hourlyRate" << "40a" << "";
        QTest::newRow("gross: grouped amount loses its commas") << "ytdGross" << "$1,234.50" << "1234.50";
    }
    void pastedFilters()
    {
        QFETCH(QString, box);
        QFETCH(QString, pasted);
        QGuiApplication::clipboard()->setText(pasted);
        // Empties the box and leaves the focus in it, so the paste below lands there and replaces
        // nothing.
        typeInto(box.toLatin1().constData(), QString());
        QTest::keySequence(h->window.get(), QKeySequence::Paste);
        QTEST(text(item(box.toLatin1().constData())), "expected");
    }

    // The amount is grouped when the focus leaves, not while typing. Adding "1" at the end of
    // "30,000.00" then gives "30000.001": the comma goes, the two decimals stay, and the state
    // reads the same number from the field.
    void grossRegroupedOnLeaving()
    {
        typeInto("ytdGross", QStringLiteral("30000"));
        QCOMPARE(text(item("ytdGross")), QStringLiteral("30000"));
        leaveBox();
        QCOMPARE(text(item("ytdGross")), QStringLiteral("30,000.00"));
        focus("ytdGross");
        QTest::keyClick(h->window.get(), Qt::Key_End);
        typeKeys(QStringLiteral("1"));
        QCOMPARE(text(item("ytdGross")), QStringLiteral("30000.001"));
        QCOMPARE(st->_parseMoney(st->ytdGrossField()), 30000.001);
    }

    // While typing, the text stays as entered and the state has no date, yet the box is no longer
    // marked invalid. Leaving it reads the date and rewrites the text with slashes.
    void payDateReadOnLeaving()
    {
        choose("employment", 1);
        choose("frequency", 1);
        typeInto("payDate", QStringLiteral("1.7.2024"));
        QCOMPARE(text(item("payDate")), QStringLiteral("1.7.2024"));
        QVERIFY(!st->payDate());
        QVERIFY(!item("payDate")->property("invalid").toBool());
        leaveBox();
        QCOMPARE(text(item("payDate")), QStringLiteral("01/07/2024"));
        // Before the current financial year's start: read, but no pays.
        QCOMPARE(text(item("noOfPaysValue")), QStringLiteral("0"));
        // The eighth digit applies the start date at once, so no leaveBox() is needed. From 1
        // January to 1 July 2024 there are 182 days, enough for weekly pay dates to appear in the
        // grid.
        typeInto("fyStart", QStringLiteral("01012024"));
        QVERIFY(item("payDatesGrid")->property("count").toInt() > 0);
    }

    // Text and date may disagree: "soon" stays in the box while the state holds on to 11 October.
    // The first, readable entry is what makes it valid to dereference the optional date at the
    // end.
    void unreadablePayDateKeepsThePrevious()
    {
        typeInto("payDate", QStringLiteral("11/10/2024"));
        leaveBox();
        typeInto("payDate", QStringLiteral("soon"));
        leaveBox();
        QCOMPARE(text(item("payDate")), QStringLiteral("soon"));
        QCOMPARE(YtdCalculatorPageState::toQDate(*st->payDate()), QDate(2024, 10, 11));
    }

    // Eight digits are read as day, month and year and shown with dashes. A day past the month's
    // end rolls over: 31 February 2024 is two days after the 29th, so 2 March. Seven digits change
    // nothing, and the start stays at the opening 1 July 2025.
    void startDateAppliedAtTheEighthDigit_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QDate>("start");
        QTest::newRow("eight digits") << "01072024" << "01-07-2024" << QDate(2024, 7, 1);
        QTest::newRow("rolled over") << "31022024" << "02-03-2024" << QDate(2024, 3, 2);
        QTest::newRow("seven digits") << "0107202" << "0107202" << QDate(2025, 7, 1);
    }
    void startDateAppliedAtTheEighthDigit()
    {
        QFETCH(QString, keys);
        typeInto("fyStart", keys);
        QTEST(text(item("fyStart")), "expected");
        QTEST(YtdCalculatorPageState::toQDate(*st->fyStartDate()), "start");
    }

    // Weekly steps back from 11 October reach 5 July, which makes 15 pays. 30000 / 15 = 2000 a
    // week, or 104000 a year, against a base of 40 x 38 x 52 = 79040. The final value is the base
    // plus 80 percent of the 24960 between them: 99008.
    void fullExample()
    {
        fillExample();
        QCOMPARE(text(item("noOfPaysValue")), QStringLiteral("15"));
        QCOMPARE(text(item("periodPay")), QStringLiteral("$1,520.00"));
        QVERIFY(item("confirmBanner")->isVisible());
        QVERIFY(!item("ytdSection")->isVisible());
        QCOMPARE(text(item("confirmText")),
                 QStringLiteral("Please Confirm Reason: Pay Raise?/ OT?/ Bonus?/ Allowance?"));
        QCOMPARE(text(item("finalValue")), QStringLiteral("$99,008.00"));
        QVERIFY(!item("periodPayNote")->isVisible());
        QCOMPARE(item("otRow")->property("label").toString(), QStringLiteral("Annualised Pay (Using 80% Overtime)"));
        QCOMPARE(item("payDatesGrid")->property("count").toInt(), 15);
        // The list runs from the newest pay to the oldest. One more step back would be 28 June,
        // before the year's start.
        QCOMPARE(st->payDatesText().first(), QStringLiteral("11-10-2024"));
        QCOMPARE(st->payDatesText().last(), QStringLiteral("05-07-2024"));

        // The switch shows the acceptance box and the additional pay.
        QVERIFY(!item("totalOt")->isVisible());
        click(item("overtimeSwitch"));
        QVERIFY(item("totalOt")->isVisible());
        QCOMPARE(text(item("totalOtValue")), QStringLiteral("$24,960.00"));
        // The label repeats the typed text as it is, but "7,5" is not taken as a number and the
        // calculation goes on with 80, so the final value stays the same.
        typeInto("otAcceptance", QStringLiteral("7,5"));
        QCOMPARE(item("otRow")->property("label").toString(), QStringLiteral("Annualised Pay (Using 7,5% Overtime)"));
        QCOMPARE(text(item("finalValue")), QStringLiteral("$99,008.00"));

        typeInto("otAcceptance", QStringLiteral("80"));
        leaveBox();
        snapshot("example");
    }

    // Clearing brings back the opening state except for rate and hours. Period pay goes empty
    // although both its factors are still there, and the start date is again that of the pinned
    // day, with slashes.
    void clearKeepsRateAndHours()
    {
        fillExample();
        click(item("clearButton"));
        QCOMPARE(text(item("hourlyRate")), QStringLiteral("40"));
        QCOMPARE(text(item("baseHours")), QStringLiteral("38"));
        QCOMPARE(text(item("periodPay")), QString());
        QCOMPARE(text(item("payDate")), QString());
        QCOMPARE(text(item("ytdGross")), QString());
        QCOMPARE(text(item("otAcceptance")), QStringLiteral("80"));
        QCOMPARE(text(item("fyStart")), QStringLiteral("01/07/2025"));
        QCOMPARE(text(item("noOfPaysValue")), QStringLiteral("0"));
        QCOMPARE(item("payDatesGrid")->property("count").toInt(), 0);
        QVERIFY(item("employment")->property("empty").toBool());
        QVERIFY(!st->overtimeEnabled());
    }

    // Choosing casual turns the overtime switch off as well as hiding it, and replaces the final
    // card with the weeks box. The yearly figure is then average pay times weeks, 2000 x 48 =
    // 96000, and the label counts 0 weeks until some are typed.
    void casualHidesOvertime()
    {
        fillExample();
        click(item("overtimeSwitch"));
        QVERIFY(st->overtimeEnabled());
        choose("employment", 3);
        QVERIFY(!st->overtimeEnabled());
        QVERIFY(!item("overtimeSwitch")->isVisible());
        QVERIFY(!item("finalCard")->isVisible());
        QVERIFY(item("weeks")->isVisible());
        QVERIFY(!item("confirmBanner")->isVisible());
        QCOMPARE(item("annualisedCell")->property("label").toString(), QStringLiteral("Annualised Pay (0 Weeks)"));
        typeInto("weeks", QStringLiteral("48"));
        QCOMPARE(item("annualisedCell")->property("label").toString(), QStringLiteral("Annualised Pay (48 Weeks)"));
        QCOMPARE(item("annualisedCell")->property("value").toString(), QStringLiteral("$96,000.00"));
        snapshot("casual");
    }

    // The sign of monthsForward gives the direction and its size the number of page keys. Picked
    // pay dates are written with slashes, picked start dates with dashes, as when typed.
    void calendarPicks_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("picker");
        QTest::addColumn<int>("monthsForward");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("expected");
        // Both open on 15 October 2025 (today) when nothing is set.
        QTest::newRow("pay date, today") << "payDateCalendar" << "payDatePicker" << 0 << "payDate" << "20251015" << "15/10/2025";
        QTest::newRow("pay date, next month") << "payDateCalendar" << "payDatePicker" << 1 << "payDate" << "20251103" << "03/11/2025";
        QTest::newRow("start date, today") << "fyCalendar" << "fyPicker" << 0 << "fyStart" << "20251001" << "01-10-2025";
        QTest::newRow("start date, two months back") << "fyCalendar" << "fyPicker" << -2 << "fyStart" << "20250831" << "31-08-2025";
    }
    void calendarPicks()
    {
        QFETCH(QString, button);
        QFETCH(QString, picker);
        QFETCH(int, monthsForward);
        QFETCH(QString, box);
        QFETCH(QString, day);
        click(item(button.toLatin1().constData()));
        // A popup is a QObject but not an item, so it is searched among the object children; its
        // day cells are then found through the visual tree of its content item.
        QObject *popup = h->root->findChild<QObject *>(picker);
        QVERIFY(popup);
        // A popup reports itself opened only after its opening transition has ended. Keys and
        // clicks before that could miss it.
        QTRY_VERIFY(popup->property("opened").toBool());
        for (int k = 0; k < std::abs(monthsForward); ++k)
            QTest::keyClick(h->window.get(), monthsForward > 0 ? Qt::Key_PageDown : Qt::Key_PageUp);
        auto *content = popup->property("contentItem").value<QQuickItem *>();
        QQuickItem *cell = findVisual(content, QStringLiteral("day-") + day);
        QVERIFY(cell);
        // Paging changes what the cells show, so the click waits until the wanted day can really
        // be seen.
        QTRY_VERIFY(cell->isVisible() && cell->opacity() > 0);
        click(cell);
        snapshot(QTest::currentDataTag());
        click(findVisual(content, QStringLiteral("pickerOk")));
        QTRY_VERIFY(!popup->property("visible").toBool());
        QTEST(text(item(box.toLatin1().constData())), "expected");
    }

    // Goes through the 31 days of October and collects the cells with a ring. Comparing the full
    // list proves both that today has one and that the picked 3 October has none.
    void calendarRingsTheStatesToday()
    {
        // The ring marks the day the state calls today (15 October 2025, pinned),
        // not the machine's; the picked pay date is another day of that month.
        typeInto("payDate", QStringLiteral("03/10/2025"));
        leaveBox();
        click(item("payDateCalendar"));
        QObject *popup = h->root->findChild<QObject *>(QStringLiteral("payDatePicker"));
        QTRY_VERIFY(popup->property("opened").toBool());
        auto *content = popup->property("contentItem").value<QQuickItem *>();
        QStringList ringed;
        for (int day = 1; day <= 31; ++day) {
            const QString key = QStringLiteral("day-202510%1").arg(day, 2, 10, QLatin1Char('0'));
            QQuickItem *cell = findVisual(content, key);
            QVERIFY2(cell, qPrintable(key));
            QTRY_VERIFY(cell->isVisible() && cell->opacity() > 0);
            // The ring is the border of the cell's first child. That border is a grouped property,
            // so it is fetched as an object first and then asked for its width.
            const auto *circle = cell->childItems().value(0);
            QVERIFY(circle);
            if (circle->property("border").value<QObject *>()->property("width").toReal() > 0)
                ringed << key;
        }
        QCOMPARE(ringed, QStringList{QStringLiteral("day-20251015")});
        QTest::keyClick(h->window.get(), Qt::Key_Escape);
    }

    // The edges of the financial year. From 1 July 2026 to 30 June 2027 there are 364 days, 52
    // whole weeks, and with the first day itself that makes 53 pays. On 1 July there is just the
    // one.
    void opensOnTheClocksYear_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("fyStart");
        QTest::addColumn<int>("weeklyPays"); // with today as the payslip's date
        QTest::newRow("30 June") << QDate(2027, 6, 30) << "01/07/2026" << 53;
        QTest::newRow("1 July") << QDate(2026, 7, 1) << "01/07/2026" << 1;
        QTest::newRow("31 December") << QDate(2026, 12, 31) << "01/07/2026" << 27;
        QTest::newRow("29 February 2028") << QDate(2028, 2, 29) << "01/07/2027" << 35;
    }
    void opensOnTheClocksYear()
    {
        QFETCH(QDate, today);
        // The page from init() already used the pinned October day. It is dropped, the day is set
        // and a new page is built, in that order, and st is fetched again because the old state is
        // gone.
        h.reset();
        YtdCalculatorPageState::setTodayProvider([today] { return today; });
        h = std::make_unique<QmlHarness>(kPage);
        st = h->root->property("state_").value<YtdCalculatorPageState *>();
        QTEST(text(item("fyStart")), "fyStart");
        choose("employment", 1);
        choose("frequency", 1);
        typeInto("payDate", today.toString(QStringLiteral("dd/MM/yyyy")));
        leaveBox();
        QTEST(item("payDatesGrid")->property("count").toInt(), "weeklyPays");
        click(item("payDateCalendar"));
        QObject *popup = h->root->findChild<QObject *>(QStringLiteral("payDatePicker"));
        QTRY_VERIFY(popup->property("opened").toBool());
        // Year, month and day packed into one number, such as 20270630 for 30 June 2027.
        QCOMPARE(popup->property("todayKey").toInt(), today.year() * 10000 + today.month() * 100 + today.day());
        QTest::keyClick(h->window.get(), Qt::Key_Escape);
    }

    // The page counts overshoot on purpose. From October 2025 it is 111 months to January 2035, 69
    // back to January 2020 and 309 back to January 2000, so the remaining key presses must leave
    // the month where it is.
    void calendarStaysInItsRange_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("picker");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("shown"); // year-month (1-12) where paging stops
        QTest::newRow("start date, forward to January 2035") << "fyCalendar" << "fyPicker" << 200 << "2035-1";
        QTest::newRow("start date, back to January 2020") << "fyCalendar" << "fyPicker" << -200 << "2020-1";
        QTest::newRow("pay date, back to January 2000") << "payDateCalendar" << "payDatePicker" << -400 << "2000-1";
    }
    void calendarStaysInItsRange()
    {
        QFETCH(QString, button);
        QFETCH(QString, picker);
        QFETCH(int, pages);
        click(item(button.toLatin1().constData()));
        QObject *popup = h->root->findChild<QObject *>(picker);
        QTRY_VERIFY(popup->property("opened").toBool());
        for (int k = 0; k < std::abs(pages); ++k)
            QTest::keyClick(h->window.get(), pages > 0 ? Qt::Key_PageDown : Qt::Key_PageUp);
        // shownMonth counts from 0, so 1 is added to match the table's months.
        const QString shown = QStringLiteral("%1-%2")
                                  .arg(popup->property("shownYear").toInt())
                                  .arg(popup->property("shownMonth").toInt() + 1);
        QTEST(shown, "shown");
        QTest::keyClick(h->window.get(), Qt::Key_Escape);
    }

    // "1/7/25" is read as the year 25, not 2025. The picker starts at its first date, 1 January
    // 2000, and accepting with Return writes that date over the old one.
    void calendarOpensInsideItsRange()
    {
        // A two-digit year lies before the picker's first date: it opens there.
        typeInto("payDate", QStringLiteral("1/7/25"));
        leaveBox();
        QCOMPARE(text(item("payDate")), QStringLiteral("01/07/25"));
        click(item("payDateCalendar"));
        QObject *popup = h->root->findChild<QObject *>(QStringLiteral("payDatePicker"));
        QTRY_VERIFY(popup->property("opened").toBool());
        QCOMPARE(popup->property("shownYear").toInt(), 2000);
        QCOMPARE(popup->property("shownMonth").toInt(), 0);
        QTest::keyClick(h->window.get(), Qt::Key_Return);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(text(item("payDate")), QStringLiteral("01/01/2000"));
    }

    // Escape closes the picker without a choice: the box stays empty and the state still has no
    // pay date.
    void calendarCancelChangesNothing()
    {
        click(item("payDateCalendar"));
        QObject *popup = h->root->findChild<QObject *>(QStringLiteral("payDatePicker"));
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::keyClick(h->window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(text(item("payDate")), QString());
        QVERIFY(!st->payDate());
    }
};

// The style is set before the application and the first page exist, because Qt Quick Controls
// settle on a style when they are first loaded. The test object is declared after the application
// and is therefore destroyed before it.
int main(int argc, char **argv)
{
    ombrix::test::useMaterialStyle();
    QGuiApplication app(argc, argv);
    TestYtdPage t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ytd_page.moc"
