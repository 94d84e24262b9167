#pragma once

#include <QtGlobal>

#include <cstddef>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

// Faults in the pages of [begin, begin + bytes) for writing with one call, where touching them one
// by one would take a fault each (ten to twenty times as dear on virtual machines). Only a hint:
// where the kernel refuses it (before Linux 5.14, or elsewhere), the writes fault them in as usual.
inline void populatePagesForWrite(void *begin, size_t bytes)
{
#if defined(Q_OS_LINUX)
#if defined(MADV_POPULATE_WRITE)
    constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
    constexpr int kPopulateWrite = 23;
#endif
    if (bytes > 0)
        ::madvise(begin, bytes, kPopulateWrite);
#else
    Q_UNUSED(begin);
    Q_UNUSED(bytes);
#endif
}
