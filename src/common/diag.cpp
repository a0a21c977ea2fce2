/*
 * Writes each diagnostic line to stdout under one process-wide mutex, so lines from concurrent
 * threads do not interleave; the QString overload converts to UTF-8 and forwards.
 */
#include "diag.h"

#include <QString>
#include <cstdio>
#include <mutex>

namespace ombrix {

void diag(std::string_view prefix, std::string_view text)
{
    static std::mutex m;
    std::lock_guard lock(m);
    std::fwrite(prefix.data(), 1, prefix.size(), stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void diag(std::string_view prefix, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    diag(prefix, std::string_view(utf8.constData(), size_t(utf8.size())));
}

} // namespace ombrix
