#pragma once
// Input filters for the Mortgage page's boxes. A text box runs its filter on
// the text after each edit and shows what the filter returns.
#include <QValidator>
#include <QtQml/qqmlregistration.h>

namespace ombrix::mortgage {

// Dollar boxes: a whole number is regrouped with commas and the caret goes to
// the end; anything else (a point, letters, a number out of range) is kept as
// typed. Regrouping its own output gives the same text, which matters because
// a text box may ask twice per keystroke.
class ThousandsFormatter : public QValidator {
    Q_OBJECT
    QML_ELEMENT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// The term box: digits only, at most two of them. A third digit is refused,
// so the box keeps what it had.
class LoanTermFilter : public QValidator {
    Q_OBJECT
    QML_ELEMENT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

} // namespace ombrix::mortgage
