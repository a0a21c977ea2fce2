#include "common/memory_release.h"
#include "platform/process_end.h"
#include "startup.h"

int main(int argc, char **argv)
{
    // Before Qt starts a thread or makes a buffer.
    ombrix::configureAllocator();
    const int code = ombrix::app::runMain(argc, argv);
    return ombrix::platform::endProcess(code);
}
