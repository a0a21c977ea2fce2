#pragma once
// State of the YTD income page: the boxes' texts, the choices, the pay dates
// and the results. The page is drawn from it; every change emits `changed`.
#include "ytd_calc.h"

#include <QDate>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace ombrix::ytd {

// Two kinds of state live here: what the user entered, and what _calculate derives from it, namely
// m_results, m_payDates and m_periodPayField. Code that changes an input must call _calculate
// afterwards, or the derived part goes stale.
class YtdCalculatorPageState : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(YtdCalculatorPageState)

    Q_PROPERTY(QString _fyStartField READ fyStartField NOTIFY changed)
    Q_PROPERTY(QString _payDateField READ payDateField NOTIFY changed)
    Q_PROPERTY(QString _ytdGrossField READ ytdGrossField NOTIFY changed)
    Q_PROPERTY(QString _hourlyRateField READ hourlyRateField NOTIFY changed)
    Q_PROPERTY(QString _baseHoursField READ baseHoursField NOTIFY changed)
    Q_PROPERTY(QString _otAcceptanceField READ otAcceptanceField NOTIFY changed)
    Q_PROPERTY(QString _periodPayField READ periodPayField NOTIFY changed)
    Q_PROPERTY(QString _weeksToAnnualizeField READ weeksToAnnualizeField NOTIFY changed)
    Q_PROPERTY(QString _employmentType READ employmentType NOTIFY changed)
    Q_PROPERTY(QString _payFrequency READ payFrequency NOTIFY changed)
    Q_PROPERTY(int _numberOfPays READ numberOfPays NOTIFY changed)
    Q_PROPERTY(double _averagePay READ averagePay NOTIFY changed)
    Q_PROPERTY(double _annualisedYtd READ annualisedYtd NOTIFY changed)
    Q_PROPERTY(double _annualBaseSalary READ annualBaseSalary NOTIFY changed)
    Q_PROPERTY(double _additionalPay READ additionalPay NOTIFY changed)
    Q_PROPERTY(double _additionalPayPositive READ additionalPayPositive NOTIFY changed)
    Q_PROPERTY(double _annualisedFullOt READ annualisedFullOt NOTIFY changed)
    Q_PROPERTY(double _finalIncome READ finalIncome NOTIFY changed)
    Q_PROPERTY(QStringList payDatesText READ payDatesText NOTIFY changed)
    Q_PROPERTY(bool _overtimeEnabled READ overtimeEnabled WRITE setOvertimeEnabled NOTIFY changed)
    Q_PROPERTY(bool _isCasual READ isCasual NOTIFY changed)
    Q_PROPERTY(bool hasPeriodPay READ _hasPeriodPayValue NOTIFY changed)
    Q_PROPERTY(bool additionalPayEmpty READ _isAdditionalPayEmpty NOTIFY changed)
    Q_PROPERTY(QString confirmationMessage READ confirmationMessage NOTIFY changed)
    Q_PROPERTY(QString _periodPayLabel READ periodPayLabel NOTIFY changed)
    Q_PROPERTY(QString _basePeriodHoursLabel READ basePeriodHoursLabel NOTIFY changed)
    Q_PROPERTY(QString otLabel READ otLabel NOTIFY changed)
    Q_PROPERTY(QString annualisedLabel READ annualisedLabel NOTIFY changed)
    Q_PROPERTY(QString finalIncomeText READ finalIncomeText NOTIFY changed)

public:
    explicit YtdCalculatorPageState(QObject *parent = nullptr);

    // Where "today" comes from (the shared clock); tests pin it.
    static void setTodayProvider(std::function<QDate()> provider);
    // The provider's date if one is set, otherwise the system date.
    static QDate today();

    QString fyStartField() const { return m_fyStartField; }
    QString payDateField() const { return m_payDateField; }
    QString ytdGrossField() const { return m_ytdGrossField; }
    QString hourlyRateField() const { return m_hourlyRateField; }
    QString baseHoursField() const { return m_baseHoursField; }
    QString otAcceptanceField() const { return m_otAcceptanceField; }
    QString periodPayField() const { return m_periodPayField; }
    QString weeksToAnnualizeField() const { return m_weeksToAnnualizeField; }
    // QML sees an empty string while nothing is chosen; the same holds for the frequency.
    QString employmentType() const { return m_employmentType.value_or(QString()); }
    QString payFrequency() const { return m_payFrequency.value_or(QString()); }
    // The last accepted date, which can differ from the box while the user is typing.
    std::optional<Date> fyStartDate() const { return m_fyStartDate; }
    std::optional<Date> payDate() const { return m_payDate; }
    // Equals the length of payDates(), as both are filled and zeroed together.
    int numberOfPays() const { return m_results.numberOfPays; }
    double averagePay() const { return m_results.averagePay; }
    double annualisedYtd() const { return m_results.annualisedYtd; }
    double annualBaseSalary() const { return m_results.annualBaseSalary; }
    double additionalPay() const { return m_results.additionalPay; }
    double additionalPayPositive() const { return m_results.additionalPayPositive; }
    double annualisedFullOt() const { return m_results.annualisedFullOt; }
    double finalIncome() const { return m_results.finalIncome; }
    // Refers to the member itself, so the contents change with the next calculation; copy the list
    // to keep it.
    const std::vector<Date> &payDates() const { return m_payDates; }
    QStringList payDatesText() const;
    bool overtimeEnabled() const { return m_overtimeEnabled; }
    void setOvertimeEnabled(bool on);
    // An exact comparison, case included. With no choice made it is false.
    bool isCasual() const { return m_employmentType == QStringLiteral("Casual"); }
    QString confirmationMessage() const;
    QString periodPayLabel() const;
    QString basePeriodHoursLabel() const;
    QString otLabel() const;
    QString annualisedLabel() const;
    QString finalIncomeText() const;

    // Operations of the page.
    Q_INVOKABLE void _setFinancialYearStart();
    Q_INVOKABLE void _calculate();
    // The leading underscore sets the member apart from the free function; under the same name the
    // unqualified call would find the member itself.
    Q_INVOKABLE double _parseMoney(const QString &text) const { return parseMoney(text); }
    Q_INVOKABLE double _parsePercent(const QString &text) const { return parsePercent(text); }
    // Not invokable, so only C++ code can call it.
    std::optional<Date> _tryParseFlexibleDate(const QString &text) const { return tryParseFlexibleDate(text); }
    Q_INVOKABLE void _parseAndSetDate(const QString &text);
    QString _displayDate(const Date &date) const { return displayDate(date); }
    Q_INVOKABLE bool _isAdditionalPayEmpty() const;
    Q_INVOKABLE bool _hasPeriodPayValue() const;
    // Ends in a single changed signal, however many fields were reset.
    Q_INVOKABLE void _clearAll();
    Q_INVOKABLE void _formatThousands();

    // Edits by the user. Each applies the box's input filter, stores the text
    // and returns where the caret goes.
    Q_INVOKABLE int editPayDate(const QString &text, int cursor);
    // Returns the end of the rewritten text once a full date is recognised, otherwise the caret it
    // was given.
    Q_INVOKABLE int editFyStart(const QString &text, int cursor);
    Q_INVOKABLE int editYtdGross(const QString &text, int cursor);
    Q_INVOKABLE int editHourlyRate(const QString &text, int cursor);
    Q_INVOKABLE int editBaseHours(const QString &text, int cursor);
    Q_INVOKABLE int editOtAcceptance(const QString &text, int cursor);
    // Takes 1 to 52 or an empty box; the figure counts only for casual employment.
    Q_INVOKABLE int editWeeks(const QString &text, int cursor);
    // The pay date box lost the focus.
    Q_INVOKABLE void commitPayDate();
    // The text is compared with "Casual"; other values are treated alike.
    Q_INVOKABLE void chooseEmployment(const QString &item);
    Q_INVOKABLE void chooseFrequency(const QString &item);

    // Calendar pickers: the range each offers, where it opens, and the pick.
    Q_INVOKABLE QDate payDatePickerFirst() const { return QDate(2000, 1, 1); }
    // The bounds are only offered to the picker; pickPayDate doesn't check them.
    Q_INVOKABLE QDate payDatePickerLast() const { return QDate(2100, 1, 1); }
    // Opens at the chosen pay date, or at today when there is none.
    Q_INVOKABLE QDate payDatePickerInitial() const;
    Q_INVOKABLE QDate fyPickerFirst() const { return QDate(2020, 1, 1); }
    Q_INVOKABLE QDate fyPickerLast() const { return QDate(2035, 1, 1); }
    // Opens at today, not at the stored start date.
    Q_INVOKABLE QDate fyPickerInitial() const { return today(); }
    void pickPayDate(QDate date);
    void pickFyStart(QDate date);
    // The same for the page: dates as [year, month, day] triples, then today's
    // (the calendar rings it).
    Q_INVOKABLE QVariantList payDatePickerDates() const;
    // The order is first, initial, last, the same as for the pay date.
    Q_INVOKABLE QVariantList fyPickerDates() const;
    // QDate turns a day that doesn't exist into an invalid date, and the pick is then ignored.
    Q_INVOKABLE void pickPayDateYmd(int year, int month, int day) { pickPayDate(QDate(year, month, day)); }
    Q_INVOKABLE void pickFyStartYmd(int year, int month, int day) { pickFyStart(QDate(year, month, day)); }

    // Lets the page format amounts the same way as finalIncomeText.
    Q_INVOKABLE QString currency(double value) const;

    static QDate toQDate(const Date &date);
    static Date fromQDate(QDate date);

signals:
    // Carries no detail about what changed. One action may emit it twice, as when chooseFrequency
    // signals the choice and _calculate then signals the results.
    void changed();

private:
    // Field setters; the four money and hours boxes recalculate on any change.
    void setYtdGross(const QString &text);
    void setHourlyRate(const QString &text);
    void setBaseHours(const QString &text);
    void setOtAcceptance(const QString &text);
    // Sets the date and its text together; the pay date box has no setter for text alone.
    void setPayDate(const Date &date);
    void zeroResults();

    // May hold an unfinished date, while m_fyStartDate keeps the last complete one.
    QString m_fyStartField;
    // Runs ahead of m_payDate until commitPayDate reads it.
    QString m_payDateField;
    QString m_ytdGrossField;
    QString m_hourlyRateField;
    QString m_baseHoursField;
    // The starting value matches the fallback of parsePercent and the value _clearAll restores.
    QString m_otAcceptanceField = QStringLiteral("80");
    // Derived from the hourly rate and base hours, never typed. It also decides whether a final
    // income and a confirmation message are shown.
    QString m_periodPayField;
    QString m_weeksToAnnualizeField;
    // Absent until the user chooses, and absent again after _clearAll; _calculate gives zeros
    // meanwhile. The frequency below works the same way.
    std::optional<QString> m_employmentType;
    std::optional<QString> m_payFrequency;
    // Set by the constructor and only ever replaced, never emptied.
    std::optional<Date> m_fyStartDate;
    std::optional<Date> m_payDate;
    Results m_results;
    // Latest first, with weekend dates already moved to the Friday.
    std::vector<Date> m_payDates;
    // True only while _formatThousands runs.
    bool m_isFormatting = false;
    bool m_overtimeEnabled = false;
};

} // namespace ombrix::ytd
