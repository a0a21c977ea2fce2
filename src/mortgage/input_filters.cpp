/*
 * Rewrites text box input in place, moving the caret to suit, before judging it.
 */
#include "input_filters.h"

#include "mortgage_math.h"

namespace ombrix::mortgage {

QValidator::State ThousandsFormatter::validate(QString &input, int &pos) const
{
    if (auto grouped = regroupThousands(input)) {
        input = *grouped;
        pos = int(input.size());
    }
    return Acceptable;
}

QValidator::State LoanTermFilter::validate(QString &input, int &pos) const
{
    const QString digits = digitsOnly(input);
    if (digits.size() != input.size()) {
        // Keep the caret after the same digits it followed.
        pos = int(digitsOnly(input.left(pos)).size());
        // The caret has to be worked out before this overwrite: "3a0" with the caret at 3 becomes
        // "30" with it at 2.
        input = digits;
    }
    if (input.size() > kMaxTermDigits)
        return Invalid;
    return Acceptable;
}

} // namespace ombrix::mortgage
