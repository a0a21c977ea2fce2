#include "ytd_page_state.h"

#include "common/clock.h"
#include "common/number_format.h"

namespace ombrix::ytd {

namespace {

// Julian day of 1970-01-01, the epoch of std::chrono::sys_days.
constexpr qint64 kUnixEpochJulianDay = 2440588;

// No choice gives no frequency; text other than "Weekly" and "Fortnightly" counts as Monthly.
std::optional<Frequency> frequencyOf(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    if (*text == QStringLiteral("Weekly"))
        return Frequency::Weekly;
    if (*text == QStringLiteral("Fortnightly"))
        return Frequency::Fortnightly;
    return Frequency::Monthly;
}

} // namespace

YtdCalculatorPageState::YtdCalculatorPageState(QObject *parent)
    : QObject(parent)
{
    // The start date is therefore set from the beginning, and _calculate waits only for the pay
    // date, the frequency and the employment type. Nothing is connected yet, so the signal reaches
    // no one.
    _setFinancialYearStart();
}

void YtdCalculatorPageState::setTodayProvider(std::function<QDate()> provider)
{
    ombrix::setTodayProvider(std::move(provider));
}

QDate YtdCalculatorPageState::today()
{
    return ombrix::today();
}

// Both types count whole days, so only the epoch differs: 1 January 1970 is day 0 in sys_days and
// 2440588 in QDate.
QDate YtdCalculatorPageState::toQDate(const Date &date)
{
    return QDate::fromJulianDay(std::chrono::sys_days{date}.time_since_epoch().count() + kUnixEpochJulianDay);
}

// The date must be valid, as an invalid QDate has no real Julian day. The pick methods test for
// that before they call this.
Date YtdCalculatorPageState::fromQDate(QDate date)
{
    return Date{std::chrono::sys_days{std::chrono::days{date.toJulianDay() - kUnixEpochJulianDay}}};
}

QStringList YtdCalculatorPageState::payDatesText() const
{
    QStringList out;
    out.reserve(qsizetype(m_payDates.size()));
    for (const Date &d : m_payDates)
        out << formatDate(d);
    return out;
}

// Doesn't recalculate, because no figure depends on this switch.
void YtdCalculatorPageState::setOvertimeEnabled(bool on)
{
    if (m_overtimeEnabled == on)
        return;
    m_overtimeEnabled = on;
    emit changed();
}

QString YtdCalculatorPageState::confirmationMessage() const
{
    // The qualifier is needed: inside this method the bare name would find the member and not the
    // free function.
    return ytd::confirmationMessage(isCasual(), _hasPeriodPayValue(), m_results.additionalPay);
}

QString YtdCalculatorPageState::periodPayLabel() const
{
    return m_payFrequency ? *m_payFrequency + QStringLiteral(" Pay") : QStringLiteral("Period Pay");
}

QString YtdCalculatorPageState::basePeriodHoursLabel() const
{
    return QStringLiteral("Base %1 Hours").arg(m_payFrequency.value_or(QStringLiteral("Period")));
}

// Shows 80 for a blank box, the same value parsePercent falls back to, so label and calculation
// agree.
QString YtdCalculatorPageState::otLabel() const
{
    const QString t = m_otAcceptanceField.trimmed();
    return t.isEmpty() ? QStringLiteral("80") : t;
}

QString YtdCalculatorPageState::annualisedLabel() const
{
    if (!isCasual())
        return QStringLiteral("Annualised Salary");
    const QString weeks = m_weeksToAnnualizeField.trimmed();
    // A blank box shows 0 weeks, which is also what parseWeeks makes of it.
    return QStringLiteral("Annualised Pay (%1 Weeks)").arg(weeks.isEmpty() ? QStringLiteral("0") : weeks);
}

QString YtdCalculatorPageState::finalIncomeText() const
{
    return _hasPeriodPayValue() ? formatCurrencyAU(m_results.finalIncome) : QStringLiteral("N/A");
}

QString YtdCalculatorPageState::currency(double value) const
{
    return formatCurrencyAU(value);
}

// Sets date and text together but leaves pay dates and results alone; they follow at the next
// _calculate.
void YtdCalculatorPageState::_setFinancialYearStart()
{
    const Date start = financialYearStart(fromQDate(today()));
    m_fyStartDate = start;
    m_fyStartField = displayDate(start);
    emit changed();
}

// Emits nothing and leaves the period pay text to the caller, so both callers clear that text and
// signal themselves.
void YtdCalculatorPageState::zeroResults()
{
    m_results = Results{};
    m_payDates.clear();
}

// Recomputes everything from the stored texts, so it can be called at any time and in any state.
// With one of the four inputs absent, the old results are wiped rather than left standing beside
// new input.
void YtdCalculatorPageState::_calculate()
{
    if (!m_fyStartDate || !m_payDate || !m_payFrequency || !m_employmentType) {
        zeroResults();
        m_periodPayField.clear();
        emit changed();
        return;
    }
    const auto frequency = frequencyOf(m_payFrequency);
    // Reading *frequency is sound because m_payFrequency was tested above and frequencyOf returns
    // nothing only for an absent text. The list comes first because its length is the number of
    // pays.
    m_payDates = ytd::payDates(*m_payDate, *m_fyStartDate, *frequency);
    Inputs in;
    in.numberOfPays = int(m_payDates.size());
    in.ytdGross = m_ytdGrossField;
    in.hourlyRate = m_hourlyRateField;
    in.baseHours = m_baseHoursField;
    in.otAcceptance = m_otAcceptanceField;
    in.weeksToAnnualize = m_weeksToAnnualizeField;
    in.frequency = frequency;
    in.casual = isCasual();
    m_results = computeResults(in);
    m_periodPayField = periodPayText(m_results.periodPay);
    emit changed();
}

// Text without exactly eight digits is ignored, and the last accepted date stays in force.
// Accepted text is rewritten as the date it stands for: "31022025" becomes "03-03-2025".
void YtdCalculatorPageState::_parseAndSetDate(const QString &text)
{
    const auto date = parseEightDigitDate(text);
    if (!date)
        return;
    m_fyStartDate = *date;
    m_fyStartField = formatDate(*date);
    emit changed();
    _calculate();
}

bool YtdCalculatorPageState::_isAdditionalPayEmpty() const
{
    return isAdditionalPayEmpty(m_results.additionalPay);
}

bool YtdCalculatorPageState::_hasPeriodPayValue() const
{
    // Goes by the text in the box, so once _calculate or _clearAll empties it the answer is no.
    return hasPeriodPayValue(m_periodPayField);
}

void YtdCalculatorPageState::_clearAll()
{
    // One redraw at the end: signals are held back meanwhile.
    {
        // The inner braces matter: the blocker has to be gone before the emit below, or that
        // signal would be held back too.
        const QSignalBlocker hold(this);
        // Cleared before the setters below, so the _calculate they may run finds inputs absent and
        // ends in zeros.
        m_employmentType.reset();
        m_payFrequency.reset();
        _setFinancialYearStart();
        m_payDate.reset();
        m_payDateField.clear();
        setYtdGross(QString());
        setOtAcceptance(QStringLiteral("80"));
        m_periodPayField.clear();
        m_weeksToAnnualizeField.clear();
        // Still needed after the setters, which return early without calculating when their text
        // is unchanged.
        zeroResults();
        m_overtimeEnabled = false;
    }
    emit changed();
}

// Rewrites a readable gross amount with separators, so "1520" becomes "1,520.00"; blank or
// unreadable text stays as typed.
void YtdCalculatorPageState::_formatThousands()
{
    // setYtdGross emits changed through _calculate, and a handler of that signal may call back in
    // here. The flag ends such a nested call at once.
    if (m_isFormatting)
        return;
    m_isFormatting = true;
    const QString t = m_ytdGrossField.trimmed();
    if (!t.isEmpty()) {
        QString bare = t;
        bare.remove(QLatin1Char(',')).remove(QLatin1Char('$'));
        if (const auto v = readNumber(bare.trimmed())) {
            const QString s = formatAmount(*v);
            if (s != m_ytdGrossField)
                setYtdGross(s);
        }
    }
    m_isFormatting = false;
}

// Unchanged text returns early with no calculation and no signal. The edit methods therefore emit
// on their own.
void YtdCalculatorPageState::setYtdGross(const QString &text)
{
    if (text == m_ytdGrossField)
        return;
    m_ytdGrossField = text;
    _calculate();
}

void YtdCalculatorPageState::setHourlyRate(const QString &text)
{
    if (text == m_hourlyRateField)
        return;
    m_hourlyRateField = text;
    _calculate();
}

void YtdCalculatorPageState::setBaseHours(const QString &text)
{
    if (text == m_baseHoursField)
        return;
    m_baseHoursField = text;
    _calculate();
}

void YtdCalculatorPageState::setOtAcceptance(const QString &text)
{
    if (text == m_otAcceptanceField)
        return;
    m_otAcceptanceField = text;
    _calculate();
}

// Replaces what was typed with the two-digit form, so "1/7/2025" becomes "01/07/2025". It
// recalculates even when the date is the same.
void YtdCalculatorPageState::setPayDate(const Date &date)
{
    m_payDate = date;
    m_payDateField = displayDate(date);
    emit changed();
    _calculate();
}

// Only stores the text. The date in use and the results change at commitPayDate, so a half-typed
// date doesn't disturb them.
int YtdCalculatorPageState::editPayDate(const QString &text, int cursor)
{
    if (text != m_payDateField) {
        m_payDateField = text;
        emit changed();
    }
    return cursor;
}

int YtdCalculatorPageState::editFyStart(const QString &text, int cursor)
{
    m_fyStartField = text;
    emit changed();
    // Does nothing until the text holds eight digits. "01072025" then becomes "01-07-2025", and
    // the returned caret is 10.
    _parseAndSetDate(text);
    // Rewritten at the eighth digit: the caret goes to the end.
    return m_fyStartField == text ? cursor : int(m_fyStartField.size());
}

int YtdCalculatorPageState::editYtdGross(const QString &text, int cursor)
{
    const Edit e = keepCharacters(text, cursor, QStringLiteral("0123456789."));
    setYtdGross(e.text);
    // Emitted even if the setter did nothing: when "12a" is filtered back to the stored "12", the
    // page still has to redraw the box to lose the letter.
    emit changed();
    return e.cursor;
}

int YtdCalculatorPageState::editHourlyRate(const QString &text, int cursor)
{
    const Edit e = decimalPattern(text, cursor);
    setHourlyRate(e.text);
    emit changed();
    return e.cursor;
}

int YtdCalculatorPageState::editBaseHours(const QString &text, int cursor)
{
    const Edit e = decimalPattern(text, cursor);
    setBaseHours(e.text);
    emit changed();
    return e.cursor;
}

// A percent sign stays in the stored text and is dropped only when parsePercent reads it.
int YtdCalculatorPageState::editOtAcceptance(const QString &text, int cursor)
{
    const Edit e = keepCharacters(text, cursor, QStringLiteral("0123456789.,%"));
    setOtAcceptance(e.text);
    emit changed();
    return e.cursor;
}

int YtdCalculatorPageState::editWeeks(const QString &text, int cursor)
{
    // The stored text serves as the previous one, so a refused edit puts back what the box held
    // before.
    const Edit e = weeksFilter(m_weeksToAnnualizeField, text, cursor);
    m_weeksToAnnualizeField = e.text;
    emit changed();
    _calculate();
    return e.cursor;
}

void YtdCalculatorPageState::commitPayDate()
{
    // Unreadable text stays in the box and the earlier pay date stays in use.
    if (const auto date = tryParseFlexibleDate(m_payDateField.trimmed()))
        setPayDate(*date);
}

void YtdCalculatorPageState::chooseEmployment(const QString &item)
{
    m_employmentType = item;
    // Casual switches overtime off; choosing another type later doesn't switch it on again.
    if (item == QStringLiteral("Casual"))
        m_overtimeEnabled = false;
    emit changed();
    _calculate();
}

void YtdCalculatorPageState::chooseFrequency(const QString &item)
{
    m_payFrequency = item;
    emit changed();
    _calculate();
}

QDate YtdCalculatorPageState::payDatePickerInitial() const
{
    return m_payDate ? toQDate(*m_payDate) : today();
}

namespace {
QVariantList triple(QDate d) { return {d.year(), d.month(), d.day()}; }
} // namespace

QVariantList YtdCalculatorPageState::payDatePickerDates() const
{
    return {triple(payDatePickerFirst()), triple(payDatePickerInitial()), triple(payDatePickerLast()),
            triple(today())};
}

QVariantList YtdCalculatorPageState::fyPickerDates() const
{
    return {triple(fyPickerFirst()), triple(fyPickerInitial()), triple(fyPickerLast()), triple(today())};
}

void YtdCalculatorPageState::pickPayDate(QDate date)
{
    // An invalid date, such as day 31 of month 2, is ignored here, whereas the same day typed into
    // the box rolls over into March.
    if (date.isValid())
        setPayDate(fromQDate(date));
}

void YtdCalculatorPageState::pickFyStart(QDate date)
{
    if (!date.isValid())
        return;
    // Goes through text to share the path of typed dates. formatDate pads the year to four places,
    // which gives _parseAndSetDate the eight digits it requires.
    const QString text = formatDate(fromQDate(date));
    _parseAndSetDate(text);
}

} // namespace ombrix::ytd
