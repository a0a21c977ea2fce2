#pragma once
// Today's date for the state objects that read it (the YTD page's financial
// year, the merged file's default name). Tests hand in a clock of their own;
// without one it is the system's date.
#include <QDate>

#include <functional>

namespace ombrix {

QDate today();
// An empty provider goes back to the system's date.
void setTodayProvider(std::function<QDate()> provider);

// Black-box tests start the real program on a date of their choosing through
// this variable (yyyy-MM-dd), read once at start. Unset in normal use.
inline constexpr const char *kTestTodayVariable = "OMBRIX_TEST_TODAY";
// Pins today() to the variable's date when it is set; false (and the system's
// date kept) when it is set but not a date.
bool pinTodayFromEnvironment();

} // namespace ombrix
