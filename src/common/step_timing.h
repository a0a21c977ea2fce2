#pragma once
// Time stamps of a key press's way to the screen, for the latency benches:
// off unless the logging rules enable "ombrix.steps.debug"; then one line
// "step NAME at MS" on standard error, MS on the monotonic clock every
// process of the machine shares.
#include <QLoggingCategory>

namespace ombrix {

Q_DECLARE_LOGGING_CATEGORY(lcSteps)

void markStepImpl(const char *name);
inline void markStep(const char *name)
{
    if (lcSteps().isDebugEnabled())
        markStepImpl(name);
}

} // namespace ombrix
