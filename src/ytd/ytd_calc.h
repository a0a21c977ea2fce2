#pragma once
// The arithmetic behind the YTD income page: reading the boxes, pay dates,
// averages, annualisation and the confirmation rule. No Qt Quick here.
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace ombrix::ytd {

using Date = std::chrono::year_month_day;

// Day, month and year as typed, rolled over like ordinary date arithmetic
// (day 31 of month 2 is early March, day 0 is the month before's last day,
// month 13 is January of the next year). None when the result leaves the
// range of years the calendar type holds.
std::optional<Date> rollDate(long long year, long long month, long long day);

// The pay date box: "1/7/2025", "01.07.2025", "01-07-2025", "01072025", ...
std::optional<Date> tryParseFlexibleDate(const QString &text);

// The start date box: exactly eight digits once every non-digit is dropped,
// read as ddMMyyyy.
std::optional<Date> parseEightDigitDate(const QString &text);

// 01/07/2025: two-digit day and month, the year with its own digits.
QString displayDate(const Date &date);
// 01-07-2025: pattern dd-MM-yyyy.
QString formatDate(const Date &date);

// 1 July of the financial year that holds `today`.
Date financialYearStart(const Date &today);

// A decimal floating-point number (optional sign, point and exponent) taking
// the whole text, blanks at either end ignored. None when unreadable.
std::optional<double> readNumber(const QString &text);
// YTD gross and period pay: "," and "$" ignored; 0 when unreadable.
double parseMoney(const QString &text);
// OT acceptance: "%" ignored; 80 when unreadable.
double parsePercent(const QString &text);
// Hourly rate and base hours: "," ignored; 0 when unreadable.
double parseDecimal(const QString &text);
// Weeks to annualise: 0 when unreadable.
double parseWeeks(const QString &text);

enum class Frequency { Weekly, Fortnightly, Monthly };
int periodsPerYear(std::optional<Frequency> frequency);

inline constexpr int kMaxPayDates = 1001;

// Pay dates from `payDate` back to `start`, latest first, each moved back to
// the Friday before when it falls on a weekend (after the start test).
std::vector<Date> payDates(const Date &payDate, const Date &start, Frequency frequency);

struct Inputs {
    int numberOfPays = 0;
    QString ytdGross;
    QString hourlyRate;
    QString baseHours;
    QString otAcceptance;
    QString weeksToAnnualize;
    std::optional<Frequency> frequency;
    bool casual = false;
};

struct Results {
    int numberOfPays = 0;
    double averagePay = 0;
    double annualisedYtd = 0;
    double periodPay = 0;
    double annualBaseSalary = 0;
    double additionalPay = 0;
    double additionalPayPositive = 0;
    double annualisedFullOt = 0;
    double finalIncome = 0;
};

Results computeResults(const Inputs &in);

// The read-only period pay text: "1,520.00", or empty when there is none.
QString periodPayText(double periodPay);

bool isAdditionalPayEmpty(double additionalPay);
bool hasPeriodPayValue(const QString &periodPayText);

inline constexpr auto kConfirmRaise = "Please Confirm Reason: Pay Raise?/ OT?/ Bonus?/ Allowance?";
inline constexpr auto kConfirmDrop = "Please Confirm Reason: New Employment?/ Run out Leave?/ New Payer?";

// The message that replaces the YTD card, or empty when none applies.
QString confirmationMessage(bool casual, bool hasPeriodPay, double additionalPay);

// Input filters for text the user edits. Each returns the text to show and
// where the caret goes.
struct Edit {
    QString text;
    int cursor = 0;
};
// Drops every character outside `allowed` (e.g. "0123456789.").
Edit keepCharacters(const QString &text, int cursor, const QString &allowed);
// Digits, at most one point, at most six decimals; anything else empties the box.
Edit decimalPattern(const QString &text, int cursor);
// Digits only, then empty or a whole number 1..52, else the previous text stays.
Edit weeksFilter(const QString &previous, const QString &text, int cursor);

} // namespace ombrix::ytd
