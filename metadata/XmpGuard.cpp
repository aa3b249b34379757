#include "metadata/XmpGuard.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ZEVUza {

namespace {

// Never destroyed: a thread may still hold it while the process ends.
std::recursive_mutex& Lock()
{
    static std::recursive_mutex* const lock = new std::recursive_mutex;
    return *lock;
}

// How many guards this thread holds.
thread_local int t_depth = 0;

} // namespace

XmpGuard::XmpGuard()
{
    Lock().lock();
    ++t_depth;
}

XmpGuard::~XmpGuard()
{
    --t_depth;
    Lock().unlock();
}

bool XmpGuard::IsHeld()
{
    return t_depth > 0;
}

void XmpGuard::ExivLockFunction(void* /*data*/, bool lock)
{
    if (!lock) {
        Lock().unlock();
        return;
    }
#if !defined(NDEBUG) || defined(ZANDREL_CHECK_XMP_GUARD)
    if (t_depth == 0) {
        std::fputs("zandrel: exiv2 reached the XMP toolkit without an XmpGuard\n", stderr);
        std::abort();
    }
#endif
    Lock().lock();
}

} // namespace ZEVUza
