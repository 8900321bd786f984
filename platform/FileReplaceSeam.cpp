/*
 * Holds the process-wide hooks that tests install and asks them before a system call or a step
 * goes ahead. Steps pass through Announce, calls through CallThroughSeam, and the first hook that
 * returns an errno ends the asking. With no hook installed the answer is 0.
 */
#include "platform/FileReplaceSeam.h"

#include "platform/FileReplaceInternal.h"
#include "platform/SystemCalls.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace FileReplace
{
namespace
{
StepHook g_hook;
SyncHook g_syncHook;
CallHook g_callHook;
bool g_unnamedAllowed = true;
} // namespace

bool Internal::UnnamedFilesAllowed()
{
    return g_unnamedAllowed;
}

void SetStepHook(StepHook hook)
{
    g_hook = std::move(hook);
}

void SetCallHook(CallHook hook)
{
    g_callHook = std::move(hook);
}

int CallThroughSeam(SCall& call)
{
    // A sync that the sync hook refuses never reaches the call hook.
    if (call.call == ECall::Sync && g_syncHook) {
        if (const int error = g_syncHook(call.fd); error != 0)
            return error;
    }
    return g_callHook ? g_callHook(call) : 0;
}

int SyncFile(int fd)
{
    return Sys::Fsync(fd);
}

int SyncFileSystem(int fd)
{
    if (const int error = Announce(nullptr, EStep::SyncFileSystem, 0); error != 0)
        return error;
    // syncfs is called directly below, not through CallThroughSeam, so the sync hook has to be
    // asked here.
    if (g_syncHook) {
        if (const int error = g_syncHook(fd); error != 0)
            return error;
    }
    return ::syncfs(fd) == 0 ? 0 : errno;
}

void SetSyncHook(SyncHook hook)
{
    g_syncHook = std::move(hook);
}

void SetUnnamedFiles(bool allowed)
{
    g_unnamedAllowed = allowed;
}

int Announce(const StepHook* own, EStep step, uint64_t bytes)
{
    if (own && *own) {
        if (const int error = (*own)(step, bytes); error != 0)
            return error;
    }
    return g_hook ? g_hook(step, bytes) : 0;
}
} // namespace FileReplace
