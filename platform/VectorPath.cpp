#include "platform/VectorPath.h"

namespace
{
bool g_forceBaseline = false;

bool ProcessorHasWide()
{
#if TESSARO_WIDE_PATH
    // Checks the operating system's support of the wide registers too.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
} // namespace

bool VectorPath::UseWide()
{
    static const bool wide = ProcessorHasWide();
    return wide && !g_forceBaseline;
}

void VectorPath::ForceBaseline(bool force)
{
    g_forceBaseline = force;
}
