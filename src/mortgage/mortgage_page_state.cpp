/*
 * Keeps the text and choices of a loan form and the repayment computed from them. Setters store
 * text and signal real changes; a changed loan amount, or the rate or balloon percentage box
 * losing focus, runs a listener here, while the other operations are called from outside.
 * _calculate reads the boxes afresh, so no parsed numbers are kept between calls.
 * _syncBalloonFields derives one balloon box from the other before calculating. Apart from the
 * loan amount's, a setter alone does not recalculate, so its caller must follow with _calculate or
 * _syncBalloonFields.
 */
#include "mortgage_page_state.h"

#include "common/number_format.h"
#include "mortgage_math.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickWindow>
#include <memory>

namespace ombrix::mortgage {

namespace {

// Writes a field and announces it only when the text really changed.
template <typename Signal>
void assign(MortgageCalculatorPageState *self, QString &field, const QString &text, Signal changed)
{
    // A listener that writes the same text back stops here, which keeps a two-way binding from
    // going round in circles.
    if (field == text)
        return;
    // Stored before the signal, because directly connected listeners such as onLoanAmountChanged
    // read the field during the emit.
    field = text;
    emit(self->*changed)();
}

} // namespace

MortgageCalculatorPageState::MortgageCalculatorPageState(QObject *parent)
    : QObject(parent)
    , m_balloonPercentFocus(new FocusHandle(this))
    , m_balloonAmountFocus(new FocusHandle(this))
    , m_interestRateFocus(new FocusHandle(this))
{
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(kNoticeMs);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice.clear();
        emit noticeChanged();
    });

    // Listeners, in this order: the two focus handles, then the loan amount.
    connect(m_interestRateFocus, &FocusHandle::hasFocusChanged, this,
            &MortgageCalculatorPageState::onInterestRateFocusChanged);
    connect(m_balloonPercentFocus, &FocusHandle::hasFocusChanged, this,
            &MortgageCalculatorPageState::onBalloonPercentFocusChanged);
    // The object listens to its own signal, so the loan amount recalculates whoever sets it.
    connect(this, &MortgageCalculatorPageState::loanAmountFieldChanged, this,
            &MortgageCalculatorPageState::onLoanAmountChanged);
}

QString MortgageCalculatorPageState::repaymentHeading() const
{
    return m_frequency + QStringLiteral(" Repayment");
}

QString MortgageCalculatorPageState::repaymentDisplay() const
{
    return QStringLiteral("$ ") + formatAmount(m_repayment);
}

QStringList MortgageCalculatorPageState::repaymentTypes() const
{
    // _calculate compares with "P&I" and treats any other text as interest only, so a changed
    // label must change there too.
    return {QStringLiteral("P&I"), QStringLiteral("IO")};
}

QStringList MortgageCalculatorPageState::frequencies() const
{
    // These labels are also keys: periodsPerYear matches the first two by text, and a renamed one
    // would silently count as 12 periods.
    return {QStringLiteral("Weekly"), QStringLiteral("Fortnightly"), QStringLiteral("Monthly")};
}

void MortgageCalculatorPageState::setLoanAmountField(const QString &text)
{
    assign(this, m_loanAmountField, text, &MortgageCalculatorPageState::loanAmountFieldChanged);
}

void MortgageCalculatorPageState::setLoanTermField(const QString &text)
{
    assign(this, m_loanTermField, text, &MortgageCalculatorPageState::loanTermFieldChanged);
}

void MortgageCalculatorPageState::setInterestRateField(const QString &text)
{
    assign(this, m_interestRateField, text, &MortgageCalculatorPageState::interestRateFieldChanged);
}

void MortgageCalculatorPageState::setBalloonPercentField(const QString &text)
{
    assign(this, m_balloonPercentField, text, &MortgageCalculatorPageState::balloonPercentFieldChanged);
}

void MortgageCalculatorPageState::setBalloonAmountField(const QString &text)
{
    assign(this, m_balloonAmountField, text, &MortgageCalculatorPageState::balloonAmountFieldChanged);
}

void MortgageCalculatorPageState::_calculate()
{
    // Unreadable or empty boxes read as 0. For the loan, rate or term that makes the repayment 0,
    // so a half-filled form does not keep an old figure.
    RepaymentInputs in;
    in.loanAmount = readDollars(m_loanAmountField);
    in.ratePercent = readNumber(m_interestRateField);
    in.termYears = readTermYears(m_loanTermField);
    // The dollar box alone decides the balloon; the percentage only feeds it.
    in.balloon = m_balloonEnabled ? readDollars(m_balloonAmountField) : 0.0;
    in.interestOnly = m_repaymentType != QLatin1String("P&I");
    in.periodsPerYear = periodsPerYear(m_frequency);
    // The namespace is spelled out because the member getter repayment() would otherwise hide the
    // free function.
    m_repayment = mortgage::repayment(in);
    emit repaymentChanged();
}

void MortgageCalculatorPageState::_syncBalloonFields(const QString &source)
{
    const double loan = readDollars(m_loanAmountField);
    // The amount branch divides by the loan, so a zero, empty or unreadable loan leaves both
    // balloon boxes alone.
    if (!(loan > 0))
        return;
    if (source == QLatin1String("percent")) {
        // Never rewrite the box the user is typing in.
        if (m_balloonAmountFocus->hasFocus())
            return;
        const double pct = readNumber(m_balloonPercentField);
        // With a loan of 1,000,000 and 20 percent, 200000 is formatted into the dollar box.
        setBalloonAmountField(formatAmount(loan * (pct / 100.0)));
    } else if (source == QLatin1String("amount")) {
        if (m_balloonPercentFocus->hasFocus())
            return;
        const double amount = readDollars(m_balloonAmountField);
        // The reverse: 250,000 of 1,000,000 gives 25 percent. No listener here follows the balloon
        // text signals, so this write does not start another sync.
        setBalloonPercentField(formatTwoDecimals(amount / loan * 100.0));
    }
    _calculate();
}

void MortgageCalculatorPageState::_copyRepaymentAmount()
{
    const QString text = formatTwoDecimals(m_repayment);
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
    // Posted rather than shown inline: when the page (and so this state) is
    // gone by the time the event loop comes round, there is no notice.
    QMetaObject::invokeMethod(
        this, [this, text] { showNotice(QStringLiteral("Copied ") + text); }, Qt::QueuedConnection);
}

void MortgageCalculatorPageState::showNotice(const QString &text)
{
    m_notice = text;
    emit noticeChanged();
    // Starting a running timer restarts it, so a second copy within kNoticeMs gives the new notice
    // its full time.
    m_noticeTimer.start();
}

void MortgageCalculatorPageState::_emptyOnTap(const QString &box)
{
    if (box == QLatin1String("loanAmount")) {
        setLoanAmountField(QString());
    } else if (box == QLatin1String("interestRate")) {
        setInterestRateField(QString());
    } else if (box == QLatin1String("loanTerm")) {
        setLoanTermField(QString());
    } else if (box == QLatin1String("balloonPercent") || box == QLatin1String("balloonAmount")) {
        // Both go together: a percentage left behind would refill the dollar box at the next loan
        // amount change.
        setBalloonPercentField(QString());
        setBalloonAmountField(QString());
    } else {
        return;
    }
    // Needed for the loan box too: with a balloon percentage present, its listener stops in
    // _syncBalloonFields at the zero loan and leaves the repayment uncalculated.
    _calculate();
}

void MortgageCalculatorPageState::_setBalloonEnabled(bool enabled)
{
    if (m_balloonEnabled != enabled) {
        m_balloonEnabled = enabled;
        emit balloonEnabledChanged();
    }
    // _calculate already ignores the balloon while the switch is off; emptying the boxes makes the
    // next switch-on start without one.
    if (!enabled) {
        setBalloonPercentField(QString());
        setBalloonAmountField(QString());
    }
    _calculate();
}

void MortgageCalculatorPageState::_chooseRepaymentType(const QString &type)
{
    if (m_repaymentType != type) {
        m_repaymentType = type;
        emit repaymentTypeChanged();
    }
    _calculate();
}

void MortgageCalculatorPageState::_chooseFrequency(const QString &frequency)
{
    if (m_frequency != frequency) {
        m_frequency = frequency;
        // Also refreshes repaymentHeading, which is built from the frequency and has no signal of
        // its own.
        emit frequencyChanged();
    }
    _calculate();
}

void MortgageCalculatorPageState::_loanAmountSelectionChanged()
{
    onLoanAmountChanged();
}

void MortgageCalculatorPageState::_calculateAfterFirstFrame(QQuickWindow *window)
{
    if (m_firstFrameCalculated)
        return;
    // Without a window there is no frame to wait for.
    if (!window) {
        m_firstFrameCalculated = true;
        _calculate();
        return;
    }
    // The handler needs its own connection to disconnect, but that exists only once connect
    // returns; the shared pointer lets the lambda hold it before it is filled in.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this, connection] {
            disconnect(*connection);
            // Two calls before the first frame make two connections; the flag lets just one of
            // them calculate.
            if (m_firstFrameCalculated)
                return;
            m_firstFrameCalculated = true;
            _calculate();
        },
        Qt::QueuedConnection);
    // An idle window may not draw by itself, so a frame is requested.
    window->update();
}

void MortgageCalculatorPageState::onInterestRateFocusChanged(bool hasFocus)
{
    // Tidies only on leaving the box, so typing is not disturbed, and an empty box stays empty
    // instead of turning into a zero.
    if (hasFocus || m_interestRateField.isEmpty())
        return;
    const auto value = parseDecimal(m_interestRateField);
    if (!value)
        return;
    setInterestRateField(formatTwoDecimals(*value));
    // Rounding can change the rate, so the repayment is worked out again from the text now shown.
    _calculate();
}

void MortgageCalculatorPageState::onBalloonPercentFocusChanged(bool hasFocus)
{
    if (hasFocus || m_balloonPercentField.isEmpty())
        return;
    const auto value = parseDecimal(m_balloonPercentField);
    if (!value)
        return;
    setBalloonPercentField(formatTwoDecimals(*value));
    _syncBalloonFields(QStringLiteral("percent"));
}

void MortgageCalculatorPageState::onLoanAmountChanged()
{
    // The percentage is held and the dollars follow: at 20 percent, a loan going from 1,000,000 to
    // 500,000 moves the balloon from 200,000 to 100,000. A dollar balloon without a percentage
    // stays as it is.
    if (m_balloonEnabled && !m_balloonPercentField.isEmpty())
        _syncBalloonFields(QStringLiteral("percent"));
    else
        _calculate();
}

} // namespace ombrix::mortgage
