// Windows test programs end as the program does once main has returned,
// without unloading their DLLs: under Wine, about one run in twelve of a Qt
// test hung for good in libstdc++'s DLL detach after every test had passed.
#include "platform/process_end.h"

extern "C" int __real_main(int argc, char **argv);

extern "C" int __wrap_main(int argc, char **argv)
{
    return ombrix::platform::endProcess(__real_main(argc, argv));
}
