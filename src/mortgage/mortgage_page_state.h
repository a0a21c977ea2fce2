#pragma once
// The state of the Mortgage page: the text of its boxes, its switch and
// drop-downs, the last repayment, and the operations the view calls.
#include "focus_handle.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QQuickWindow>

namespace ombrix::mortgage {

class MortgageCalculatorPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString _loanAmountField READ loanAmountField WRITE setLoanAmountField NOTIFY loanAmountFieldChanged)
    Q_PROPERTY(QString _loanTermField READ loanTermField WRITE setLoanTermField NOTIFY loanTermFieldChanged)
    Q_PROPERTY(QString _interestRateField READ interestRateField WRITE setInterestRateField NOTIFY interestRateFieldChanged)
    Q_PROPERTY(bool _balloonEnabled READ balloonEnabled NOTIFY balloonEnabledChanged)
    Q_PROPERTY(QString _balloonPercentField READ balloonPercentField WRITE setBalloonPercentField NOTIFY balloonPercentFieldChanged)
    Q_PROPERTY(QString _balloonAmountField READ balloonAmountField WRITE setBalloonAmountField NOTIFY balloonAmountFieldChanged)
    Q_PROPERTY(ombrix::mortgage::FocusHandle *_balloonPercentFocus READ balloonPercentFocus CONSTANT)
    Q_PROPERTY(ombrix::mortgage::FocusHandle *_balloonAmountFocus READ balloonAmountFocus CONSTANT)
    Q_PROPERTY(ombrix::mortgage::FocusHandle *_interestRateFocus READ interestRateFocus CONSTANT)
    Q_PROPERTY(QString _repaymentType READ repaymentType NOTIFY repaymentTypeChanged)
    Q_PROPERTY(QString _frequency READ frequency NOTIFY frequencyChanged)
    Q_PROPERTY(double _repayment READ repayment NOTIFY repaymentChanged)
    // What the result panel shows: "Monthly Repayment" and "$ 5,995.51".
    Q_PROPERTY(QString repaymentHeading READ repaymentHeading NOTIFY frequencyChanged)
    Q_PROPERTY(QString repaymentDisplay READ repaymentDisplay NOTIFY repaymentChanged)
    // The transient "Copied …" notice; empty while none is shown.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(QStringList repaymentTypes READ repaymentTypes CONSTANT)
    Q_PROPERTY(QStringList frequencies READ frequencies CONSTANT)

public:
    static constexpr int kNoticeMs = 900;

    explicit MortgageCalculatorPageState(QObject *parent = nullptr);

    QString loanAmountField() const { return m_loanAmountField; }
    QString loanTermField() const { return m_loanTermField; }
    QString interestRateField() const { return m_interestRateField; }
    bool balloonEnabled() const { return m_balloonEnabled; }
    QString balloonPercentField() const { return m_balloonPercentField; }
    QString balloonAmountField() const { return m_balloonAmountField; }
    FocusHandle *balloonPercentFocus() const { return m_balloonPercentFocus; }
    FocusHandle *balloonAmountFocus() const { return m_balloonAmountFocus; }
    FocusHandle *interestRateFocus() const { return m_interestRateFocus; }
    QString repaymentType() const { return m_repaymentType; }
    QString frequency() const { return m_frequency; }
    double repayment() const { return m_repayment; }
    QString repaymentHeading() const;
    QString repaymentDisplay() const;
    QString notice() const { return m_notice; }
    QStringList repaymentTypes() const;
    QStringList frequencies() const;

    void setLoanAmountField(const QString &text);
    void setLoanTermField(const QString &text);
    void setInterestRateField(const QString &text);
    void setBalloonPercentField(const QString &text);
    void setBalloonAmountField(const QString &text);

    // Reads the boxes and stores the repayment per period.
    Q_INVOKABLE void _calculate();
    // "percent": rewrite the dollar amount from the percentage; "amount": the reverse.
    Q_INVOKABLE void _syncBalloonFields(const QString &source);
    // Puts the repayment, two decimals and nothing else, on the clipboard.
    Q_INVOKABLE void _copyRepaymentAmount();

    // A tap on a box empties it (a balloon box empties its partner too), then recalculates.
    // box: "loanAmount", "interestRate", "loanTerm", "balloonPercent" or "balloonAmount".
    Q_INVOKABLE void _emptyOnTap(const QString &box);
    Q_INVOKABLE void _setBalloonEnabled(bool enabled);
    Q_INVOKABLE void _chooseRepaymentType(const QString &type);
    Q_INVOKABLE void _chooseFrequency(const QString &frequency);
    // The loan box's caret or selection moved: its listener runs as on a text change.
    Q_INVOKABLE void _loanAmountSelectionChanged();
    // Runs _calculate once the window has drawn its next frame.
    Q_INVOKABLE void _calculateAfterFirstFrame(QQuickWindow *window);

signals:
    void loanAmountFieldChanged();
    void loanTermFieldChanged();
    void interestRateFieldChanged();
    void balloonEnabledChanged();
    void balloonPercentFieldChanged();
    void balloonAmountFieldChanged();
    void repaymentTypeChanged();
    void frequencyChanged();
    void repaymentChanged();
    void noticeChanged();

private:
    void onInterestRateFocusChanged(bool hasFocus);
    void onBalloonPercentFocusChanged(bool hasFocus);
    void onLoanAmountChanged();
    void showNotice(const QString &text);

    QString m_loanAmountField = QStringLiteral("1,000,000");
    QString m_loanTermField = QStringLiteral("30");
    QString m_interestRateField = QStringLiteral("6.00");
    bool m_balloonEnabled = false;
    QString m_balloonPercentField;
    QString m_balloonAmountField;
    FocusHandle *m_balloonPercentFocus;
    FocusHandle *m_balloonAmountFocus;
    FocusHandle *m_interestRateFocus;
    QString m_repaymentType = QStringLiteral("P&I");
    QString m_frequency = QStringLiteral("Monthly");
    double m_repayment = 0;

    QString m_notice;
    QTimer m_noticeTimer;
    bool m_firstFrameCalculated = false;
};

} // namespace ombrix::mortgage
