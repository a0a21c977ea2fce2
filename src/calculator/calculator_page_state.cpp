#include "calculator_page_state.h"

#include "expression_parser.h"
#include "math_display.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QVariantMap>

namespace ombrix::calculator {

namespace {

// Doubles as a state marker: other methods compare _input with this text to learn that the last
// evaluation failed.
const QString kError = QStringLiteral("Error");

QString qs(const std::string &s) { return QString::fromStdString(s); }

QString kindName(MathPiece::Kind kind)
{
    switch (kind) {
    case MathPiece::Kind::Fraction: return QStringLiteral("fraction");
    case MathPiece::Kind::Placeholder: return QStringLiteral("placeholder");
    case MathPiece::Kind::Error: return QStringLiteral("error");
    case MathPiece::Kind::Text: break;
    }
    return QStringLiteral("text");
}

QVariantMap pieceForView(const MathPiece &p)
{
    QVariantMap m;
    m.insert(QStringLiteral("kind"), kindName(p.kind));
    m.insert(QStringLiteral("text"), qs(p.text));
    m.insert(QStringLiteral("top"), qs(p.top));
    m.insert(QStringLiteral("bottom"), qs(p.bottom));
    m.insert(QStringLiteral("spoken"), qs(p.spoken.empty() ? p.text : p.spoken));
    // A fraction is as wide as its longer half: 12 over 345 gives 3.
    m.insert(QStringLiteral("chars"),
             static_cast<int>(std::max(charCount(p.top), charCount(p.bottom))));
    return m;
}

// The full qualification reaches the std::string function of the same name, which this one would
// otherwise hide.
QString spokenText(const QString &text) { return qs(ombrix::calculator::spokenText(text.toStdString())); }

} // namespace

QVariantList mathPiecesForView(const QString &text)
{
    QVariantList out;
    for (const MathPiece &p : _buildMathWidgets(text.toStdString()))
        out.append(pieceForView(p));
    return out;
}

CalculatorPageState::CalculatorPageState(QObject *parent) : QObject(parent)
{
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(kNoticeMs);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice.clear();
        emit noticeChanged();
    });
}

QString CalculatorPageState::resultModeName() const
{
    return _resultMode == CalcResultMode::decimal ? QStringLiteral("decimal") : QStringLiteral("fraction");
}

QVariantList CalculatorPageState::inputPieces() const { return mathPiecesForView(_input); }

QString CalculatorPageState::inputSpoken() const { return spokenText(_input); }

QVariantList CalculatorPageState::historyRows() const
{
    QVariantList rows;
    for (const HistoryEntry &e : _history) {
        QVariantList pieces = mathPiecesForView(e.expRaw);
        // Built by hand with just a kind and a text, so the other keys of pieceForView are absent
        // from this piece.
        QVariantMap equals;
        equals.insert(QStringLiteral("kind"), QStringLiteral("equals"));
        equals.insert(QStringLiteral("text"), QStringLiteral("="));
        pieces.append(equals);
        pieces.append(mathPiecesForView(e.resRaw));

        QVariantMap row;
        row.insert(QStringLiteral("expRaw"), e.expRaw);
        row.insert(QStringLiteral("resRaw"), e.resRaw);
        row.insert(QStringLiteral("pieces"), pieces);
        row.insert(QStringLiteral("spoken"), spokenText(e.expRaw) + QStringLiteral(" = ") + spokenText(e.resRaw));
        rows.append(row);
    }
    return rows;
}

// Empty unless the line is a number or two numbers around a slash, so an unfinished "3+" yields
// nothing to copy.
QString CalculatorPageState::copyText() const
{
    if (_input == kError)
        return {};
    const std::string text = _input.toStdString();
    // A single number, or the fraction form n/d.
    const std::size_t slash = text.find('/');
    const bool number = slash == std::string::npos
        ? tokens::isSignedNumber(text)
        : tokens::isSignedNumber(std::string_view(text).substr(0, slash))
            && tokens::isSignedNumber(std::string_view(text).substr(slash + 1));
    if (!number)
        return {};
    QString out = _input;
    // Only numbers get this far, so an "e" here can only be an exponent mark.
    out.replace(QLatin1Char('e'), QLatin1Char('E'));
    return out;
}

bool CalculatorPageState::copyResult()
{
    const QString text = copyText();
    if (text.isEmpty())
        return false;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(text);
    m_notice = QStringLiteral("Copied ") + text;
    emit noticeChanged();
    m_noticeTimer.start();
    return true;
}

// The two code points are the multiplication and division signs. An asterisk is not in the set;
// _handleKeyEvent turns it into the multiplication sign first.
bool CalculatorPageState::_isOperatorChar(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-') || c == QChar(0x00D7) || c == QChar(0x00F7)
        || c == QLatin1Char('/') || c == QLatin1Char('%');
}

bool CalculatorPageState::_endsWithOperator(const QString &text)
{
    return !text.isEmpty() && _isOperatorChar(text.back());
}

// Appends a key, keeping operators from piling up: "3+" followed by × becomes "3×", while "3×"
// followed by a minus becomes "3×-". With the result 8 on display, 5 starts a new line "5" and +
// gives "8+". A key of more than one character is not taken for an operator.
void CalculatorPageState::_onPress(const QString &key)
{
    const bool isOperator = key.size() == 1 && _isOperatorChar(key.front());
    if (_showingResult) {
        // A new number starts afresh; an operator continues from the shown text.
        if (_input == kError || !isOperator)
            _input.clear();
        _showingResult = false;
    }
    QString s = _input;
    if (isOperator) {
        const bool afterOperatorOrParen = _endsWithOperator(s) || s.endsWith(QLatin1Char('('));
        if (key == QLatin1String("-") && (s.isEmpty() || afterOperatorOrParen)) {
            // A minus after an operator is the sign of the next operand.
            _input = s + key;
            emit changed();
            return;
        }
        if (_endsWithOperator(s))
            s.chop(1); // the new operator replaces the last one
    }
    _input = s + key;
    emit changed();
}

void CalculatorPageState::_backspace()
{
    if (_showingResult) {
        _showingResult = false;
        // After an error _lastExpRaw still belongs to the last successful evaluation, so the line
        // is emptied rather than restored.
        _input = _input == kError ? QString() : _lastExpRaw;
    } else if (!_input.isEmpty()) {
        _input.chop(1);
    } else {
        return;
    }
    emit changed();
}

void CalculatorPageState::_submit()
{
    // Enter on a displayed result switches its notation and evaluates nothing, so no second
    // history entry appears.
    if (_showingResult && _input != kError) {
        _toggleResultDisplay();
        return;
    }
    if (isBlank(_input.toStdString()))
        return;

    const QString e = _input;
    try {
        // The parser receives the previous answer, which is "0" after clearCurrent.
        const ExpressionParser parser(_ansRaw.toStdString());
        Rational r = parser.evaluate(e.toStdString());
        // Both strings are taken from r before it is moved into _lastResult. Evaluation and the
        // first conversion come before any member changes, so an exception from them leaves the
        // previous answer in place.
        const QString decimal = qs(r.toDecimalString());
        _ansRaw = qs(r.toRawString());
        _lastResult = std::move(r);
        _lastExpRaw = e;
        _resultMode = CalcResultMode::decimal;
        _input = decimal;
        _history.append(HistoryEntry{e, decimal});
        // New entries go to the end, so the oldest are dropped first.
        while (_history.size() > kHistoryLimit)
            _history.removeFirst();
    } catch (const std::exception &) {
        // Whatever went wrong, the line shows "Error"; the answer and history stay.
        _input = kError;
    }
    _showingResult = true;
    emit changed();
}

// Rewrites _input from _lastResult without consulting _showingResult, so it should run only while
// a result is displayed. The stored answer and the history entry keep their form.
void CalculatorPageState::_toggleResultDisplay()
{
    _resultMode = _resultMode == CalcResultMode::decimal ? CalcResultMode::fraction : CalcResultMode::decimal;
    _input = qs(_resultMode == CalcResultMode::decimal ? _lastResult.toDecimalString() : _lastResult.toBestString());
    emit changed();
}

// Resets the answer to "0" as well, but leaves the history alone.
void CalculatorPageState::clearCurrent()
{
    _input.clear();
    _showingResult = false;
    _ansRaw = QStringLiteral("0");
    _lastExpRaw.clear();
    emit changed();
}

// Turns the displayed result into editable text: with 8 shown, a following 5 now gives "85"
// instead of starting over.
void CalculatorPageState::tapInputArea()
{
    if (!_showingResult)
        return;
    _showingResult = false;
    emit changed();
}

// Brings back the expression, not its result, for editing or another Enter; the stored answer
// stays as it is.
void CalculatorPageState::recallHistory(int index)
{
    if (index < 0 || index >= _history.size())
        return;
    _input = _history.at(index).expRaw;
    _showingResult = false;
    emit changed();
}

// Returns true when the key was used. Auto-repeat is ignored, otherwise holding Enter would keep
// flipping the result between its two notations.
bool CalculatorPageState::_handleKeyEvent(int key, const QString &text, bool autoRepeat)
{
    if (autoRepeat)
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        _submit();
        return true;
    case Qt::Key_Backspace:
        _backspace();
        return true;
    case Qt::Key_Escape:
        emit closeRequested();
        return true;
    default:
        break;
    }
    // Typed characters outside this set are left unhandled. A slash is passed on unchanged and
    // does not become the division sign.
    static const QString typeable = QStringLiteral("0123456789.+-*/()%");
    if (text.size() != 1 || !typeable.contains(text.front()))
        return false;
    if (text == QLatin1String("*"))
        _onPress(QString(QChar(0x00D7)));
    else
        _onPress(text);
    return true;
}

} // namespace ombrix::calculator
