#pragma once
// State of the quick calculator: the input line, the short history and the last answer.
// The page is drawn from these properties; every key goes through the operations here.
#include "rational.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace ombrix::calculator {

enum class CalcResultMode { decimal, fraction };

struct HistoryEntry {
    QString expRaw; // the expression as typed
    QString resRaw; // the result as decimal text
};

class CalculatorPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString input READ input NOTIFY changed)
    Q_PROPERTY(bool showingResult READ showingResult NOTIFY changed)
    Q_PROPERTY(bool showingError READ showingError NOTIFY changed)
    Q_PROPERTY(QString resultMode READ resultModeName NOTIFY changed)
    // Pieces of the input line: maps with "kind" (text, fraction, placeholder, error),
    // "text", "top", "bottom" and "chars" (the longer part of a fraction, in characters).
    Q_PROPERTY(QVariantList inputPieces READ inputPieces NOTIFY changed)
    // The input line as a screen reader should read it.
    Q_PROPERTY(QString inputSpoken READ inputSpoken NOTIFY changed)
    // One map per entry, oldest first: "expRaw", "resRaw", "pieces" (expression, "=",
    // result) and "spoken".
    Q_PROPERTY(QVariantList historyRows READ historyRows NOTIFY changed)
    // Whether the line shows a number that "Copy" can put on the clipboard.
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY changed)
    // The transient "Copied …" notice after a copy; empty while none is shown.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    static constexpr int kHistoryLimit = 3;
    // As long as the mortgage page's notice.
    static constexpr int kNoticeMs = 900;

    explicit CalculatorPageState(QObject *parent = nullptr);

    QString input() const { return _input; }
    bool showingResult() const { return _showingResult; }
    bool showingError() const { return _input == QLatin1String("Error"); }
    CalcResultMode resultMode() const { return _resultMode; }
    QString resultModeName() const;
    const QList<HistoryEntry> &history() const { return _history; }
    QString ansRaw() const { return _ansRaw; }
    QString lastExpRaw() const { return _lastExpRaw; }
    const Rational &lastResult() const { return _lastResult; }

    QVariantList inputPieces() const;
    QString inputSpoken() const;
    QVariantList historyRows() const;
    // The shown number as plain text for other programs: no separators, an exponent as
    // "E" ("1E+24"); empty when the line shows no single number (an expression, "Error").
    QString copyText() const;
    bool canCopy() const { return !copyText().isEmpty(); }
    QString notice() const { return m_notice; }

    static bool _isOperatorChar(QChar c);
    static bool _endsWithOperator(const QString &text);

    // One key of the screen: a digit, ".", "(", ")", or an operator "+", "-", "×", "÷", "/", "%".
    Q_INVOKABLE void _onPress(const QString &key);
    Q_INVOKABLE void _backspace();
    Q_INVOKABLE void _submit();
    Q_INVOKABLE void _toggleResultDisplay();
    // "AC (Clear Current)": clears the line and the answer; history and result form stay.
    Q_INVOKABLE void clearCurrent();
    // A tap on the input line: the next key adds to the shown result instead of replacing it.
    Q_INVOKABLE void tapInputArea();
    // A tap on a history row brings its expression back for editing.
    Q_INVOKABLE void recallHistory(int index);
    // Ctrl+C and "Copy": puts copyText() on the clipboard and shows "Copied " and the text
    // for a moment; false when there is nothing to copy.
    Q_INVOKABLE bool copyResult();
    // Keyboard mapping. Answers whether the key was handled; Escape asks to close.
    Q_INVOKABLE bool _handleKeyEvent(int key, const QString &text, bool autoRepeat = false);

signals:
    void changed();
    void noticeChanged();
    void closeRequested();

private:
    QString _input;
    QList<HistoryEntry> _history;
    QString _ansRaw = QStringLiteral("0");
    bool _showingResult = false;
    QString _lastExpRaw;
    Rational _lastResult;
    CalcResultMode _resultMode = CalcResultMode::decimal;
    QString m_notice;
    QTimer m_noticeTimer;
};

// Pieces of a text as the view takes them (see inputPieces).
QVariantList mathPiecesForView(const QString &text);

} // namespace ombrix::calculator
