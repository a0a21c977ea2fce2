#include "expression_parser.h"

#include <cstddef>
#include <utility>

namespace ombrix::calculator {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int precedence(std::string_view t)
{
    if (t == "+" || t == "-")
        return 1;
    if (t == "*" || t == "/")
        return 2;
    return 0;
}

[[noreturn]] void fail(std::string_view message) { throw CalcError(std::string(message)); }

// Length of the exponent part ("e+24", "E-7", "e5") at text[i], or 0 when there is none.
// Results show large values that way, so a number token carries it.
std::size_t exponentMatchAt(std::string_view text, std::size_t i)
{
    if (i >= text.size() || (text[i] != 'e' && text[i] != 'E'))
        return 0;
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-'))
        ++j;
    const std::size_t digits = j;
    while (j < text.size() && isDigit(text[j]))
        ++j;
    return j > digits ? j - i : 0;
}

// Length of the number match at text[i], or 0. Tries digits-point-digits, then
// point-digits, then digits, as the scanning pattern does; then an exponent part.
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
        return j - i + exponentMatchAt(text, j);
    }
    if (text[i] == '.' && i + 1 < text.size() && isDigit(text[i + 1])) {
        j = i + 1;
        while (j < text.size() && isDigit(text[j]))
            ++j;
        return j - i + exponentMatchAt(text, j);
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

namespace {

// One raw token of the cleaned text, found without copying: a number (its text), "Ans", or
// one of the operator and parenthesis characters.
struct RawToken {
    enum class Kind { End, Number, Answer, Char } kind = Kind::End;
    std::string_view text;
    char c = 0;
};

// signs: read "×" and "÷" as "*" and "/" here (text that needed no cleaning copy).
RawToken nextRawToken(std::string_view text, std::size_t &i, bool signs)
{
    while (i < text.size()) {
        if (signs && text[i] == '\xC3' && i + 1 < text.size() && (text[i + 1] == '\x97' || text[i + 1] == '\xB7')) {
            const char c = text[i + 1] == '\x97' ? '*' : '/';
            i += 2;
            return {RawToken::Kind::Char, {}, c};
        }
        if (i + 3 <= text.size() && tokens::isAnswer(text.substr(i, 3))) {
            i += 3;
            return {RawToken::Kind::Answer, {}, 0};
        }
        if (const std::size_t n = numberMatchAt(text, i); n > 0) {
            RawToken t{RawToken::Kind::Number, text.substr(i, n), 0};
            i += n;
            return t;
        }
        const char c = text[i++];
        switch (c) {
        case '+': case '-': case '*': case '/': case '(': case ')': case '%':
            return {RawToken::Kind::Char, {}, c};
        default:
            break; // matched by nothing: skipped
        }
    }
    return {};
}

bool isUnaryContextChar(char previous)
{
    return previous == '+' || previous == '-' || previous == '*' || previous == '/' || previous == '('
        || previous == '%';
}

int precedenceOf(char op) { return (op == '+' || op == '-') ? 1 : (op == '*' || op == '/') ? 2 : 0; }

// The value stack of one evaluation. Its slots are kept when popped, so later numbers are
// read into storage that exists already.
class ValueStack {
public:
    mpq_class &pushSlot()
    {
        if (m_top == m_slots.size())
            m_slots.emplace_back();
        return m_slots[m_top++];
    }
    std::size_t size() const { return m_top; }
    mpq_class &back() { return m_slots[m_top - 1]; }

    void apply(char op)
    {
        if (m_top < 2)
            fail(kInvalidExpression);
        mpq_class &a = m_slots[m_top - 2];
        const mpq_class &b = m_slots[m_top - 1];
        switch (op) {
        case '+': mpq_add(a.get_mpq_t(), a.get_mpq_t(), b.get_mpq_t()); break;
        case '-': mpq_sub(a.get_mpq_t(), a.get_mpq_t(), b.get_mpq_t()); break;
        case '*': mpq_mul(a.get_mpq_t(), a.get_mpq_t(), b.get_mpq_t()); break;
        case '/':
            if (sgn(b) == 0)
                throw CalcError(std::string(kDivisionByZero));
            mpq_div(a.get_mpq_t(), a.get_mpq_t(), b.get_mpq_t());
            break;
        default: fail(kUnsupportedOperator);
        }
        --m_top;
    }

private:
    std::vector<mpq_class> m_slots;
    std::size_t m_top = 0;
};

} // namespace

// One pass from text to value: the shunting-yard order is kept, but each operator is applied
// the moment it would reach the reverse Polish output, and each number is read once, straight
// into a stack slot. This gives exactly the results and failures of _toRpn + a value stack.
Rational ExpressionParser::evaluate(std::string_view text) const
{
    // One look over the text first: unbalanced parentheses fail before anything is computed,
    // as in _toRpn (commas, spaces and the two signs never change the parentheses).
    std::ptrdiff_t depth = 0;
    bool needsCopy = false;
    for (const char c : text) {
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth < 0)
                fail(kMismatchedParentheses);
        } else if (c == ',' || c == ' ') {
            needsCopy = true;
        }
    }
    if (depth != 0)
        fail(kMismatchedParentheses);

    // Cleaned as _tokenize does: "," removed, then "×"/"÷" replaced, then spaces removed.
    // Only text with commas or spaces needs a cleaned copy; otherwise the scan reads the
    // text itself and takes the two signs as it meets them.
    std::string cleaned;
    std::string_view s = text;
    if (needsCopy) {
        cleaned.assign(text);
        std::erase(cleaned, ',');
        std::size_t w = 0;
        for (std::size_t r = 0; r < cleaned.size(); ++r) {
            const char c = cleaned[r];
            if (c == '\xC3' && r + 1 < cleaned.size() && (cleaned[r + 1] == '\x97' || cleaned[r + 1] == '\xB7')) {
                cleaned[w++] = cleaned[r + 1] == '\x97' ? '*' : '/';
                ++r;
            } else if (c != ' ') {
                cleaned[w++] = c;
            }
        }
        cleaned.resize(w);
        s = cleaned;
    }
    const bool signs = !needsCopy;

    ValueStack values;
    std::vector<char> ops;
    mpq_class answer;
    bool answerRead = false;
    static const mpq_class hundred(100);

    const auto pushNumber = [&](std::string_view number, bool negative) {
        mpq_class &slot = values.pushSlot();
        Rational::readNumberToken(number, slot);
        if (negative)
            mpq_neg(slot.get_mpq_t(), slot.get_mpq_t());
    };
    const auto pushAnswer = [&] {
        if (!answerRead) {
            const Rational a = Rational::fromRawString(ansRaw_);
            answer = mpq_class(a.numerator(), a.denominator());
            answerRead = true;
        }
        values.pushSlot() = answer;
    };
    const auto infix = [&](char op) {
        const int p = precedenceOf(op);
        while (!ops.empty() && ops.back() != '(' && precedenceOf(ops.back()) >= p) {
            values.apply(ops.back());
            ops.pop_back();
        }
        ops.push_back(op);
    };

    char previous = 0; // the previous raw token: an operator character, or 'n' for a value
    std::size_t i = 0;
    for (RawToken t = nextRawToken(s, i, signs); t.kind != RawToken::Kind::End; t = nextRawToken(s, i, signs)) {
        if (t.kind == RawToken::Kind::Number) {
            pushNumber(t.text, false);
            previous = 'n';
            continue;
        }
        if (t.kind == RawToken::Kind::Answer) {
            pushAnswer();
            previous = 'n';
            continue;
        }
        const char c = t.c;
        if (c == '-' && (previous == 0 || isUnaryContextChar(previous))) {
            // A sign: joined with a following number, else a subtraction from zero.
            std::size_t j = i;
            const RawToken next = nextRawToken(s, j, signs);
            if (next.kind == RawToken::Kind::Number) {
                pushNumber(next.text, true);
                i = j;
                previous = 'n';
            } else {
                values.pushSlot() = 0;
                infix('-');
                previous = '-';
            }
            continue;
        }
        previous = c;
        switch (c) {
        case '%':
            if (values.size() == 0)
                fail(kInvalidExpression);
            mpq_div(values.back().get_mpq_t(), values.back().get_mpq_t(), hundred.get_mpq_t());
            break;
        case '(':
            ops.push_back('(');
            break;
        case ')':
            while (ops.back() != '(') { // balanced: checked above
                values.apply(ops.back());
                ops.pop_back();
            }
            ops.pop_back();
            break;
        default:
            infix(c);
            break;
        }
    }
    while (!ops.empty()) {
        values.apply(ops.back());
        ops.pop_back();
    }
    if (values.size() != 1)
        fail(kInvalidExpression);
    return Rational::fromNormal(std::move(values.back()));
}

} // namespace ombrix::calculator
