// Exact fractions: parsing, normal form, arithmetic and the three text forms.
#include "calculator/rational.h"

#include <QtTest>

#include <string>

using ombrix::calculator::CalcError;
using ombrix::calculator::NumberFormatError;
using ombrix::calculator::Rational;

namespace {

// UTF-8 output means that a character outside ASCII reaches the parser as several bytes; the digit
// U+0661 in the malformed rows becomes two.
std::string s(const QString &q) { return q.toStdString(); }

// Without a base argument GMP reads a leading 0 as octal and 0x as hexadecimal, so digits passed
// here must not carry leading zeros; a lone "0" is fine. Text that is no integer makes the
// constructor throw std::invalid_argument.
mpz_class big(const char *digits) { return mpz_class(digits); }

// Powers of ten are built as text because the larger ones fit no built-in type: pow10(22) is a 1
// and 22 zeros, 23 digits in all. A negative n would turn into a huge length in the cast, so n
// must be zero or more.
std::string pow10(int n) { return "1" + std::string(static_cast<std::size_t>(n), '0'); }

// "n/d" of the stored parts, without any reduction.
QString parts(const Rational &r)
{
    // Reading the stored parts directly, and not through toRawString, keeps a missing reduction
    // visible: that method reduces first and would show 6/-8 as -3/4.
    return QString::fromStdString(r.numerator().get_str() + "/" + r.denominator().get_str());
}

} // namespace

// Numbers travel through the tables as text, since many exceed 64-bit integers and some exceed the
// range of double. A slot turns its text into a Rational, through a parser or the plain
// constructor, and compares either the stored parts or a text form. The choice matters: parsers
// reduce, while the plain constructor keeps the parts as given.
class TestRational : public QObject {
    Q_OBJECT

private slots:
    void fromDecimal_data();
    void fromDecimal();
    void fromDecimal_malformed_data();
    void fromDecimal_malformed();
    void fromRawString_data();
    void fromRawString();
    void fromRawString_failures_data();
    void fromRawString_failures();

    void plainConstructorKeepsParts();
    void normalize_data();
    void normalize();

    void arithmetic_data();
    void arithmetic();
    void operandsUnchanged();
    void divisionByZero_data();
    void divisionByZero();
    void zeroDenominatorTextForms();

    void bestAndRaw_data();
    void bestAndRaw();
    void decimal_data();
    void decimal();
    void rawRoundTrip_data();
    void rawRoundTrip();

    void nearestDouble_data();
    void nearestDouble();
};

void TestRational::fromDecimal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parts");
    QTest::newRow("whole") << "12" << "12/1";
    QTest::newRow("negative whole") << "-7" << "-7/1";
    // Fraction digits go over a power of ten and are then reduced: 0.50 is 50/100, which becomes
    // 1/2.
    QTest::newRow("trailing zero") << "0.50" << "1/2";
    QTest::newRow("no integer part") << ".5" << "1/2";
    QTest::newRow("minus no integer part") << "-.25" << "-1/4";
    QTest::newRow("trailing point") << "5." << "5/1";
    QTest::newRow("leading zeros") << "007.10" << "71/10";
    QTest::newRow("negative") << "-12.5" << "-25/2";
    QTest::newRow("negative with zeros") << "-12.50" << "-25/2";
    // The sign is lost here because an integer numerator has no negative zero; toDecimalString
    // therefore gives "0" for this text.
    QTest::newRow("minus zero") << "-0.0" << "0/1";
    QTest::newRow("zero point") << "0." << "0/1";
    QTest::newRow("one tenth") << "0.1" << "1/10";
    // 22 fraction digits: the denominator 10^22 is beyond 64-bit integers.
    QTest::newRow("22 fraction digits") << "0.0000000000000000000001" << ("1/" + QString::fromStdString(pow10(22)));
    QTest::newRow("22 digits reducing") << "0.5000000000000000000000" << "1/2";
    // As a fraction this is (10^22 + 25) / 10^22. Dividing both parts by 25 gives (4 * 10^20 + 1)
    // / (4 * 10^20).
    QTest::newRow("22 digits mixed") << "1.0000000000000000000025"
                                     << ("400000000000000000001/" + QString::fromStdString("4" + std::string(20, '0')));
    // Text after a second point is dropped and not rejected: 1.2.3 is read as 1.2, which is 12/10
    // or 6/5.
    QTest::newRow("further parts ignored") << "1.2.3" << "6/5";
    QTest::newRow("long whole") << "123456789012345678901234567890" << "123456789012345678901234567890/1";
}

void TestRational::fromDecimal()
{
    QFETCH(QString, text);
    QFETCH(QString, parts);
    // The leading :: is required because the fetched column is a local variable named parts, which
    // hides the helper function. Other slots with such a column do the same.
    QCOMPARE(::parts(Rational::fromDecimal(s(text))), parts);
}

// A single bad character fails the whole text; nothing is trimmed and no leading number is
// salvaged, so "12 " is an error although it starts with a valid 12.
void TestRational::fromDecimal_malformed_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("lone minus") << "-";
    QTest::newRow("exponent") << "1e5";
    QTest::newRow("exponent with point") << "1.5e3";
    QTest::newRow("letters") << "abc";
    QTest::newRow("inner space") << "1 2";
    QTest::newRow("inner space after point") << "1. 2";
    QTest::newRow("trailing space") << "12 ";
    QTest::newRow("minus in fraction") << "1.-5";
    QTest::newRow("double minus whole") << "--5";
    QTest::newRow("fraction slash") << "1/2.";
    QTest::newRow("non-ascii digit") << "\u0661";
}

void TestRational::fromDecimal_malformed()
{
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(NumberFormatError, Rational::fromDecimal(s(text)));
}

void TestRational::fromRawString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parts");
    QTest::newRow("fraction") << "3/4" << "3/4";
    QTest::newRow("reduces") << "-6/8" << "-3/4";
    QTest::newRow("whole over one") << "5/1" << "5/1";
    QTest::newRow("zero") << "0" << "0/1";
    QTest::newRow("zero over seven") << "0/7" << "0/1";
    // The sign ends up on the numerator and the denominator is positive: 3/-6 becomes -1/2, and
    // two minus signs cancel.
    QTest::newRow("negative denominator") << "3/-6" << "-1/2";
    QTest::newRow("both negative") << "-3/-6" << "1/2";
    // Text without a slash is read as a decimal. With a slash both sides must be integers, which
    // is why 1.5/2 is among the failures.
    QTest::newRow("decimal text") << "0.25" << "1/4";
    QTest::newRow("whole text") << "42" << "42/1";
    // 10^40 over 10^38 reduces to 100/1, with both parts too large for 64-bit integers on the way.
    QTest::newRow("huge parts") << (QString::fromStdString(pow10(40)) + "/" + QString::fromStdString(pow10(38)))
                                << "100/1";
}

void TestRational::fromRawString()
{
    QFETCH(QString, text);
    QFETCH(QString, parts);
    QCOMPARE(::parts(Rational::fromRawString(s(text))), parts);
}

void TestRational::fromRawString_failures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("divisionByZero"); // else a format error
    QTest::newRow("one over zero") << "1/0" << true;
    QTest::newRow("zero over zero") << "0/0" << true;
    QTest::newRow("missing denominator") << "5/" << false;
    QTest::newRow("missing numerator") << "/5" << false;
    QTest::newRow("decimal numerator") << "1.5/2" << false;
    QTest::newRow("letters") << "a/b" << false;
    // Both faults are present, and the format error has to win, so the two sides are parsed before
    // the denominator is tested for zero.
    QTest::newRow("bad numerator beats zero denominator") << "x/0" << false;
}

void TestRational::fromRawString_failures()
{
    QFETCH(QString, text);
    QFETCH(bool, divisionByZero);
    try {
        Rational::fromRawString(s(text));
        // Reached only when the call returns normally, which is wrong for every row of this table.
        QFAIL("no failure raised");
    } catch (const NumberFormatError &) {
        // The format error has its own handler ahead of the one for CalcError, so the two failures
        // cannot be mistaken for each other; the flag tells which one the row expects.
        QVERIFY(!divisionByZero);
    } catch (const CalcError &e) {
        QVERIFY(divisionByZero);
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Division by zero"));
    }
}

void TestRational::plainConstructorKeepsParts()
{
    // Construction neither reduces nor moves the sign. Code that reads the parts of such a value
    // must call normalize first if it relies on lowest terms or a positive denominator.
    const Rational r(6, -8);
    QCOMPARE(parts(r), QStringLiteral("6/-8"));
    QCOMPARE(parts(r.normalize()), QStringLiteral("-3/4"));
    QCOMPARE(parts(r), QStringLiteral("6/-8")); // normalize returns a new value
    QCOMPARE(parts(Rational()), QStringLiteral("0/1"));
}

void TestRational::normalize_data()
{
    QTest::addColumn<QString>("numerator");
    QTest::addColumn<QString>("denominator");
    QTest::addColumn<QString>("parts");
    QTest::newRow("reduced already") << "3" << "4" << "3/4";
    QTest::newRow("common factor") << "10" << "4" << "5/2";
    QTest::newRow("negative denominator") << "3" << "-9" << "-1/3";
    QTest::newRow("both negative") << "-4" << "-2" << "2/1";
    // Zero has one normal form, 0/1, whatever the denominator was and whatever its sign.
    QTest::newRow("zero numerator") << "0" << "-5" << "0/1";
    QTest::newRow("big common factor") << QString::fromStdString(pow10(30)) << QString::fromStdString(pow10(29))
                                       << "10/1";
}

void TestRational::normalize()
{
    QFETCH(QString, numerator);
    QFETCH(QString, denominator);
    QFETCH(QString, parts);
    const Rational r(big(s(numerator).c_str()), big(s(denominator).c_str()));
    // For 10/4 the common factor 2 is divided out and gives 5/2; for 3/-9 the factor is 3 and the
    // sign moves up, giving -1/3.
    QCOMPARE(::parts(r.normalize()), parts);
    // Arithmetic on an unreduced value gives the reduced result.
    QCOMPARE(::parts(r + Rational()), parts);
}

void TestRational::arithmetic_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("parts");
    QTest::newRow("0.1+0.2") << "0.1" << "+" << "0.2" << "3/10";
    QTest::newRow("same denominators reduce") << "1/4" << "+" << "1/4" << "1/2";
    QTest::newRow("subtract to zero") << "3/7" << "-" << "3/7" << "0/1";
    QTest::newRow("subtract negative result") << "1/3" << "-" << "1/2" << "-1/6";
    QTest::newRow("third times three") << "1/3" << "*" << "3" << "1/1";
    QTest::newRow("multiply signs") << "-2/3" << "*" << "-3/4" << "1/2";
    QTest::newRow("divide") << "1/2" << "/" << "1/4" << "2/1";
    QTest::newRow("divide by negative") << "1" << "/" << "-3" << "-1/3";
    // Dividing multiplies by the reciprocal: -3/4 by -3/8 is -24/-12, which has to come out as 2/1
    // with a positive denominator.
    QTest::newRow("divide negative fraction") << "-3/4" << "/" << "-3/8" << "2/1";
    // The factor is 10^20 - 1, so the square is 10^40 - 2 * 10^20 + 1. Each digit must be right,
    // which rules out any step through double.
    QTest::newRow("big product") << "99999999999999999999" << "*" << "99999999999999999999"
                                 << "9999999999999999999800000000000000000001/1";
    QTest::newRow("unreduced operand") << "2/4" << "+" << "1/4" << "3/4";
}

void TestRational::arithmetic()
{
    QFETCH(QString, a);
    QFETCH(QString, op);
    QFETCH(QString, b);
    QFETCH(QString, parts);
    // "2/4" must stay unreduced here: build it with the plain constructor.
    auto make = [](const QString &t) {
        const auto slash = t.indexOf('/');
        // Text without a slash goes through fromDecimal, so operands such as 0.1 are already
        // reduced, unlike those built below.
        if (slash < 0)
            return Rational::fromDecimal(s(t));
        return Rational(big(s(t.left(slash)).c_str()), big(s(t.mid(slash + 1)).c_str()));
    };
    const Rational x = make(a);
    const Rational y = make(b);
    Rational r;
    switch (op.at(0).toLatin1()) {
    case '+': r = x + y; break;
    case '-': r = x - y; break;
    case '*': r = x * y; break;
    // Division is the fallback, so a row with a new operator would silently be divided unless it
    // gets its own case.
    default: r = x / y; break;
    }
    QCOMPARE(::parts(r), parts);
}

void TestRational::operandsUnchanged()
{
    const Rational a = Rational::fromRawString("1/3");
    const Rational b = Rational::fromRawString("1/6");
    // 1/3 + 1/6 reduces to 1/2, so a sum that wrote its result into an operand would show up in
    // the checks below.
    const Rational sum = a + b;
    QCOMPARE(parts(sum), QStringLiteral("1/2"));
    QCOMPARE(parts(a), QStringLiteral("1/3"));
    QCOMPARE(parts(b), QStringLiteral("1/6"));
    const Rational zero;
    // The operand must also survive a failed operation: a is read again after the throw and still
    // has to be 1/3.
    QVERIFY_THROWS_EXCEPTION(CalcError, a / zero);
    QCOMPARE(parts(a), QStringLiteral("1/3"));
}

void TestRational::divisionByZero_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("one over zero value") << "divide";
    QTest::newRow("zero over zero value") << "zero-divide";
    QTest::newRow("normalize zero denominator") << "normalize";
    QTest::newRow("sum with zero denominator") << "add";
    QTest::newRow("product with zero denominator") << "multiply";
}

void TestRational::divisionByZero()
{
    QFETCH(QString, what);
    const Rational one = Rational::fromDecimal("1");
    const Rational zero = Rational::fromDecimal("0");
    // A zero denominator is accepted by the constructor and raises the error only when the value
    // is normalized, calculated with or turned into text.
    const Rational broken(1, 0);
    try {
        if (what == "divide")
            (void)(one / zero);
        else if (what == "zero-divide")
            (void)(zero / zero);
        else if (what == "normalize")
            (void)broken.normalize();
        else if (what == "add")
            (void)(broken + one);
        else
            (void)(zero * broken);
        QFAIL("no failure raised");
    } catch (const CalcError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Division by zero"));
    }
}

void TestRational::zeroDenominatorTextForms()
{
    const Rational broken(3, 0);
    // None of the three text forms may print something like "3/0"; each raises the same error type
    // as the arithmetic does.
    QVERIFY_THROWS_EXCEPTION(CalcError, broken.toBestString());
    QVERIFY_THROWS_EXCEPTION(CalcError, broken.toRawString());
    QVERIFY_THROWS_EXCEPTION(CalcError, broken.toDecimalString());
}

void TestRational::bestAndRaw_data()
{
    QTest::addColumn<QString>("value"); // raw text
    QTest::addColumn<QString>("best");
    QTest::addColumn<QString>("raw");
    QTest::newRow("whole") << "-7/1" << "-7" << "-7/1";
    QTest::newRow("fraction") << "-7/2" << "-7/2" << "-7/2";
    QTest::newRow("zero") << "0/1" << "0" << "0/1";
    // Both forms reduce before writing, so 10/-4 reads -5/2 in each. They differ for whole
    // numbers, where the best form drops "/1" and the raw form keeps it.
    QTest::newRow("unreduced") << "10/-4" << "-5/2" << "-5/2";
    QTest::newRow("three tenths") << "0.3" << "3/10" << "3/10";
    // A 9 followed by 400 sevens lies beyond the largest double, about 1.8e308, so these two forms
    // can be right only if they write the integers themselves.
    const QString digits401 = QString::fromStdString("9" + std::string(400, '7'));
    QTest::newRow("401 digits") << digits401 << digits401 << (digits401 + "/1");
}

void TestRational::bestAndRaw()
{
    QFETCH(QString, value);
    QFETCH(QString, best);
    QFETCH(QString, raw);
    const auto slash = value.indexOf('/');
    // Text with a slash uses the plain constructor so that 10/-4 arrives unreduced and the text
    // forms have to reduce it.
    const Rational r = slash < 0 ? Rational::fromDecimal(s(value))
                                 : Rational(big(s(value.left(slash)).c_str()), big(s(value.mid(slash + 1)).c_str()));
    QCOMPARE(QString::fromStdString(r.toBestString()), best);
    QCOMPARE(QString::fromStdString(r.toRawString()), raw);
}

// Below 10^21 the text has at most six decimals with trailing zeros removed. From 10^21 on it
// switches to exponent form with the digits of the nearest double, and beyond the range of double
// the digits come from the exact value, rounded to 17.
void TestRational::decimal_data()
{
    QTest::addColumn<QString>("value"); // raw text read with fromRawString
    QTest::addColumn<QString>("decimal");
    QTest::newRow("half") << "1/2" << "0.5";
    QTest::newRow("two") << "2" << "2";
    QTest::newRow("third") << "1/3" << "0.333333";
    QTest::newRow("two thirds") << "2/3" << "0.666667";
    QTest::newRow("minus five quarters") << "-5/4" << "-1.25";
    // 1/128 is exactly 0.0078125 and has an exact double, so the sixth decimal is a true tie and
    // goes from 2 to 3. The negative row mirrors it.
    QTest::newRow("tie goes away from zero") << "1/128" << "0.007813";
    QTest::newRow("negative tie") << "-1/128" << "-0.007813";
    QTest::newRow("tiny") << "1/10000000" << "0";
    // Rounding leaves nothing but zeros, yet the value is below zero and the minus stays. The text
    // -0.0 gives "0" instead, because its sign was already lost in parsing.
    QTest::newRow("tiny negative keeps sign") << "-1/10000000" << "-0";
    QTest::newRow("0.1+0.2") << "3/10" << "0.3";
    QTest::newRow("zero") << "0" << "0";
    QTest::newRow("minus zero text") << "-0.0" << "0";
    QTest::newRow("10^20") << QString::fromStdString(pow10(20)) << "100000000000000000000";
    QTest::newRow("10^21") << QString::fromStdString(pow10(21)) << "1e+21";
    QTest::newRow("10^30") << QString::fromStdString(pow10(30)) << "1e+30";
    QTest::newRow("1.5e22") << ("15" + QString::fromStdString(std::string(21, '0'))) << "1.5e+22";
    QTest::newRow("shortest digits") << "123456789012345680000000" << "1.2345678901234569e+23";
    QTest::newRow("negative exponent form") << ("-" + QString::fromStdString(pow10(25))) << "-1e+25";
    // Doubles near 10^21 are 2^17 = 131072 apart. The nearest to this number is 10^21 - 131072,
    // and below 10^21 it is written out with all its digits.
    QTest::newRow("just below 10^21") << "999999999999999900000" << "999999999999999868928";
    // Just below a six-decimal tie as a fraction, but the nearest double is the tie itself.
    QTest::newRow("tie of the double") << "0.00781249999999999999" << "0.007813";
    // 0.0000005 has no exact double; the nearest one lies just below the tie.
    QTest::newRow("tie not representable") << "0.0000005" << "0";
    QTest::newRow("one and a half millionth") << "0.0000015" << "0.000002";
    QTest::newRow("rounds up into whole") << "0.9999999" << "1";
    QTest::newRow("22 fraction digits") << "1.0000000000000000000025" << "1";
    // Parts beyond the double range: the value is finite, so its text is too.
    QTest::newRow("401 digits") << QString::fromStdString(pow10(400)) << "1e+400";
    QTest::newRow("401 digits negative") << ("-" + QString::fromStdString(pow10(400))) << "-1e+400";
    QTest::newRow("huge mixed digits") << QString::fromStdString("12345678901234567890" + std::string(381, '0'))
                                       << "1.2345678901234568e+400";
    // The value is (10^400 + 1) / 10^399, a hair above 10. Converting each part to double first
    // would give infinity over infinity, which is NaN, so the quotient must be taken from the
    // exact parts.
    QTest::newRow("huge parts about ten") << (QString::fromStdString("1" + std::string(399, '0') + "1") + "/"
                                              + QString::fromStdString(pow10(399)))
                                          << "10";
    QTest::newRow("huge denominator") << ("1/" + QString::fromStdString(pow10(400))) << "0";
    QTest::newRow("huge denominator negative") << ("-1/" + QString::fromStdString(pow10(400))) << "-0";
    QTest::newRow("huge parts one third") << (QString::fromStdString(pow10(400)) + "/"
                                              + QString::fromStdString("3" + std::string(400, '0')))
                                          << "0.333333";
    // 10^420 over 7 * 10^398 is 10^22 / 7, about 1.43e21: both parts are out of range, but the
    // quotient is an ordinary double in exponent form.
    QTest::newRow("huge parts large quotient") << (QString::fromStdString(pow10(420)) + "/"
                                                   + QString::fromStdString("7" + std::string(398, '0')))
                                               << "1.4285714285714287e+21";
    QTest::newRow("largest double") << QString::fromStdString(mpz_class(std::numeric_limits<double>::max()).get_str())
                                    << "1.7976931348623157e+308";
    QTest::newRow("beyond double range trims zeros") << ("3" + QString::fromStdString(std::string(400, '0')) + "/2")
                                                     << "1.5e+400";
    // The first 18 digits end in 75, so rounding to 17 meets a tie and goes up, from ...67 to
    // ...68. With 18 + 383 = 401 digits the exponent is 400.
    QTest::newRow("beyond double range rounds 17 digits")
        << QString::fromStdString("123456789012345675" + std::string(383, '0')) << "1.2345678901234568e+400";
    // Eighteen nines round up through all 17 digits, leaving a single 1 and raising the exponent
    // from 400 to 401.
    QTest::newRow("beyond double range carries") << QString::fromStdString("999999999999999999" + std::string(383, '0'))
                                                 << "1e+401";
}

void TestRational::decimal()
{
    QFETCH(QString, value);
    QFETCH(QString, decimal);
    QCOMPARE(QString::fromStdString(Rational::fromRawString(s(value)).toDecimalString()), decimal);
}

void TestRational::rawRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("third") << "1/3";
    QTest::newRow("negative") << "-22/7";
    QTest::newRow("whole") << "5";
    QTest::newRow("zero") << "0";
    QTest::newRow("decimal") << "-12.125";
    QTest::newRow("22 fraction digits") << "3.1415926535897932384626";
    // Numerator and denominator have 501 and 301 digits, so a round trip that passed through
    // decimals or double would lose digits here.
    QTest::newRow("huge") << QString::fromStdString("-" + pow10(500) + "/" + "7" + std::string(300, '1'));
}

void TestRational::rawRoundTrip()
{
    QFETCH(QString, value);
    const Rational r = Rational::fromRawString(s(value));
    const Rational back = Rational::fromRawString(r.toRawString());
    QCOMPARE(parts(back), parts(r));
    // Checks the equality operator as well, after the comparison of the parts has shown that both
    // values are the same fraction.
    QVERIFY(back == r);
}

void TestRational::nearestDouble_data()
{
    QTest::addColumn<QString>("numerator");
    QTest::addColumn<QString>("denominator");
    QTest::addColumn<double>("expected");
    QTest::newRow("exact") << "3" << "4" << 0.75;
    // Above 2^53 doubles are 2 apart, so 2^53 + 1 lies halfway between two of them, and the one
    // with the even significand is 2^53. For 2^53 + 3 the even neighbour is the upper one, 2^53 +
    // 4.
    QTest::newRow("2^53+1 ties to even") << "9007199254740993" << "1" << 9007199254740992.0;
    QTest::newRow("2^53+3 ties to even up") << "9007199254740995" << "1" << 9007199254740996.0;
    // The quotient is 9007199254740993.0001, past the halfway point, so the remainder of the
    // division has to count and the result goes up.
    QTest::newRow("just above tie") << "90071992547409930001" << "10000" << 9007199254740994.0;
    QTest::newRow("third") << "1" << "3" << 1.0 / 3.0;
    QTest::newRow("negative tenth") << "-1" << "10" << -0.1;
    QTest::newRow("above max rounds to inf") << QString::fromStdString(pow10(309)) << "1"
                                             << std::numeric_limits<double>::infinity();
    // 2^-1074 is the smallest positive double. The outer mpz_class evaluates the shift so that
    // get_str can be called, and the temporary string lives until the row has copied it.
    QTest::newRow("smallest subnormal") << "1" << mpz_class(mpz_class(1) << 1074).get_str().c_str()
                                        << std::numeric_limits<double>::denorm_min();
    // 2^-1075 is halfway between zero and the smallest subnormal; zero counts as even and wins the
    // tie.
    QTest::newRow("half smallest subnormal ties to zero") << "1" << mpz_class(mpz_class(1) << 1075).get_str().c_str()
                                                          << 0.0;
    QTest::newRow("below zero threshold") << "1" << QString::fromStdString(pow10(400)) << 0.0;
}

void TestRational::nearestDouble()
{
    QFETCH(QString, numerator);
    QFETCH(QString, denominator);
    QFETCH(double, expected);
    const double got = Rational::nearestDouble(big(s(numerator).c_str()), big(s(denominator).c_str()));
    QCOMPARE(got, expected);
    // QCOMPARE treats 0.0 and -0.0 as equal, so the sign bit is compared on its own.
    QCOMPARE(std::signbit(got), std::signbit(expected));
}

// No application object is created, since nothing tested here needs an event loop or a window.
QTEST_APPLESS_MAIN(TestRational)
#include "tst_rational.moc"
