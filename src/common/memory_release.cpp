#include "memory_release.h"

#include <cstdlib> // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ombrix {

void configureAllocator()
{
#if defined(__GLIBC__)
    // A fixed threshold also turns off glibc's sliding one (see the header).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace ombrix
