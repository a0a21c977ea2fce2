// The calculator's key handling: sequences of keys and the state they leave.
#include "calculator/calculator_page_state.h"

#include <QSignalSpy>
#include <QtTest>

using ombrix::calculator::CalcResultMode;
using ombrix::calculator::CalculatorPageState;

namespace {

// Runs a key script on the state. Keys are separated by spaces: "=" submit, "<" backspace,
// "AC" clear current, "tap" a tap on the input line, "h0".."h2" a tap on a history row,
// anything else one on-screen key.
void play(CalculatorPageState &state, const QString &script)
{
    // Empty pieces are dropped, so a script may be empty or end in a space. A piece that matches
    // no special name goes to _onPress whole: "1000000" is one call with seven characters, while
    // "1 2 3" is three calls.
    for (const QString &k : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (k == "=")
            state._submit();
        else if (k == "<")
            state._backspace();
        else if (k == "AC")
            state.clearCurrent();
        else if (k == "tap")
            state.tapInputArea();
        else if (k.size() == 2 && k.startsWith('h') && k.at(1).isDigit())
            state.recallHistory(k.at(1).digitValue());
        else
            state._onPress(k);
    }
}

// Joins the rows in the order history() gives them, oldest first, so one string comparison checks
// their number, order and text. Two rows read as "2×3 = 6 | 4-5 = -1".
QString historyText(const CalculatorPageState &state)
{
    QStringList rows;
    for (const auto &e : state.history())
        rows << e.expRaw + " = " + e.resRaw;
    return rows.join(" | ");
}

} // namespace

// Qt Test calls the private slots in the order declared here and runs a test once for each row of
// the slot with the same name plus _data. The class has no fields, and tests that need a state
// build their own, so nothing carries over from one row or test to the next.
class TestCalculatorState : public QObject {
    Q_OBJECT

private slots:
    void initialState();
    void keySequences_data();
    void keySequences();
    void beyondDoubleRangeContinues();
    void exponentRowsReadAsNumbers();
    void copyText_data();
    void copyText();
    void failureKeepsAnswerAndHistory();
    void historyKeepsThree();
    void clearCurrentKeepsHistoryAndMode();
    void keyboard_data();
    void keyboard();
    void keyboardIgnored_data();
    void keyboardIgnored();
    void escapeAsksToClose();
    void operatorChars_data();
    void operatorChars();
};

// Pins the values a new state starts from. The stored result is an exact fraction whose raw text
// keeps the denominator, so zero reads "0/1", while the answer text is plain "0".
void TestCalculatorState::initialState()
{
    CalculatorPageState state;
    QCOMPARE(state.input(), QString());
    QCOMPARE(state.ansRaw(), QStringLiteral("0"));
    QVERIFY(!state.showingResult());
    QCOMPARE(state.lastExpRaw(), QString());
    QCOMPARE(QString::fromStdString(state.lastResult().toRawString()), QStringLiteral("0/1"));
    QVERIFY(state.resultMode() == CalcResultMode::decimal);
    QVERIFY(state.history().isEmpty());
    // "=" on an empty line does nothing at all.
    QSignalSpy spy(&state, &CalculatorPageState::changed);
    // The spy has to be attached before this call. A count of zero then shows that submitting an
    // empty line does not even announce a change.
    state._submit();
    QCOMPARE(spy.count(), 0);
    QVERIFY(!state.showingResult());
}

// Each row is played on a new state and gives the line, the result flag and the mode expected
// afterwards. The mode is checked during editing too, because it outlives the result it was chosen
// for.
void TestCalculatorState::keySequences_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("showingResult");
    QTest::addColumn<QString>("mode");

    QTest::newRow("third as decimal") << "1 ÷ 3 =" << "0.333333" << true << "decimal";
    // The first "=" computes and the second, pressed while a result is showing, switches the form
    // without computing again. A third one switches back, as the next row shows.
    QTest::newRow("third toggled to fraction") << "1 ÷ 3 = =" << "1/3" << true << "fraction";
    QTest::newRow("third toggled back") << "1 ÷ 3 = = =" << "0.333333" << true << "decimal";
    QTest::newRow("whole number in fraction form") << "2 × 3 = =" << "6" << true << "fraction";
    QTest::newRow("continue from decimal text") << "1 ÷ 3 = + 1 =" << "1.333333" << true << "decimal";
    // Continuing from a decimal result takes the text on the line, not the stored third: 0.333333
    // + 1 is exactly 1333333/1000000. In the next row the line holds 1/3 when "+" is pressed, so
    // the same sum gives 4/3.
    QTest::newRow("continued decimal text is exact") << "1 ÷ 3 = + 1 = =" << "1333333/1000000" << true << "fraction";
    QTest::newRow("continue from fraction text") << "1 ÷ 3 = = + 1 = =" << "4/3" << true << "fraction";
    // Pressing an operator leaves the fraction mode in place. It goes back to decimal when the
    // next calculation succeeds, which is why "new calculation resets mode" further down ends in
    // decimal.
    QTest::newRow("continue shows expression") << "1 ÷ 3 = = +" << "1/3+" << false << "fraction";
    QTest::newRow("digit after result starts anew") << "1 ÷ 3 = 5" << "5" << false << "decimal";
    QTest::newRow("point after result starts anew") << "2 + 2 = ." << "." << false << "decimal";
    QTest::newRow("parenthesis after result starts anew") << "2 + 2 = (" << "(" << false << "decimal";
    QTest::newRow("operator replaces operator") << "5 + ×" << "5×" << false << "decimal";
    // A minus after another operator is added as a sign, whereas other operators replace the one
    // before them. The same holds after a minus, giving "5--".
    QTest::newRow("minus is a sign after operator") << "5 × -" << "5×-" << false << "decimal";
    // Percent counts as an operator when the next one arrives, so "5%" followed by "+" loses its
    // percent sign.
    QTest::newRow("operator replaces percent") << "5 % +" << "5+" << false << "decimal";
    QTest::newRow("fraction key replaces operator") << "5 + /" << "5/" << false << "decimal";
    QTest::newRow("minus at start") << "- 3" << "-3" << false << "decimal";
    QTest::newRow("minus after parenthesis") << "( -" << "(-" << false << "decimal";
    QTest::newRow("operator at start") << "+" << "+" << false << "decimal";
    QTest::newRow("minus after minus") << "5 - -" << "5--" << false << "decimal";
    // Just the last character is replaced: "5×-" becomes "5×+" and the "×" before the sign stays.
    QTest::newRow("plus replaces sign minus") << "5 × - +" << "5×+" << false << "decimal";
    // Backspace on a result brings back the whole expression and deletes nothing from it, so the
    // line reads "1÷3" and not "1÷". After an error it empties the line instead.
    QTest::newRow("backspace after result") << "1 ÷ 3 = <" << "1÷3" << false << "decimal";
    QTest::newRow("backspace after toggled result") << "1 ÷ 3 = = <" << "1÷3" << false << "fraction";
    QTest::newRow("backspace edits") << "1 2 3 <" << "12" << false << "decimal";
    QTest::newRow("backspace on empty") << "< <" << "" << false << "decimal";
    QTest::newRow("error shown") << "1 ÷ 0 =" << "Error" << true << "decimal";
    QTest::newRow("backspace clears error") << "1 ÷ 0 = <" << "" << false << "decimal";
    QTest::newRow("digit replaces error") << "1 ÷ 0 = 7" << "7" << false << "decimal";
    // The word "Error" is not a value to continue from, so an operator replaces it, unlike an
    // operator after a number result, which is appended.
    QTest::newRow("operator replaces error") << "1 ÷ 0 = +" << "+" << false << "decimal";
    QTest::newRow("equals on error stays error") << "1 ÷ 0 = =" << "Error" << true << "decimal";
    QTest::newRow("mismatched parentheses") << "( 2 + 3 =" << "Error" << true << "decimal";
    // A tap turns the result into ordinary text being edited. The next digit is then appended,
    // giving 0.3333335, where without the tap it would start a new line.
    QTest::newRow("tap then digit appends") << "1 ÷ 3 = tap 5" << "0.3333335" << false << "decimal";
    QTest::newRow("tap on editing line") << "1 2 tap 3" << "123" << false << "decimal";
    QTest::newRow("tap on error keeps text") << "1 ÷ 0 = tap" << "Error" << false << "decimal";
    // The digit 5 starts a new calculation, so the history holds two rows. Row 0 is the older one,
    // and recalling it brings back its expression, not its result.
    QTest::newRow("history row brings back expression") << "1 ÷ 3 = 5 × 2 = h0" << "1÷3" << false << "decimal";
    QTest::newRow("history row then key appends") << "2 + 2 = h0 + 1" << "2+2+1" << false << "decimal";
    // Percent divides its own operand by 100 and takes no share of the left side: 50 + 0.1 = 50.1,
    // not 55.
    QTest::newRow("percent continued") << "5 0 + 1 0 % =" << "50.1" << true << "decimal";
    QTest::newRow("new calculation resets mode") << "1 ÷ 3 = = + 1 =" << "1.333333" << true << "decimal";
    QTest::newRow("clear current") << "1 2 + AC" << "" << false << "decimal";
    QTest::newRow("clear current on result") << "1 ÷ 3 = = AC" << "" << false << "fraction";
    // After AC the line is empty, so this "=" meets the rule for empty lines and neither computes
    // nor switches the mode.
    QTest::newRow("equals after clear toggles nothing") << "1 ÷ 3 = AC =" << "" << false << "decimal";
    // The factors are 10^10 and 10^11, typed digit by digit, and their product 10^21 is already
    // shown with an exponent.
    QTest::newRow("large result exponent form") << "1 0 0 0 0 0 0 0 0 0 0 × 1 0 0 0 0 0 0 0 0 0 0 0 =" << "1e+21" << true
                                                << "decimal";
    // Results in exponent form are numbers: continuing from one computes with its value.
    QTest::newRow("ten to the 24") << "1000000 × 1000000 × 1000000 × 1000000 =" << "1e+24" << true << "decimal";
    // The sum is held exactly, but its decimal form has too few digits to show the added one, so
    // the line reads the same as before. The next row switches to the fraction form, where the
    // final 1 appears.
    QTest::newRow("ten to the 24 plus one") << "1000000 × 1000000 × 1000000 × 1000000 = + 1 =" << "1e+24" << true
                                            << "decimal";
    QTest::newRow("ten to the 24 plus one as fraction")
        << "1000000 × 1000000 × 1000000 × 1000000 = + 1 = =" << "1000000000000000000000001" << true << "fraction";
    QTest::newRow("ten to the 24 minus a million") << "1000000 × 1000000 × 1000000 × 1000000 = - 1 0 0 0 0 0 0 = = "
                                                << "999999999999999999000000" << true << "fraction";
    QTest::newRow("big product") << "12345678901234567890 × 98765432109876543210 =" << "1.219326311370218e+39" << true
                                 << "decimal";
    // Doubling starts from the 16 digits on the line, not from the exact product: 1219326311370218
    // × 2 = 2438652622740436, followed by 24 zeros.
    QTest::newRow("big product doubled") << "12345678901234567890 × 98765432109876543210 = × 2 = ="
                                         << "2438652622740436000000000000000000000000" << true << "fraction";
    QTest::newRow("ninety-nines") << "99999999999999999999 × 99 =" << "9.899999999999999e+21" << true << "decimal";
    // The line holds 9.899999999999999e+21, so half of it is 4949999999999999500000. Half of the
    // exact product 9899999999999999999901 would end in different digits.
    QTest::newRow("ninety-nines halved") << "99999999999999999999 × 99 = ÷ 2 = ="
                                         << "4949999999999999500000" << true << "fraction";
    QTest::newRow("exponent result continues with a sign") << "1000000 × 1000000 × 1000000 × 1000000 = × - 1 ="
                                                           << "-1e+24" << true << "decimal";
}

void TestCalculatorState::keySequences()
{
    QFETCH(QString, keys);
    QFETCH(QString, input);
    QFETCH(bool, showingResult);
    QFETCH(QString, mode);
    CalculatorPageState state;
    play(state, keys);
    QCOMPARE(state.input(), input);
    QCOMPARE(state.showingResult(), showingResult);
    QCOMPARE(state.resultModeName(), mode);
}

// Uses values beyond the largest double, about 1.8 × 10^308, so any step that went through a
// double would lose them. The calls to play share one state, and each continues from the line the
// one before it left.
void TestCalculatorState::beyondDoubleRangeContinues()
{
    // 10^400 is shown as 1e+400; adding one goes on from that value, exactly.
    CalculatorPageState state;
    // The number contains no spaces, so all 401 digits arrive in a single _onPress call.
    play(state, "1" + QString(400, '0') + " =");
    QCOMPARE(state.input(), QStringLiteral("1e+400"));
    play(state, "+ 1 =");
    QCOMPARE(state.input(), QStringLiteral("1e+400"));
    play(state, "=");
    QCOMPARE(state.input(), "1" + QString(399, '0') + "1");
    // The leading "=" switches back to decimal, so the multiplication starts from 1e+400 and drops
    // the final 1. Without it the line would continue from 10^400 + 1 and the last check below
    // would fail.
    play(state, "= × - 1 =");
    QCOMPARE(state.input(), QStringLiteral("-1e+400"));
    play(state, "+ 1 =");
    QCOMPARE(state.input(), QStringLiteral("-1e+400"));
    play(state, "=");
    // -10^400 + 1 is -(10^400 - 1), which is a minus sign and 400 nines.
    QCOMPARE(state.input(), "-" + QString(400, '9'));
}

// Checks that an exponent text such as "1e+24" is treated as one number when it is spoken and
// drawn, also when it stands inside the expression of a later row.
void TestCalculatorState::exponentRowsReadAsNumbers()
{
    CalculatorPageState state;
    play(state, "1000000 × 1000000 × 1000000 × 1000000 =");
    QCOMPARE(state.inputSpoken(), QStringLiteral("1 times 10 to the 24"));
    play(state, "+ 1 =");
    const QVariantList rows = state.historyRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).toMap().value("spoken").toString(),
             QStringLiteral("1,000,000 × 1,000,000 × 1,000,000 × 1,000,000 = 1 times 10 to the 24"));
    QCOMPARE(rows.at(1).toMap().value("spoken").toString(),
             QStringLiteral("1 times 10 to the 24 + 1 = 1 times 10 to the 24"));
    // The result piece of a row is one number, drawn with its power of ten.
    const QVariantList pieces = rows.at(1).toMap().value("pieces").toList();
    QStringList texts;
    for (const QVariant &p : pieces)
        texts << p.toMap().value("text").toString();
    // The separators make the piece boundaries visible. Had the plus inside "1e+24" been taken for
    // an operator, there would be more pieces than these five.
    QCOMPARE(texts.join(QLatin1Char('|')), QStringLiteral("1×10²⁴|+|1|=|1×10²⁴"));
    QCOMPARE(pieces.last().toMap().value("spoken").toString(), QStringLiteral("1 times 10 to the 24"));
}

// The copied text follows the form being shown but differs from the line in one way: the exponent
// letter is a capital, "1E+24" against "1e+24".
void TestCalculatorState::copyText_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("copied");
    QTest::newRow("decimal result") << "1 ÷ 3 =" << "0.333333";
    QTest::newRow("fraction result") << "1 ÷ 3 = =" << "1/3";
    QTest::newRow("no thousands separators") << "1234567 × 2 =" << "2469134";
    QTest::newRow("negative result") << "2 - 7 ÷ 2 =" << "-1.5";
    QTest::newRow("exponent result") << "1000000 × 1000000 × 1000000 × 1000000 =" << "1E+24";
    QTest::newRow("long exponent result") << "99999999999999999999 × 99 =" << "9.899999999999999E+21";
    QTest::newRow("exponent value in fraction form") << "1000000 × 1000000 × 1000000 × 1000000 = ="
                                                     << "1000000000000000000000000";
    // A tap ends the result display, yet the untouched number can still be copied. An expression,
    // an error and an empty line all give an empty text.
    QTest::newRow("result after tap") << "1 ÷ 4 = tap" << "0.25";
    QTest::newRow("error") << "1 ÷ 0 =" << "";
    QTest::newRow("expression being typed") << "2 + 3" << "";
    QTest::newRow("empty line") << "" << "";
}

void TestCalculatorState::copyText()
{
    QFETCH(QString, keys);
    QFETCH(QString, copied);
    CalculatorPageState state;
    play(state, keys);
    QCOMPARE(state.copyText(), copied);
}

// A failed calculation changes the line but must leave the answer, last expression, last result,
// mode and history as the last success left them.
void TestCalculatorState::failureKeepsAnswerAndHistory()
{
    CalculatorPageState state;
    play(state, "1 ÷ 3 = =");
    // The answer text follows the form shown: after the second "=" it is "1/3", not "0.333333".
    const QString ans = state.ansRaw();
    QCOMPARE(ans, QStringLiteral("1/3"));
    QCOMPARE(state.lastExpRaw(), QStringLiteral("1÷3"));
    play(state, "5 ÷ 0 =");
    QCOMPARE(state.input(), QStringLiteral("Error"));
    QCOMPARE(state.ansRaw(), ans);
    QCOMPARE(state.lastExpRaw(), QStringLiteral("1÷3"));
    QCOMPARE(QString::fromStdString(state.lastResult().toRawString()), QStringLiteral("1/3"));
    // A successful calculation would have reset the mode to decimal. The failed one leaves it at
    // fraction.
    QCOMPARE(state.resultModeName(), QStringLiteral("fraction"));
    QCOMPARE(historyText(state), QStringLiteral("1÷3 = 0.333333"));
    // ⌫ after the failure clears the line; it does not bring back the failed expression.
    state._backspace();
    QCOMPARE(state.input(), QString());
}

void TestCalculatorState::historyKeepsThree()
{
    CalculatorPageState state;
    play(state, "1 ÷ 3 =");
    QCOMPARE(historyText(state), QStringLiteral("1÷3 = 0.333333"));
    // The decimal text goes into the history even when the fraction form is shown.
    play(state, "=");
    QCOMPARE(historyText(state), QStringLiteral("1÷3 = 0.333333"));
    // These are the second, third and fourth calculations. Each first digit follows a result and
    // so starts a new line, and the fourth pushes out the oldest row, 1÷3.
    play(state, "2 × 3 = 4 - 5 = 7 + 8 =");
    QCOMPARE(historyText(state), QStringLiteral("2×3 = 6 | 4-5 = -1 | 7+8 = 15"));
    play(state, "h0");
    QCOMPARE(state.input(), QStringLiteral("2×3"));
    QVERIFY(!state.showingResult());
    play(state, "h7"); // no such row: nothing happens
    QCOMPARE(state.input(), QStringLiteral("2×3"));
    const QVariantList rows = state.historyRows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(2).toMap().value("spoken").toString(), QStringLiteral("7 + 8 = 15"));
}

// AC resets the line, the answer text and the last expression. The exact last result stays at 3/4
// although the answer text is back to "0", so the two need not agree.
void TestCalculatorState::clearCurrentKeepsHistoryAndMode()
{
    CalculatorPageState state;
    play(state, "3 ÷ 4 = =");
    QCOMPARE(state.ansRaw(), QStringLiteral("3/4"));
    state.clearCurrent();
    QCOMPARE(state.input(), QString());
    QCOMPARE(state.ansRaw(), QStringLiteral("0"));
    QCOMPARE(state.lastExpRaw(), QString());
    QVERIFY(!state.showingResult());
    QCOMPARE(state.resultModeName(), QStringLiteral("fraction"));
    QCOMPARE(QString::fromStdString(state.lastResult().toRawString()), QStringLiteral("3/4"));
    QCOMPARE(historyText(state), QStringLiteral("3÷4 = 0.75"));
}

void TestCalculatorState::keyboard_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("texts"); // one character per key, "_" for none
    QTest::addColumn<QString>("input");
    // The typed star enters the line as "×", the sign the on-screen key uses. The slash is not
    // turned into "÷" but stays "/", like the fraction key.
    QTest::newRow("star maps to times") << QList<int>{Qt::Key_2, Qt::Key_Asterisk, Qt::Key_3} << "2*3" << "2×3";
    QTest::newRow("slash stays slash") << QList<int>{Qt::Key_1, Qt::Key_Slash, Qt::Key_4} << "1/4" << "1/4";
    QTest::newRow("enter submits") << QList<int>{Qt::Key_1, Qt::Key_Slash, Qt::Key_4, Qt::Key_Return}
                                   << "1/4_" << "0.25";
    // Both Enter keys act as "=": the first press gives 0.25 and the second switches it to 1/4.
    QTest::newRow("numpad enter toggles") << QList<int>{Qt::Key_1, Qt::Key_Slash, Qt::Key_4, Qt::Key_Enter, Qt::Key_Enter}
                                          << "1/4__" << "1/4";
    QTest::newRow("backspace") << QList<int>{Qt::Key_1, Qt::Key_2, Qt::Key_Backspace} << "12_" << "1";
    QTest::newRow("parentheses percent point")
        << QList<int>{Qt::Key_ParenLeft, Qt::Key_Period, Qt::Key_5, Qt::Key_ParenRight, Qt::Key_Percent}
        << "(.5)%" << "(.5)%";
    QTest::newRow("minus and plus") << QList<int>{Qt::Key_Minus, Qt::Key_7, Qt::Key_Plus} << "-7+" << "-7+";
}

// Sends key code and text together, as a key event carries them. Each call must return true,
// meaning the key was used, and texts needs at least as many characters as there are keys because
// both are read by the same index.
void TestCalculatorState::keyboard()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, texts);
    QFETCH(QString, input);
    CalculatorPageState state;
    for (int i = 0; i < keys.size(); ++i) {
        const QString text = texts.at(i) == '_' ? QString() : QString(texts.at(i));
        QVERIFY(state._handleKeyEvent(keys.at(i), text));
    }
    QCOMPARE(state.input(), input);
}

void TestCalculatorState::keyboardIgnored_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("autoRepeat");
    QTest::newRow("letter") << int(Qt::Key_A) << "a" << false;
    QTest::newRow("exponent letter") << int(Qt::Key_E) << "e" << false;
    QTest::newRow("equals sign") << int(Qt::Key_Equal) << "=" << false;
    QTest::newRow("divide sign") << int(Qt::Key_division) << "÷" << false;
    QTest::newRow("shift alone") << int(Qt::Key_Shift) << "" << false;
    // With Ctrl held, the C key delivers the control character 3 instead of a letter, and this too
    // must not reach the line.
    QTest::newRow("ctrl+c") << int(Qt::Key_C) << "\x03" << false;
    // The same digit is accepted when it is not a repeat, so this row and the next test the repeat
    // flag alone.
    QTest::newRow("repeat of a digit") << int(Qt::Key_5) << "5" << true;
    QTest::newRow("repeat of backspace") << int(Qt::Key_Backspace) << "" << true;
}

void TestCalculatorState::keyboardIgnored()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(bool, autoRepeat);
    CalculatorPageState state;
    // The 9 gives both kinds of mistake something to show: an accepted digit would make the line
    // "95", and an accepted backspace would empty it.
    state._onPress("9");
    QVERIFY(!state._handleKeyEvent(key, text, autoRepeat));
    QCOMPARE(state.input(), QStringLiteral("9"));
}

// Escape counts as handled, but the state just emits closeRequested once. Closing is left to
// whoever listens.
void TestCalculatorState::escapeAsksToClose()
{
    CalculatorPageState state;
    QSignalSpy spy(&state, &CalculatorPageState::closeRequested);
    QVERIFY(state._handleKeyEvent(Qt::Key_Escape, QString()));
    QCOMPARE(spy.count(), 1);
}

// Lists the characters that count as a trailing operator, percent included. The ASCII star does
// not, since the keyboard path turns it into "×" before it enters the line.
void TestCalculatorState::operatorChars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("endsWithOperator");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("plus") << "5+" << true;
    QTest::newRow("minus") << "5-" << true;
    QTest::newRow("times") << "5×" << true;
    QTest::newRow("divide") << "5÷" << true;
    QTest::newRow("slash") << "5/" << true;
    QTest::newRow("percent") << "5%" << true;
    QTest::newRow("star is not one") << "5*" << false;
    QTest::newRow("parenthesis") << "(" << false;
    QTest::newRow("digit") << "5" << false;
}

void TestCalculatorState::operatorChars()
{
    QFETCH(QString, text);
    QFETCH(bool, endsWithOperator);
    QCOMPARE(CalculatorPageState::_endsWithOperator(text), endsWithOperator);
}

// Generates a main function without an application object, so the tests run with no event loop.
// The moc file below is included because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_APPLESS_MAIN(TestCalculatorState)
#include "tst_calculator_state.moc"
