/*
 * Arms a hook on operator new that counts allocations and refuses one of them; count and outcome
 * are file-wide variables, so two guards must not overlap.
 */
#include "tests/app/FailingNew.h"

#include "core/DataBuffer.h"
#include "tests/support/new/ReplacedNew.h"

#include <cstring>
#include <dlfcn.h>

namespace
{
size_t g_allowed = 0;
size_t g_count = 0;
bool g_failed = false;
bool g_ownCodeOnly = false;

// The caller of operator new lies in one of the toolkit's libraries.
bool FromToolkit(const void* caller)
{
    Dl_info info{};
    return ::dladdr(caller, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "libQt") != nullptr;
}

bool Allow(size_t, const void* caller)
{
    if (g_ownCodeOnly && FromToolkit(caller))
        return true;
    // With g_allowed at 2, counts 0 and 1 pass and the third allocation is refused, leaving the
    // count at 3.
    if (g_count++ == g_allowed && !g_failed) {
        g_failed = true;
        return false;
    }
    return true;
}
} // namespace

CFailingNew::CFailingNew(size_t allowed, EFrom from)
{
    g_ownCodeOnly = from == kOwnCode;
    CDataBuffer::FreeCachedRows();
    g_allowed = allowed;
    g_count = 0;
    g_failed = false;
    // Arming comes last, so nothing done above is counted.
    ReplacedNew::Arm(&Allow);
}

CFailingNew::~CFailingNew()
{
    ReplacedNew::Disarm();
}

size_t CFailingNew::GetCount() const
{
    return g_count;
}

bool CFailingNew::HasFailed() const
{
    return g_failed;
}
