#pragma once
#include <QString>

namespace ombrix {

// Fixed-decimal text of a double, rounded from its exact binary value with
// exact ties going away from zero (0.125 -> "0.13"; 1.005, stored just below,
// -> "1.00"). No grouping. Negative values keep their minus sign, "-0.00" included.
QString toFixedAwayFromZero(double value, int decimals);

// Pattern "#,##0.00" with en_US conventions (also what en_AU gives): 1234.5 -> "1,234.50".
QString formatAmount(double value);

// Two decimals, no separators: 20 -> "20.00".
QString formatTwoDecimals(double value);

// en_AU currency: "$1,234.56", "-$1,234.56".
QString formatCurrencyAU(double value);

// Groups the integer digits of an unsigned digit string with commas: "1234567" -> "1,234,567".
QString groupThousands(const QString &digits);

} // namespace ombrix
