// The calculator page in a real window: keys, keyboard, focus, close, the input line.
#include "calculator/calculator_page_state.h"
#include "support/clipboard_text.h"
#include "support/qml_test_util.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

using ombrix::calculator::CalculatorPageState;
using ombrix::test::QmlHarness;

namespace {

const QByteArray kPage = "import QtQuick\nimport Ombrix.Calculator\nCalculatorPage {}\n";

// Items made by a Repeater are children in the item tree only, so search that tree.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    // The starting item is tested too, and parents come before their children, so results are in
    // depth-first order.
    if (item->objectName() == name)
        out << item;
    for (QQuickItem *child : item->childItems())
        collect(child, name, out);
}

QList<QQuickItem *> findAll(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> out;
    collect(root, name, out);
    return out;
}

// Returns the first match in depth-first order, or null when nothing matches. Callers that wait
// for an item to appear rely on the null.
QQuickItem *findOne(QQuickItem *root, const QString &name)
{
    const auto all = findAll(root, name);
    return all.isEmpty() ? nullptr : all.first();
}

// Mapping to the scene takes in the position and scale of every parent, which gives the window
// coordinates that QTest::mouseClick expects.
QPoint centre(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// What a piece shows, which is also its accessible name; fractions read "top/bottom".
QString pieceName(QQuickItem *p) { return p->property("shownText").toString(); }

// Reads the line as a person would, left to right with one space between pieces, so typing 2*3
// gives "2 × 3". A fraction or an exponent number is a single piece and has no spaces inside.
QString lineText(QQuickItem *line)
{
    QStringList parts;
    auto pieces = findAll(line, QStringLiteral("mathPiece"));
    // Tree order need not match the order on screen, so the pieces are sorted by position.
    std::sort(pieces.begin(), pieces.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
    for (QQuickItem *p : pieces)
        parts << pieceName(p);
    return parts.join(QLatin1Char(' '));
}

// Types ASCII text into the window key by key.
void typeKeys(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

void saveShot(QQuickWindow *window, const QString &name)
{
    // With the variable unset the directory is empty and no picture is taken, so ordinary runs
    // write no files.
    const QString dir = qEnvironmentVariable("OMBRIX_CALC_SHOT_DIR");
    if (!dir.isEmpty())
        window->grabWindow().save(dir + "/" + name + ".png");
}

} // namespace

class TestCalculatorPage : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each test function, and around each row of a
    // data-driven one, so no input, history or result carries over.
    void init();
    void cleanup();

    void typedThirdShowsDecimalThenFraction();
    void onScreenKeys_data();
    void onScreenKeys();
    void keysKeepKeyboardFocus();
    void escapeAndCloseButton_data();
    void escapeAndCloseButton();
    void resultAndErrorStyles();
    void longLineScrollsToEnd();
    void fractionWidthFollowsCharacters();
    void historyRowBringsBackExpression();
    void clearCurrentKeepsHistory();
    void exponentResultIsOneNumber();
    void copyPutsResultOnClipboard_data();
    void copyPutsResultOnClipboard();
    void inputLineKeepsItsSizeWhenItFits();
    void resultStaysClearOfCopyButton_data();
    void resultStaysClearOfCopyButton();

private:
    // Owns the window and the page. The two raw pointers below point into that page and are valid
    // only while it lives.
    std::unique_ptr<QmlHarness> h;
    CalculatorPageState *state = nullptr;
    QQuickItem *inputLine = nullptr;

    void typeText(const QString &text) { typeKeys(h->window.get(), text); }

    void click(const QString &objectName)
    {
        auto *item = findOne(h->root, objectName);
        // A failed check returns from click alone; the calling test is marked failed but carries
        // on with its next line.
        QVERIFY2(item, qPrintable("no item " + objectName));
        QTest::mouseClick(h->window.get(), Qt::LeftButton, {}, centre(item));
    }
};

void TestCalculatorPage::init()
{
    h = std::make_unique<QmlHarness>(kPage, QSize(900, 550));
    state = h->root->findChild<CalculatorPageState *>(QStringLiteral("calculatorState"));
    QVERIFY(state);
    inputLine = findOne(h->root, QStringLiteral("inputLine"));
    QVERIFY(inputLine);
    // Key events go to the window's focus item, so a test that typed before the page had focus
    // would lose its first keys.
    QTRY_VERIFY(h->root->hasActiveFocus());
}

void TestCalculatorPage::cleanup()
{
    h.reset();
    state = nullptr;
}

void TestCalculatorPage::typedThirdShowsDecimalThenFraction()
{
    QCOMPARE(lineText(inputLine), QStringLiteral("0")); // the grey placeholder
    typeText("1/3");
    // The retrying compare gives the line time to rebuild its pieces after the keys arrive.
    QTRY_COMPARE(lineText(inputLine), QStringLiteral("1/3"));
    QTest::keyClick(h->window.get(), Qt::Key_Return);
    QTRY_COMPARE(lineText(inputLine), QStringLiteral("0.333333"));
    saveShot(h->window.get(), "decimal");
    // Enter on a shown result switches its form instead of calculating again: 0.333333 becomes
    // 1/3.
    QTest::keyClick(h->window.get(), Qt::Key_Enter);
    QTRY_COMPARE(lineText(inputLine), QStringLiteral("1/3"));
    auto *fraction = findOne(h->root, QStringLiteral("fractionPiece"));
    QVERIFY(fraction && fraction->isVisible());
    saveShot(h->window.get(), "fraction");
    auto *row = findOne(h->root, QStringLiteral("historyRow0"));
    QVERIFY(row);
    // The history row keeps the decimal form even though the line now shows the fraction.
    QCOMPARE(row->property("text").toString(), QStringLiteral("1/3 = 0.333333"));
}

void TestCalculatorPage::onScreenKeys_data()
{
    QTest::addColumn<QStringList>("keys");
    // The expected value is the state's raw input, not the drawn line, so it has no spaces between
    // pieces.
    QTest::addColumn<QString>("input");
    QTest::newRow("product") << QStringList{"7", "×", "8", "="} << "56";
    // The first "=" gives 0.25 and the second turns it into the fraction 1/4.
    QTest::newRow("fraction key") << QStringList{"1", "a/b", "4", "=", "="} << "1/4";
    QTest::newRow("percent and parentheses") << QStringList{"(", "5", "0", ")", "%", "="} << "0.5";
    QTest::newRow("backspace key") << QStringList{"1", "2", "⌫"} << "1";
    // Backspace on a result brings back the whole expression and deletes nothing from it.
    QTest::newRow("backspace after result") << QStringList{"9", "÷", "3", "=", "⌫"} << "9÷3";
    QTest::newRow("operator replaced") << QStringList{"5", "+", "×"} << "5×";
    // A minus after an operator is kept as a sign. The following plus then replaces only that
    // minus, giving 5++ and not 5+.
    QTest::newRow("sign then operator") << QStringList{"5", "+", "-", "+"} << "5++";
    QTest::newRow("decimal point") << QStringList{".", "5", "+", "1", "="} << "1.5";
    QTest::newRow("error") << QStringList{"1", "÷", "0", "="} << "Error";
}

void TestCalculatorPage::onScreenKeys()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, input);
    // On-screen keys are named after their face, so "÷" is the item key_÷.
    for (const QString &k : keys)
        click("key_" + k);
    QCOMPARE(state->input(), input);
}

void TestCalculatorPage::keysKeepKeyboardFocus()
{
    // Mixes clicks and typing on purpose: the typed 5 reaches the expression only if the clicked
    // keys left focus on the page. 4+5 gives 9, and undo then returns from the result to the
    // expression.
    click("key_4");
    click("key_+");
    QVERIFY(h->root->hasActiveFocus());
    typeText("5");
    QTest::keyClick(h->window.get(), Qt::Key_Return);
    QCOMPARE(state->input(), QStringLiteral("9"));
    click("undoButton");
    QCOMPARE(state->input(), QStringLiteral("4+5"));
    QVERIFY(h->root->hasActiveFocus());
}

void TestCalculatorPage::escapeAndCloseButton_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("escape") << true;
    QTest::newRow("close button") << false;
}

void TestCalculatorPage::escapeAndCloseButton()
{
    QFETCH(bool, escape);
    // The spy has to exist before the key or click, as it records only later signals. The text
    // form of the signal is needed because h->root's C++ type does not declare closeRequested.
    QSignalSpy spy(h->root, SIGNAL(closeRequested()));
    if (escape)
        QTest::keyClick(h->window.get(), Qt::Key_Escape);
    else
        click("closeButton");
    QCOMPARE(spy.count(), 1);
}

void TestCalculatorPage::resultAndErrorStyles()
{
    typeText("2*3");
    QCOMPARE(lineText(inputLine), QStringLiteral("2 × 3"));
    // The line is drawn at size 32 while editing and at 28 for a result, so the size tells the two
    // modes apart.
    QCOMPARE(inputLine->property("size").toReal(), 32.0);
    QTest::keyClick(h->window.get(), Qt::Key_Return);
    QCOMPARE(inputLine->property("size").toReal(), 28.0);
    QCOMPARE(inputLine->property("textColor").value<QColor>(), QColor("#14213d"));
    // A tap on the line leaves result mode: the next digit adds to the result.
    click("inputArea");
    QCOMPARE(inputLine->property("size").toReal(), 32.0);
    typeText("1");
    // The result 6 followed by 1 gives 61, not a fresh 1. Dividing that by 0 then produces the
    // error.
    QCOMPARE(state->input(), QStringLiteral("61"));
    typeText("/0");
    QTest::keyClick(h->window.get(), Qt::Key_Return);
    QCOMPARE(lineText(inputLine), QStringLiteral("Error"));
}

void TestCalculatorPage::longLineScrollsToEnd()
{
    // Six groups of eleven characters plus "42" make 68, far more than 460 pixels can hold.
    typeText(QStringLiteral("1234567890+").repeated(6) + "42");
    auto *flick = qobject_cast<QQuickItem *>(inputLine);
    QTRY_VERIFY(flick->property("contentWidth").toReal() > 460);
    QCOMPARE(flick->width(), 460.0);
    // contentX equal to the content width less the visible 460 means the view rests at its right
    // end, where typing happens.
    QTRY_COMPARE(flick->property("contentX").toReal(), flick->property("contentWidth").toReal() - 460.0);
    // The 460-pixel line is shrunk to the narrower panel, never enlarged.
    auto *box = inputLine->parentItem();
    QVERIFY(box->scale() <= 1.0);
    // Scaled width is what reaches the screen; the half pixel allows for rounding.
    QVERIFY(box->width() * box->scale() <= findOne(h->root, QStringLiteral("inputArea"))->width() + 0.5);
}

void TestCalculatorPage::fractionWidthFollowsCharacters()
{
    typeText("1/12345");
    // The bar is already there while typing, as no Enter was pressed.
    auto *bar = findOne(h->root, QStringLiteral("fractionBar"));
    QVERIFY(bar);
    // "12,345" is six characters at size 32.
    QCOMPARE(bar->width(), 6 * 32 * 0.62 + 12);
    // At size 32 the first term wins, 2.56 against 1.3; the minimum would matter only for much
    // smaller text.
    QCOMPARE(bar->height(), std::max(0.08 * 32, 1.3));
}

void TestCalculatorPage::historyRowBringsBackExpression()
{
    typeText("2+2");
    QTest::keyClick(h->window.get(), Qt::Key_Return);
    typeText("3*3");
    QTest::keyClick(h->window.get(), Qt::Key_Return);
    // Rows appear after the state changes, so this waits for the second one before either pointer
    // is taken.
    QTRY_VERIFY(findOne(h->root, QStringLiteral("historyRow1")));
    auto *older = findOne(h->root, QStringLiteral("historyRow0"));
    auto *newer = findOne(h->root, QStringLiteral("historyRow1"));
    // Oldest at the top, once the column has laid out its rows.
    QTRY_VERIFY(older->y() + older->height() <= newer->y());
    click("historyRow0");
    // The row restores the expression 2+2, not its result 4, and leaves result mode so that it can
    // be edited.
    QCOMPARE(state->input(), QStringLiteral("2+2"));
    QVERIFY(!state->showingResult());
    QVERIFY(h->root->hasActiveFocus());
}

void TestCalculatorPage::clearCurrentKeepsHistory()
{
    typeText("3/4");
    QTest::keyClick(h->window.get(), Qt::Key_Return);
    click("clearButton");
    // Clearing empties the input and sets the stored answer back to 0, while the single history
    // entry stays. The "0" on the line is the placeholder, not input.
    QCOMPARE(state->input(), QString());
    QCOMPARE(state->ansRaw(), QStringLiteral("0"));
    QCOMPARE(state->history().size(), 1);
    QCOMPARE(lineText(inputLine), QStringLiteral("0"));
}

void TestCalculatorPage::exponentResultIsOneNumber()
{
    // Four factors of a million make 10²⁴, large enough to be shown with an exponent.
    typeText("1000000*1000000*1000000*1000000");
    QTest::keyClick(h->window.get(), Qt::Key_Return);
    QTRY_COMPARE(lineText(inputLine), QStringLiteral("1×10²⁴"));
    const auto pieces = findAll(inputLine, QStringLiteral("mathPiece"));
    // The multiplication sign inside 1×10²⁴ must not split it into separate pieces as a typed
    // product would be.
    QCOMPARE(pieces.size(), 1);
    QCOMPARE(pieces.first()->property("spokenName").toString(), QStringLiteral("1 times 10 to the 24"));
    typeText("+1");
    QTest::keyClick(h->window.get(), Qt::Key_Return);
    // The sum is 10²⁴ + 1, but the short form rounds the 1 away. The next Enter shows all 25
    // digits, which proves the exact value was kept.
    QTRY_COMPARE(lineText(inputLine), QStringLiteral("1×10²⁴"));
    QTest::keyClick(h->window.get(), Qt::Key_Return);
    QTRY_COMPARE(lineText(inputLine), QStringLiteral("1,000,000,000,000,000,000,000,001"));
    auto *row = findOne(h->root, QStringLiteral("historyRow1"));
    QVERIFY(row);
    // History text uses the spoken form of exponent numbers, for the operand as well as the
    // result.
    QCOMPARE(row->property("text").toString(), QStringLiteral("1 times 10 to the 24 + 1 = 1 times 10 to the 24"));
    saveShot(h->window.get(), "exponent");
}

void TestCalculatorPage::copyPutsResultOnClipboard_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("equals"); // Enter presses after the expression
    QTest::addColumn<bool>("button"); // the Copy button instead of Ctrl+C
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("exponent result, ctrl+c") << "1000000*1000000*1000000*1000000" << 1 << false << "1E+24";
    // Copied text leaves out the grouping commas, so it reads 3703701 and not 3,703,701.
    QTest::newRow("grouped result, ctrl+c") << "1234567*3" << 1 << false << "3703701";
    // Two Enter presses leave the fraction form showing, and the copy follows the form on screen.
    QTest::newRow("fraction form, button") << "1/3" << 2 << true << "1/3";
    QTest::newRow("decimal form, button") << "-1/8" << 1 << true << "-0.125";
}

void TestCalculatorPage::copyPutsResultOnClipboard()
{
    QFETCH(QString, typed);
    QFETCH(int, equals);
    QFETCH(bool, button);
    QFETCH(QString, clipboard);
    typeText(typed);
    for (int i = 0; i < equals; ++i)
        QTest::keyClick(h->window.get(), Qt::Key_Return);
    if (button)
        click("copyButton");
    else
        QTest::keyClick(h->window.get(), Qt::Key_C, Qt::ControlModifier);
    // Clicking the copy button must not take focus away from the page.
    QVERIFY(h->root->hasActiveFocus());
    // Read back as a pasting program would; the page answers while we wait.
    QCOMPARE(ombrix::test::clipboardText(), clipboard);
    // As on the mortgage page: a "Copied …" notice, shown for a moment.
    QQuickItem *notice = findOne(h->root, QStringLiteral("copiedNotice"));
    QVERIFY(notice);
    QVERIFY(notice->isVisible());
    QCOMPARE(state->notice(), QStringLiteral("Copied ") + clipboard);
    // 3000 ms is the longest wait allowed for the notice to go, not its exact duration.
    QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), 3000);
}

// The shown result, in either form and however tall, keeps clear of the copy
// button: a gap a person can see between the two.
void TestCalculatorPage::resultStaysClearOfCopyButton_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("equals");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a third as a fraction") << "1/3" << 2 << "1/3";
    QTest::newRow("long fraction") << "12345/67891" << 2 << "12,345/67,891";
    // 1+2/7 is 9/7, so the result is shown as one improper fraction rather than a whole number and
    // a part.
    QTest::newRow("improper fraction") << "1+2/7" << 2 << "9/7";
    QTest::newRow("long decimal") << "123456789*1000" << 1 << "123,456,789,000";
}

void TestCalculatorPage::resultStaysClearOfCopyButton()
{
    QFETCH(QString, typed);
    QFETCH(int, equals);
    QFETCH(QString, shown);
    typeText(typed);
    for (int i = 0; i < equals; ++i)
        QTest::keyClick(h->window.get(), Qt::Key_Return);
    auto *copy = findOne(h->root, QStringLiteral("copyButton"));
    QVERIFY(copy);
    QTRY_VERIFY(copy->isVisible());
    // Positions are measured only after the expected text is shown; otherwise the pieces of the
    // typed expression could be measured instead.
    QTRY_COMPARE(lineText(inputLine), shown);
    QVERIFY(QTest::qWaitForWindowExposed(h->window.get()));
    QTest::qWait(100); // the line's row lays out its new pieces
    // Grows into the smallest rectangle holding every piece, in scene coordinates so that scaling
    // counts and it can be compared with the button.
    QRectF drawn;
    for (QQuickItem *piece : findAll(inputLine, QStringLiteral("mathPiece")))
        drawn |= piece->mapRectToScene(QRectF(0, 0, piece->width(), piece->height()));
    // An empty rectangle intersects nothing, so without this check the test would pass with
    // nothing drawn.
    QVERIFY(!drawn.isEmpty());
    const QRectF button = copy->mapRectToScene(QRectF(0, 0, copy->width(), copy->height()));
    constexpr qreal gap = 6;
    // The result is grown by the gap on all sides before the overlap test. If it ends at x = 395
    // and a button beside it starts at 400, the grown edge is 401 and the check fails.
    QVERIFY2(!drawn.adjusted(-gap, -gap, gap, gap).intersects(button),
             qPrintable(QStringLiteral("result %1,%2 %3x%4, copy %5,%6 %7x%8")
                            .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
                            .arg(button.x()).arg(button.y()).arg(button.width()).arg(button.height())));
    // A slash would be read as a folder and a star is not allowed in file names everywhere, so 1/3
    // becomes copy_clear_1_3.
    saveShot(h->window.get(), QStringLiteral("copy_clear_") + QString(typed).replace('/', '_').replace('*', 'x'));
}

void TestCalculatorPage::inputLineKeepsItsSizeWhenItFits()
{
    // The panel is narrower than 460 pixels; a short line still draws at its full size.
    auto *box = inputLine->parentItem();
    typeText("12");
    QTRY_VERIFY(inputLine->width() > 0);
    // Checked while editing and again for the result, since the two modes use different text
    // sizes.
    QCOMPARE(box->scale(), 1.0);
    QTest::keyClick(h->window.get(), Qt::Key_Return);
    QCOMPARE(box->scale(), 1.0);
    typeText(QStringLiteral("1234567890+").repeated(6));
    // Only a line too long for the panel may shrink, and its scaled width must then fit the input
    // area.
    QTRY_VERIFY(box->scale() < 1.0);
    QVERIFY(inputLine->width() * box->scale() <= findOne(h->root, QStringLiteral("inputArea"))->width() + 0.5);
}

int main(int argc, char **argv)
{
    // The style is set before the application and the first page exist.
    ombrix::test::useMaterialStyle();
    // Must outlive the test run, because each init opens a real window.
    QGuiApplication app(argc, argv);
    TestCalculatorPage t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_calculator_page.moc"
