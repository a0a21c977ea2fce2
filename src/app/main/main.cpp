#include "common/memory_release.h"
#include "startup.h"

int main(int argc, char **argv)
{
    // Before Qt starts a thread or makes a buffer.
    ombrix::configureAllocator();
    return ombrix::app::runMain(argc, argv);
}
