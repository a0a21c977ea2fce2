// The expression parser: scanning, unary minus, precedence, percent and its failures.
#include "calculator/expression_parser.h"

#include <QtTest>

using ombrix::calculator::CalcError;
using ombrix::calculator::ExpressionParser;
using ombrix::calculator::NumberFormatError;

namespace {

// Converts to UTF-8, so "×" and "÷" reach the parser as two bytes each, not as single characters.
std::string s(const QString &q) { return q.toStdString(); }

// Puts one space between tokens, so the expected texts show where each token ends: "5 - -3" is
// three tokens, the last one a signed number.
QString joined(const std::vector<std::string> &tokens)
{
    QStringList out;
    for (const auto &t : tokens)
        out << QString::fromStdString(t);
    return out.join(QLatin1Char(' '));
}

// The reverse of joined, used to feed _toRpn with hand-written tokens so that its rows do not
// depend on the scanner.
std::vector<std::string> split(const QString &spaced)
{
    std::vector<std::string> out;
    for (const QString &t : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.push_back(t.toStdString());
    return out;
}

} // namespace

// Tests the two inner steps, _tokenize and _toRpn, on their own and then the whole path through
// evaluate, so a failing row points to the step that broke.
class TestExpressionParser : public QObject {
    Q_OBJECT

private slots:
    void tokenize_data();
    void tokenize();
    void toRpn_data();
    void toRpn();
    void evaluate_data();
    void evaluate();
    void failures_data();
    void failures();
    void malformedAnswerText();
    void hugeExponentRefused();
    void longExpression();
};

void TestExpressionParser::tokenize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tokens"); // space separated
    QTest::newRow("display operators") << "2×3÷4" << "2 * 3 / 4";
    // The first minus follows a number and is an operator. The second follows an operator and
    // stands before a digit, so it becomes part of the number -3.
    QTest::newRow("double minus") << "5--3" << "5 - -3";
    // A minus at the start with no digit right after it cannot join a number, so it is written as
    // a subtraction from zero. "-Ans" below gets the same treatment.
    QTest::newRow("leading double minus") << "--3" << "0 - -3";
    QTest::newRow("leading minus number") << "-2.5+1" << "-2.5 + 1";
    QTest::newRow("minus before paren") << "2×-(3)" << "2 * 0 - ( 3 )";
    QTest::newRow("minus after paren open") << "(-3)" << "( -3 )";
    QTest::newRow("minus after percent") << "50%-10" << "50 % -10";
    QTest::newRow("minus after close paren is infix") << "(2)-3" << "( 2 ) - 3";
    QTest::newRow("minus before answer") << "-Ans" << "0 - Ans";
    QTest::newRow("answer any case") << "ans+aNs" << "ans + aNs";
    // A number takes one decimal point. The second point starts a new number, leaving two values
    // side by side, which evaluate later refuses.
    QTest::newRow("dots") << "1.2.3" << "1.2 .3";
    QTest::newRow("trailing point") << "12.+.5" << "12. + .5";
    QTest::newRow("lone point skipped") << "1+." << "1 +";
    QTest::newRow("commas removed") << "1,234+1" << "1234 + 1";
    // Spaces are removed before scanning, so digits on either side join. A tab is skipped during
    // scanning and therefore separates them, as the next row shows.
    QTest::newRow("space joins digits") << "1 2+3" << "12 + 3";
    QTest::newRow("tab does not join") << "1\t2" << "1 2";
    QTest::newRow("letters skipped") << "2a3" << "2 3";
    // The three letters are recognized even inside a longer word, and the remaining "wer" is
    // skipped like other letters.
    QTest::newRow("answer inside word") << "answer" << "ans";
    QTest::newRow("non-ascii digits skipped") << "1\u0662" << "1";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("brackets and percent") << "(1+2)%" << "( 1 + 2 ) %";
    // Results in exponent form are one number each, whatever follows them.
    QTest::newRow("exponent result continued") << "1e+24+1" << "1e+24 + 1";
    QTest::newRow("exponent with fraction digits") << "1.2345678901234569e+23×2" << "1.2345678901234569e+23 * 2";
    QTest::newRow("negative exponent result") << "-1e+400" << "-1e+400";
    // The first minus is an operator because a number precedes it, while the plus after "e"
    // belongs to the exponent.
    QTest::newRow("exponent after infix minus") << "5-1e+24" << "5 - 1e+24";
    QTest::newRow("negative exponent") << "2.5e-7÷5" << "2.5e-7 / 5";
    QTest::newRow("capital exponent") << "1E+3" << "1E+3";
    // Without digits after the sign there is no exponent: the "e" is skipped as a letter and the
    // plus becomes an operator.
    QTest::newRow("exponent without digits") << "1e+" << "1 +";
}

void TestExpressionParser::tokenize()
{
    QFETCH(QString, text);
    QFETCH(QString, tokens);
    QCOMPARE(joined(ExpressionParser()._tokenize(s(text))), tokens);
}

void TestExpressionParser::toRpn_data()
{
    QTest::addColumn<QString>("tokens");
    QTest::addColumn<QString>("rpn");
    QTest::newRow("precedence") << "2 + 3 * 4" << "2 3 4 * +";
    // Operators of equal rank are applied from the left: (10 - 4) - 3 = 3. Grouping from the right
    // would give 10 - (4 - 3) = 9.
    QTest::newRow("left associative minus") << "10 - 4 - 3" << "10 4 - 3 -";
    QTest::newRow("left associative divide") << "8 / 4 / 2" << "8 4 / 2 /";
    QTest::newRow("parentheses") << "2 * ( 3 + 4 )" << "2 3 4 + *";
    // Percent follows its operand directly in the output, so it applies to the 10 before the
    // addition is done.
    QTest::newRow("percent is postfix") << "50 + 10 %" << "50 10 % +";
    QTest::newRow("signed number and answer") << "-3 * Ans" << "-3 Ans *";
    QTest::newRow("nested") << "( ( 1 + 2 ) * ( 3 - 4 ) ) / 5" << "1 2 + 3 4 - * 5 /";
}

void TestExpressionParser::toRpn()
{
    QFETCH(QString, tokens);
    QFETCH(QString, rpn);
    QCOMPARE(joined(ExpressionParser()._toRpn(split(tokens))), rpn);
}

// Expected values are raw fractions in lowest terms with the denominator written out, so 14 reads
// "14/1". The first column is the answer text handed to the parser.
void TestExpressionParser::evaluate_data()
{
    QTest::addColumn<QString>("ans");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("raw");
    QTest::newRow("precedence") << "0" << "2+3×4" << "14/1";
    QTest::newRow("parentheses") << "0" << "2×(3+4)" << "14/1";
    QTest::newRow("minus chain") << "0" << "10-4-3" << "3/1";
    QTest::newRow("divide chain") << "0" << "8÷4÷2" << "1/1";
    // Decimals are held as exact fractions, 1/10 + 2/10 = 3/10, with none of the rounding that
    // doubles would bring.
    QTest::newRow("exact tenths") << "0" << "0.1+0.2" << "3/10";
    QTest::newRow("percent") << "0" << "50%" << "1/2";
    QTest::newRow("percent of product") << "0" << "200×5%" << "10/1";
    QTest::newRow("percent on own operand") << "0" << "50+10%" << "501/10";
    // Each percent sign divides by 100 once: 50 / 100 / 100 = 1/200.
    QTest::newRow("double percent") << "0" << "50%%" << "1/200";
    QTest::newRow("percent of parentheses") << "0" << "(20+30)%" << "1/2";
    QTest::newRow("negative times negative") << "0" << "-3×-2" << "6/1";
    QTest::newRow("minus minus") << "0" << "5--3" << "8/1";
    QTest::newRow("minus before parenthesis") << "0" << "2×-(3)" << "-3/1";
    QTest::newRow("leading minus parenthesis") << "0" << "-(2+3)" << "-5/1";
    QTest::newRow("commas") << "0" << "1,234+1" << "1235/1";
    QTest::newRow("space inside number") << "0" << "1 2+3" << "15/1";
    QTest::newRow("keyboard operators") << "0" << "6*7/2" << "21/1";
    QTest::newRow("fraction key text") << "0" << "1/3+1" << "4/3";
    QTest::newRow("third times three") << "0" << "1÷3×3" << "1/1";
    QTest::newRow("answer lower") << "3/4" << "ans+1" << "7/4";
    QTest::newRow("answer upper") << "3/4" << "ANS+1" << "7/4";
    QTest::newRow("answer decimal text") << "0.25" << "Ans×4" << "1/1";
    QTest::newRow("answer default zero") << "0" << "Ans+2" << "2/1";
    QTest::newRow("negated answer") << "3/4" << "-Ans" << "-3/4";
    QTest::newRow("trailing point") << "0" << "12.+.5" << "25/2";
    QTest::newRow("minus zero") << "0" << "-0" << "0/1";
    QTest::newRow("22 fraction digits") << "0" << "0.0000000000000000000001×10000000000000000000000" << "1/1";
    // (10^20 - 1)^2 = 10^40 - 2 × 10^20 + 1, far beyond 64-bit integers, and each digit has to be
    // right.
    QTest::newRow("big product") << "0" << "99999999999999999999×99999999999999999999"
                                 << "9999999999999999999800000000000000000001/1";
    QTest::newRow("letters around number") << "0" << "x7y" << "7/1";
    QTest::newRow("single number") << "0" << "42" << "42/1";
    // Exponent texts are read exactly: mantissa times a power of ten, no rounding on the way.
    QTest::newRow("exponent continued") << "0" << "1e+24+1" << "1000000000000000000000001/1";
    // The point moves 23 places over 16 fraction digits, which leaves seven zeros after the 17
    // digits.
    QTest::newRow("exponent 17 digits") << "0" << "1.2345678901234569e+23" << "123456789012345690000000/1";
    QTest::newRow("exponent product text") << "0" << "1.219326311370218e+39+1"
                                           << "1219326311370218000000000000000000000001/1";
    QTest::newRow("exponent 21") << "0" << "9.899999999999999e+21" << "9899999999999999000000/1";
    QTest::newRow("exponent beyond double") << "0" << "-1e+400+1"
                                            << "-" + QString(400, '9') + "/1";
    QTest::newRow("exponent times exponent") << "0" << "1e+400×1e+400" << "1" + QString(800, '0') + "/1";
    // 2.5 × 10^-7 is 25 / 10^8, which reduces to 1/4000000.
    QTest::newRow("negative exponent") << "0" << "2.5e-7" << "1/4000000";
    QTest::newRow("exponent in percent") << "0" << "1e+3%" << "10/1";
    QTest::newRow("exponent in fraction") << "0" << "1e+24/4" << "250000000000000000000000/1";
}

void TestExpressionParser::evaluate()
{
    QFETCH(QString, ans);
    QFETCH(QString, text);
    QFETCH(QString, raw);
    QCOMPARE(QString::fromStdString(ExpressionParser(s(ans)).evaluate(s(text)).toRawString()), raw);
}

// The message column holds the exact error text. An empty message means that the calculation must
// succeed.
void TestExpressionParser::failures_data()
{
    QTest::addColumn<QString>("ans");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The tokens are 50, % and -10, so two values remain with no operator to join them.
    QTest::newRow("minus after percent is a sign") << "0" << "50%-10" << "Invalid expression";
    QTest::newRow("no implied multiplication") << "0" << "2(3)" << "Invalid expression";
    QTest::newRow("two decimal points") << "0" << "1.2.3" << "Invalid expression";
    QTest::newRow("unclosed parenthesis") << "0" << "(2+3" << "Mismatched parentheses";
    QTest::newRow("unopened parenthesis") << "0" << "2+3)" << "Mismatched parentheses";
    // The parentheses are checked before anything is computed, so their error is reported ahead of
    // the division by zero.
    QTest::newRow("parenthesis before division by zero") << "0" << "1÷0)" << "Mismatched parentheses";
    QTest::newRow("dangling operator") << "0" << "2+" << "Invalid expression";
    QTest::newRow("empty parentheses") << "0" << "()" << "Invalid expression";
    QTest::newRow("empty") << "0" << "" << "Invalid expression";
    QTest::newRow("spaces only") << "0" << "   " << "Invalid expression";
    QTest::newRow("lone percent") << "0" << "%" << "Invalid expression";
    QTest::newRow("letters between numbers") << "0" << "2a3" << "Invalid expression";
    // All the letters are skipped, so the word the calculator shows after a failure parses like an
    // empty line.
    QTest::newRow("the word Error") << "0" << "Error" << "Invalid expression";
    QTest::newRow("divide by zero") << "0" << "1÷0" << "Division by zero";
    QTest::newRow("divide by zero expression") << "0" << "1÷(2-2)" << "Division by zero";
    QTest::newRow("zero over zero") << "0" << "0/0" << "Division by zero";
    QTest::newRow("answer with zero denominator") << "1/0" << "Ans+1" << "Division by zero";
    // The same answer text fails in the row above. Here it is not mentioned in the expression, so
    // its zero denominator does no harm.
    QTest::newRow("answer unused") << "1/0" << "1+1" << "";
}

void TestExpressionParser::failures()
{
    QFETCH(QString, ans);
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        const auto r = ExpressionParser(s(ans)).evaluate(s(text));
        // Reaching this line with a message expected is a failure, and the text shows what was
        // computed instead. If a row without a message throws, the comparison in the handler
        // fails, so both directions are covered.
        QVERIFY2(message.isEmpty(), qPrintable("evaluated to " + QString::fromStdString(r.toRawString())));
    } catch (const CalcError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

// An answer text that is not a number raises NumberFormatError once the expression uses it. "1e5"
// is refused here as well.
void TestExpressionParser::malformedAnswerText()
{
    QVERIFY_THROWS_EXCEPTION(NumberFormatError, ExpressionParser("abc").evaluate("Ans"));
    QVERIFY_THROWS_EXCEPTION(NumberFormatError, ExpressionParser("1e5").evaluate("ans+1"));
}

void TestExpressionParser::hugeExponentRefused()
{
    // An exponent no calculation here can reach would cost unbounded memory: refused at once.
    QVERIFY_THROWS_EXCEPTION(CalcError, ExpressionParser().evaluate("1e+999999999999"));
    // A negative exponent is just as costly: adding 1 would need a common denominator with about a
    // hundred million digits.
    QVERIFY_THROWS_EXCEPTION(CalcError, ExpressionParser().evaluate("1e-99999999+1"));
}

// Exactness shows in the sum: 10000 × 1/10000 is exactly 1, whereas repeated rounding could drift
// away from it.
void TestExpressionParser::longExpression()
{
    // Ten thousand terms: no recursion, exact result.
    std::string text = "0";
    for (int i = 0; i < 10000; ++i)
        text += "+0.0001";
    QCOMPARE(QString::fromStdString(ExpressionParser().evaluate(text).toRawString()), QStringLiteral("1/1"));
    // Five thousand open parentheses must all be held until their partners arrive, so this checks
    // depth where the first part checks length.
    std::string nested(5000, '(');
    nested += "1";
    nested += std::string(5000, ')');
    QCOMPARE(QString::fromStdString(ExpressionParser().evaluate(nested).toRawString()), QStringLiteral("1/1"));
}

// This source file has its own main function, so it is built as a program separate from the state
// tests.
QTEST_APPLESS_MAIN(TestExpressionParser)
#include "tst_expression_parser.moc"
