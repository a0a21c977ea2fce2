/*
 * Keeps one replaceable date function for the process and falls back to the system's date while it
 * is empty.
 */
#include "clock.h"

#include "diag.h"

#include <QString>

namespace ombrix {

namespace {

std::function<QDate()> &provider()
{
    // Built on first use, so calls during static initialization work too.
    static std::function<QDate()> p;
    return p;
}

} // namespace

QDate today() { return provider() ? provider()() : QDate::currentDate(); }

void setTodayProvider(std::function<QDate()> p) { provider() = std::move(p); }

bool pinTodayFromEnvironment()
{
    const QString text = qEnvironmentVariable(kTestTodayVariable);
    // A variable set to empty text counts as unset.
    if (text.isEmpty())
        return true;
    const QDate pinned = QDate::fromString(text, Qt::ISODate);
    if (!pinned.isValid()) {
        diag(std::string(kTestTodayVariable) + " is not a yyyy-MM-dd date, ignored: ", text);
        return false;
    }
    setTodayProvider([pinned] { return pinned; });
    return true;
}

} // namespace ombrix
