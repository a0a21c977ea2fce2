// How texts are cut and drawn as math: display tokens, grouped numbers, fractions.
#include "calculator/math_display.h"

#include <QtTest>

using namespace ombrix::calculator;

namespace {

// Rows hold QString while the tested functions are handed std::string. toStdString encodes as
// UTF-8, so × and ÷ go in as multi-byte sequences, and fromStdString decodes the results the same
// way.
std::string s(const QString &q) { return q.toStdString(); }

// Compact text of the pieces: [t:1,234] [f:1|3] [p:0] [e:Error]
QString describe(const std::vector<MathPiece> &pieces)
{
    QStringList out;
    for (const MathPiece &p : pieces) {
        switch (p.kind) {
        case MathPiece::Kind::Text: out << "[t:" + QString::fromStdString(p.text) + "]"; break;
        case MathPiece::Kind::Fraction:
            // A side with nothing in it is expected as a single space, so an open denominator
            // reads [f:5| ] and not [f:5|].
            out << "[f:" + QString::fromStdString(p.top) + "|" + QString::fromStdString(p.bottom) + "]";
            break;
        case MathPiece::Kind::Placeholder: out << "[p:" + QString::fromStdString(p.text) + "]"; break;
        case MathPiece::Kind::Error: out << "[e:" + QString::fromStdString(p.text) + "]"; break;
        }
    }
    // No separator is needed because the brackets already end each piece. One string comparison
    // then covers the kind, text and order of all pieces.
    return out.join(QString());
}

} // namespace

class TestMathDisplay : public QObject {
    Q_OBJECT

private slots:
    void tokenizeForDisplay_data();
    void tokenizeForDisplay();
    void integerWithCommas_data();
    void integerWithCommas();
    void numberToken_data();
    void numberToken();
    void pieces_data();
    void pieces();
    void spoken_data();
    void spoken();
    void fractionWidth_data();
    void fractionWidth();
};

void TestMathDisplay::tokenizeForDisplay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tokens");
    QTest::newRow("keyboard star shows as times") << "2*3" << "2 × 3";
    QTest::newRow("times sign") << "2×3" << "2 × 3";
    QTest::newRow("divide sign becomes slash") << "1÷3" << "1 / 3";
    // A minus joins the digits after it at the start of the text or after an operator, as both do
    // here. After a number, as in 5-3, it is an operator, and before a parenthesis it has no
    // digits to join.
    QTest::newRow("signed operands") << "-5×-2" << "-5 × -2";
    QTest::newRow("minus before parenthesis stays plain") << "2×-(3)" << "2 × - ( 3 )";
    QTest::newRow("lone minus") << "-" << "-";
    QTest::newRow("infix minus") << "5-3" << "5 - 3";
    QTest::newRow("commas and spaces removed") << "1,234 + 5" << "1234 + 5";
    QTest::newRow("answer") << "Ans÷2" << "Ans / 2";
    QTest::newRow("exponent result") << "1e+24" << "1e+24";
    // The first plus belongs to the exponent and the second is an operator, so this text gives
    // three tokens: 1e+24, + and 1.
    QTest::newRow("exponent result continued") << "1e+24+1" << "1e+24 + 1";
    QTest::newRow("long exponent result") << "1.2345678901234569e+23" << "1.2345678901234569e+23";
    QTest::newRow("negative exponent result") << "-1e+400" << "-1e+400";
    QTest::newRow("negative exponent") << "2.5e-7×3" << "2.5e-7 × 3";
}

void TestMathDisplay::tokenizeForDisplay()
{
    QFETCH(QString, text);
    QFETCH(QString, tokens);
    QStringList got;
    for (const auto &t : _tokenizeForDisplay(s(text)))
        got << QString::fromStdString(t);
    // Joining with single spaces makes the cuts visible: an exponent split at its sign would read
    // "1e + 24" and fail the row.
    QCOMPARE(got.join(' '), tokens);
}

void TestMathDisplay::integerWithCommas_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("one") << "7" << "7";
    QTest::newRow("three") << "123" << "123";
    QTest::newRow("four") << "1234" << "1,234";
    QTest::newRow("six") << "123456" << "123,456";
    QTest::newRow("seven") << "1234567" << "1,234,567";
    // Grouping goes by position from the right and not by value: the seven digits 0001234 split
    // into 0, 001 and 234.
    QTest::newRow("leading zeros kept") << "0001234" << "0,001,234";
}

void TestMathDisplay::integerWithCommas()
{
    QFETCH(QString, digits);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(_formatIntegerWithCommas(s(digits))), shown);
}

void TestMathDisplay::numberToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("grouped") << "1234567" << "1,234,567";
    QTest::newRow("no integer part") << ".5" << "0.5";
    QTest::newRow("fraction digits not grouped") << "1234.56789" << "1,234.56789";
    // A trailing point has to survive, or a number typed as far as "12." would lose its point on
    // screen.
    QTest::newRow("trailing point kept") << "12." << "12.";
    QTest::newRow("grouped trailing point") << "1234." << "1,234.";
    QTest::newRow("negative") << "-1234.5" << "-1,234.5";
    QTest::newRow("negative no integer part") << "-.5" << "-0.5";
    QTest::newRow("lone minus unchanged") << "-" << "-";
    QTest::newRow("existing commas") << "1,234" << "1,234";
    QTest::newRow("exponent") << "1e+24" << "1×10²⁴";
    QTest::newRow("exponent with fraction digits") << "1.2345678901234569e+23" << "1.2345678901234569×10²³";
    QTest::newRow("negative exponent result") << "-1e+400" << "-1×10⁴⁰⁰";
    QTest::newRow("negative exponent") << "2.5e-7" << "2.5×10⁻⁷";
    // Only the integer digits of the mantissa are grouped. The plus of the exponent disappears,
    // while a minus is kept as a superscript, as in 10⁻⁷.
    QTest::newRow("grouped mantissa") << "12345.5e+30" << "12,345.5×10³⁰";
    // This exponent contains all ten digits. Their superscripts do not form one run in Unicode (¹,
    // ² and ³ sit apart from the others), so an offset from '0' would not produce them.
    QTest::newRow("every exponent digit") << "1e+1234567890" << "1×10¹²³⁴⁵⁶⁷⁸⁹⁰";
}

void TestMathDisplay::numberToken()
{
    QFETCH(QString, token);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(_formatNumberTokenForDisplay(s(token))), shown);
}

void TestMathDisplay::pieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pieces");
    QTest::newRow("empty placeholder") << "" << "[p:0]";
    QTest::newRow("spaces placeholder") << "   " << "[p:0]";
    QTest::newRow("error") << "Error" << "[e:Error]";
    QTest::newRow("divide sign stacks") << "1÷3" << "[f:1|3]";
    QTest::newRow("fraction key stacks") << "1/3" << "[f:1|3]";
    QTest::newRow("grouped while typing") << "1234567" << "[t:1,234,567]";
    QTest::newRow("open denominator") << "5÷" << "[f:5| ]";
    QTest::newRow("open numerator") << "÷5" << "[f: |5]";
    QTest::newRow("keyboard product") << "2*3" << "[t:2][t:×][t:3]";
    QTest::newRow("signed operands") << "-5×-2" << "[t:-5][t:×][t:-2]";
    QTest::newRow("plain minus before parenthesis") << "-(3)" << "[t:-][t:(][t:3][t:)]";
    QTest::newRow("grouped fraction parts") << "1234÷56789" << "[f:1,234|56,789]";
    QTest::newRow("signed fraction") << "-1/-3" << "[f:-1|-3]";
    QTest::newRow("two fractions") << "1/2+3/4" << "[f:1|2][t:+][f:3|4]";
    // A number can belong to one fraction only. The first slash takes 8 and 4, so the second finds
    // no free number on its left and gets an empty numerator.
    QTest::newRow("chain of divisions") << "8÷4÷2" << "[f:8|4][f: |2]";
    // The token before the slash is a parenthesis and not a number, so the numerator stays empty
    // and the parentheses remain text.
    QTest::newRow("slash after parenthesis") << "(1)÷2" << "[t:(][t:1][t:)][f: |2]";
    // With no number on either side there is nothing to stack, and the slash is shown as plain
    // text.
    QTest::newRow("lone slash") << "(÷(" << "[t:(][t:/][t:(]";
    QTest::newRow("result text") << "0.333333" << "[t:0.333333]";
    QTest::newRow("percent") << "50+10%" << "[t:50][t:+][t:10][t:%]";
    QTest::newRow("exponent result text") << "1e+21" << "[t:1×10²¹]";
    QTest::newRow("exponent result continued") << "1e+24+1" << "[t:1×10²⁴][t:+][t:1]";
    QTest::newRow("product result") << "1.219326311370218e+39" << "[t:1.219326311370218×10³⁹]";
    QTest::newRow("exponent over number") << "1e+24÷3" << "[f:1×10²⁴|3]";
}

void TestMathDisplay::pieces()
{
    QFETCH(QString, text);
    QFETCH(QString, pieces);
    QCOMPARE(describe(_buildMathWidgets(s(text))), pieces);
}

void TestMathDisplay::spoken_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("grouped number") << "1234567" << "1,234,567";
    QTest::newRow("exponent") << "1e+24" << "1 times 10 to the 24";
    QTest::newRow("exponent with fraction digits") << "9.899999999999999e+21" << "9.899999999999999 times 10 to the 21";
    QTest::newRow("negative value") << "-1e+400" << "-1 times 10 to the 400";
    // The sign of the exponent is spelled out as "minus" when negative and left out when positive,
    // while a minus on the value itself stays a character.
    QTest::newRow("negative exponent") << "2.5e-7" << "2.5 times 10 to the minus 7";
    QTest::newRow("continued") << "1e+24+1" << "1 times 10 to the 24 + 1";
    QTest::newRow("fraction") << "1÷3" << "1/3";
    // A fraction is spoken with a bare slash, whereas an operator such as the plus in the row
    // "continued" has a space on both sides.
    QTest::newRow("exponent over number") << "1e+24÷3" << "1 times 10 to the 24/3";
}

void TestMathDisplay::spoken()
{
    QFETCH(QString, text);
    QFETCH(QString, spoken);
    QCOMPARE(QString::fromStdString(spokenText(s(text))), spoken);
}

void TestMathDisplay::fractionWidth_data()
{
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("bottom");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("width");
    // Expected width is the character count of the longer side times size times 0.62, plus 12.
    // Here that is 1 * 32 * 0.62 + 12 = 31.84.
    QTest::newRow("single digits") << "1" << "3" << 32.0 << 1 * 32 * 0.62 + 12;
    QTest::newRow("longer bottom") << "1" << "1234" << 20.0 << 5 * 20 * 0.62 + 12; // "1,234"
    // The top wins with six characters, its comma included: 6 * 28 * 0.62 + 12 = 116.16.
    QTest::newRow("empty bottom is one space") << "12345" << "" << 28.0 << 6 * 28 * 0.62 + 12; // "12,345"
}

void TestMathDisplay::fractionWidth()
{
    QFETCH(QString, top);
    QFETCH(QString, bottom);
    QFETCH(double, size);
    QFETCH(double, width);
    // The full qualification is needed because inside this class the plain name finds the test
    // slot, which hides the function under test.
    QCOMPARE(::ombrix::calculator::fractionWidth(_buildFractionToken(s(top), s(bottom)), size), width);
}

QTEST_APPLESS_MAIN(TestMathDisplay)
#include "tst_math_display.moc"
