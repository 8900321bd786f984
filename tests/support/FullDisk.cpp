/*
 * Forks a child that runs prepare, act and verify in turn and makes writes fail only around act.
 * The child sends one byte through a pipe to tell which medium it got, and its exit status tells
 * the outcome: 0 for passed, 1 for a failed check, 2 for a tmpfs that could not be filled. The
 * parent reads the byte first and then waits for the child.
 */
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace
{
const char kFiller[] = "/.filler";

// A small tmpfs on the folder, seen by this process alone.
bool MountSmallTmpfs(const std::string& folder)
{
    // Making all mounts private first keeps the tmpfs from spreading back to the parent's
    // namespace.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
           && ::mount("tessaro-full", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
}

// Fills the file system of the folder to its last page.
bool Fill(const std::string& folder)
{
    const int fd = ::open((folder + kFiller).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::vector<char> block(4096, 'f');
    ssize_t n = 0;
    // Blocks of 4096 bytes go in until none fits, at most 64 of them in 256k.
    while ((n = ::write(fd, block.data(), block.size())) > 0) {
    }
    const bool full = n < 0 && errno == ENOSPC;
    ::close(fd);
    // A byte more fails too: nothing is left for a new file.
    return full;
}
} // namespace

bool RunOnFullDisk(const std::string& folder, const SFullDiskSteps& steps, std::string* medium)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::close(channel[0]);
        const bool tmpfs = MountSmallTmpfs(folder);
        const char used = tmpfs ? 't' : 'l';
        (void)!::write(channel[1], &used, 1);
        ::close(channel[1]);
        if (steps.prepare)
            steps.prepare();
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered, so the child can raise it again after act without
        // privileges.
        const rlim_t before = limit.rlim_cur;
        if (tmpfs) {
            if (!Fill(folder))
                ::_exit(2);
        } else {
            // The default action of SIGXFSZ would kill the child at its first write.
            std::signal(SIGXFSZ, SIG_IGN);
            limit.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (steps.act)
            steps.act();
        if (tmpfs) {
            ::unlink((folder + kFiller).c_str());
        } else {
            limit.rlim_cur = before;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (steps.verify)
            steps.verify();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    ::close(channel[1]);
    char used = 0;
    if (::read(channel[0], &used, 1) != 1)
        used = 0;
    ::close(channel[0]);
    if (medium)
        *medium = used == 't' ? "tmpfs" : "file size limit";
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    // A child killed by a signal fails here too, as WIFEXITED is false for it.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
