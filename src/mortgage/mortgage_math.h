#pragma once
// The arithmetic behind the Mortgage page: reading the boxes, the repayment
// formula and the text rules of its input filters. No Qt Quick in here.
#include <QString>
#include <optional>

namespace ombrix::mortgage {

// The whole text, blanks at either end ignored, as a decimal number (optional
// sign, digits, optional point and fraction, optional exponent). Anything
// else, empty text included, gives nullopt.
std::optional<double> parseDecimal(const QString &text);

// parseDecimal, with 0 for text that does not read.
double readNumber(const QString &text);

// A dollar box: every "," removed, then read as readNumber does.
double readDollars(const QString &text);

// The term box: read as a number, then truncated toward zero to whole years.
double readTermYears(const QString &text);

// 52 for "Weekly", 26 for "Fortnightly", 12 for anything else.
int periodsPerYear(const QString &frequency);

struct RepaymentInputs {
    double loanAmount = 0;   // P, dollars
    double ratePercent = 0;  // R, annual percent
    double termYears = 0;    // Y, whole years
    double balloon = 0;      // B, dollars still owing at the end
    bool interestOnly = false;
    int periodsPerYear = 12; // m
};

// The repayment per period, unrounded: the level payment in arrears that
// leaves the balloon owing after m*Y periods, or P*r for interest only.
// 0 when the loan, the rate or the term is not positive, or when the
// result is not a finite number.
double repayment(const RepaymentInputs &in);

// The regrouped text for a dollar box, or nullopt when the text is kept as
// typed: commas are dropped and a whole number that fits a signed 64-bit
// integer is written with a comma between groups of three digits. Text with
// a point, letters or an out-of-range number is kept as typed.
std::optional<QString> regroupThousands(const QString &text);

// The term box keeps decimal digits only, at most two of them.
constexpr int kMaxTermDigits = 2;
QString digitsOnly(const QString &text);

} // namespace ombrix::mortgage
