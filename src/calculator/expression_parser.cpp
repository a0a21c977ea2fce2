#include "expression_parser.h"

#include <utility>

namespace ombrix::calculator {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isOperatorToken(std::string_view t)
{
    return t == "+" || t == "-" || t == "*" || t == "/";
}

int precedence(std::string_view t)
{
    if (t == "+" || t == "-")
        return 1;
    if (t == "*" || t == "/")
        return 2;
    return 0;
}

[[noreturn]] void fail(std::string_view message) { throw CalcError(std::string(message)); }

// Length of the number match at text[i], or 0. Tries digits-point-digits, then
// point-digits, then digits, as the scanning pattern does.
std::size_t numberMatchAt(std::string_view text, std::size_t i)
{
    std::size_t j = i;
    while (j < text.size() && isDigit(text[j]))
        ++j;
    if (j > i) {
        if (j < text.size() && text[j] == '.') {
            ++j;
            while (j < text.size() && isDigit(text[j]))
                ++j;
        }
        return j - i;
    }
    if (text[i] == '.' && i + 1 < text.size() && isDigit(text[i + 1])) {
        j = i + 1;
        while (j < text.size() && isDigit(text[j]))
            ++j;
        return j - i;
    }
    return 0;
}

} // namespace

namespace tokens {

bool isUnsignedNumber(std::string_view token)
{
    return !token.empty() && numberMatchAt(token, 0) == token.size();
}

bool isSignedNumber(std::string_view token)
{
    if (!token.empty() && token[0] == '-')
        token.remove_prefix(1);
    return isUnsignedNumber(token);
}

bool isAnswer(std::string_view token)
{
    return token.size() == 3 && lower(token[0]) == 'a' && lower(token[1]) == 'n' && lower(token[2]) == 's';
}

bool isUnaryContext(std::string_view previous)
{
    return previous == "+" || previous == "-" || previous == "*" || previous == "/" || previous == "("
        || previous == "%";
}

std::vector<std::string> scan(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 3 <= text.size() && isAnswer(text.substr(i, 3))) {
            out.emplace_back(text.substr(i, 3));
            i += 3;
            continue;
        }
        if (const std::size_t n = numberMatchAt(text, i); n > 0) {
            out.emplace_back(text.substr(i, n));
            i += n;
            continue;
        }
        switch (text[i]) {
        case '+': case '-': case '*': case '/': case '(': case ')': case '%':
            out.emplace_back(1, text[i]);
            break;
        default:
            break; // matched by nothing: skipped
        }
        ++i;
    }
    return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos)
            break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

} // namespace tokens

ExpressionParser::ExpressionParser(std::string ansRaw) : ansRaw_(std::move(ansRaw)) {}

std::vector<std::string> ExpressionParser::_tokenize(std::string_view text) const
{
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text) {
        if (c != ',')
            cleaned.push_back(c);
    }
    cleaned = tokens::replaceAll(cleaned, "\u00D7", "*");
    cleaned = tokens::replaceAll(cleaned, "\u00F7", "/");
    std::erase(cleaned, ' ');

    const std::vector<std::string> raw = tokens::scan(cleaned);
    std::vector<std::string> out;
    out.reserve(raw.size() + 1);
    for (std::size_t j = 0; j < raw.size(); ++j) {
        const std::string &t = raw[j];
        if (t != "-" || (j > 0 && !tokens::isUnaryContext(raw[j - 1]))) {
            out.push_back(t);
            continue;
        }
        // Unary minus: joined with a following number, else a subtraction from zero.
        if (j + 1 < raw.size() && tokens::isUnsignedNumber(raw[j + 1])) {
            out.push_back("-" + raw[j + 1]);
            ++j;
        } else {
            out.emplace_back("0");
            out.emplace_back("-");
        }
    }
    return out;
}

std::vector<std::string> ExpressionParser::_toRpn(const std::vector<std::string> &tokens) const
{
    std::vector<std::string> output;
    output.reserve(tokens.size());
    std::vector<const std::string *> stack;
    for (const std::string &t : tokens) {
        if (tokens::isSignedNumber(t) || tokens::isAnswer(t) || t == "%") {
            output.push_back(t);
        } else if (t == "(") {
            stack.push_back(&t);
        } else if (t == ")") {
            while (!stack.empty() && *stack.back() != "(") {
                output.push_back(*stack.back());
                stack.pop_back();
            }
            if (stack.empty())
                fail(kMismatchedParentheses);
            stack.pop_back();
        } else {
            const int p = precedence(t);
            while (!stack.empty() && *stack.back() != "(" && precedence(*stack.back()) >= p) {
                output.push_back(*stack.back());
                stack.pop_back();
            }
            stack.push_back(&t);
        }
    }
    while (!stack.empty()) {
        if (*stack.back() == "(")
            fail(kMismatchedParentheses);
        output.push_back(*stack.back());
        stack.pop_back();
    }
    return output;
}

Rational ExpressionParser::evaluate(std::string_view text) const
{
    const std::vector<std::string> rpn = _toRpn(_tokenize(text));
    static const Rational hundred = Rational::fromDecimal("100");
    std::vector<Rational> stack;
    stack.reserve(rpn.size() / 2 + 1);
    for (const std::string &t : rpn) {
        if (tokens::isSignedNumber(t)) {
            stack.push_back(Rational::fromDecimal(t));
        } else if (tokens::isAnswer(t)) {
            stack.push_back(Rational::fromRawString(ansRaw_));
        } else if (t == "%") {
            if (stack.empty())
                fail(kInvalidExpression);
            stack.back() = stack.back() / hundred;
        } else {
            if (stack.size() < 2)
                fail(kInvalidExpression);
            if (!isOperatorToken(t))
                fail(kUnsupportedOperator);
            const Rational b = std::move(stack.back());
            stack.pop_back();
            Rational &a = stack.back();
            switch (t[0]) {
            case '+': a = a + b; break;
            case '-': a = a - b; break;
            case '*': a = a * b; break;
            default: a = a / b; break;
            }
        }
    }
    if (stack.size() != 1)
        fail(kInvalidExpression);
    return std::move(stack.back());
}

} // namespace ombrix::calculator
