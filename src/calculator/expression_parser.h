#pragma once
// Text of the calculator's input line -> exact Rational result.
// Scanning, unary minus, shunting-yard to reverse Polish order, then a value stack.
#include "rational.h"

#include <string>
#include <string_view>
#include <vector>

namespace ombrix::calculator {

inline constexpr std::string_view kMismatchedParentheses = "Mismatched parentheses";
inline constexpr std::string_view kInvalidExpression = "Invalid expression";
inline constexpr std::string_view kUnsupportedOperator = "Unsupported operator";

namespace tokens {
// "^(?:\d+\.\d*|\.\d+|\d+)$"
bool isUnsignedNumber(std::string_view token);
// "^-?(?:\d+\.\d*|\.\d+|\d+)$"
bool isSignedNumber(std::string_view token);
// "Ans" in any letter case.
bool isAnswer(std::string_view token);
// The raw tokens after which a "-" is a sign: + - * / ( %
bool isUnaryContext(std::string_view previousRawToken);

// The non-overlapping matches of "Ans|(?:\d+\.\d*|\.\d+|\d+)|[+\-*/()%]" (case-insensitive),
// left to right; characters that match nothing are skipped.
std::vector<std::string> scan(std::string_view cleaned);

// Replaces every occurrence of `from` in `text` by `to`.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
} // namespace tokens

class ExpressionParser {
public:
    // ansRaw: the previous answer as "n/d" text (or "0"), which the token "Ans" stands for.
    explicit ExpressionParser(std::string ansRaw = "0");

    const std::string &ansRaw() const { return ansRaw_; }

    // Raises CalcError (one of the messages above, "Division by zero") or NumberFormatError.
    Rational evaluate(std::string_view text) const;

    std::vector<std::string> _tokenize(std::string_view text) const;
    std::vector<std::string> _toRpn(const std::vector<std::string> &tokens) const;

private:
    std::string ansRaw_;
};

} // namespace ombrix::calculator
