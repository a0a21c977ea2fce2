#pragma once
#include <string>
#include <string_view>

class QString;

namespace ombrix {

// The one place that writes a diagnostic line: prefix followed by the error text,
// on standard output, flushed at once so lines survive a crash right after.
void diag(std::string_view prefix, std::string_view text);
void diag(std::string_view prefix, const QString &text);
inline void diag(std::string_view prefix, const char *text) { diag(prefix, std::string_view(text)); }
inline void diag(std::string_view prefix, const std::string &text) { diag(prefix, std::string_view(text)); }

// Text of a failure raised with one of the program's own messages.
inline constexpr std::string_view kExceptionPrefix = "Exception: ";

} // namespace ombrix
