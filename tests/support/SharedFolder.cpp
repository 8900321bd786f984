/*
 * Switches two kernel settings for the life of an object, and runs test work in a forked child on
 * a tmpfs of its own. The constructor takes a file lock, reads the old values and only then
 * writes; the destructor puts them back before it gives up the lock, so the next holder does not
 * take the changed values for the old ones.
 */
#include "tests/support/SharedFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char kSetting[] = "/proc/sys/fs/protected_symlinks";
const char kRegularSetting[] = "/proc/sys/fs/protected_regular";
const char kLock[] = "/tmp/.tessaro-protected-symlinks.lock";

bool WriteSetting(const char* setting, const std::string& value)
{
    const int fd = ::open(setting, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    // close stands first so that it runs after a failed write too.
    return ::close(fd) == 0 && written;
}

std::string ReadSetting(const char* setting)
{
    char value[16] = {};
    const int fd = ::open(setting, O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? ::read(fd, value, sizeof value - 1) : -1;
    if (fd >= 0)
        ::close(fd);
    return n > 0 ? std::string(value, static_cast<size_t>(n)) : std::string();
}
} // namespace

CProtectedLinks::CProtectedLinks()
{
    m_lockFd = ::open(kLock, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Waits while another process holds the lock; only an interrupted wait is tried again.
    while (m_lockFd >= 0 && ::flock(m_lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    m_before = ReadSetting(kSetting);
    m_regularBefore = ReadSetting(kRegularSetting);
    // A setting that could not be read is not written, as there would be nothing to put back.
    m_on = !m_before.empty() && WriteSetting(kSetting, "1") && !m_regularBefore.empty() && ProtectFiles(false);
    EXPECT_TRUE(m_on) << "cannot switch " << kSetting << " on and " << kRegularSetting
                      << " off (the test needs root): " << std::strerror(errno);
}

CProtectedLinks::~CProtectedLinks()
{
    if (!m_before.empty()) {
        EXPECT_TRUE(WriteSetting(kSetting, m_before)) << "cannot put " << kSetting << " back";
    }
    if (!m_regularBefore.empty()) {
        EXPECT_TRUE(WriteSetting(kRegularSetting, m_regularBefore)) << "cannot put " << kRegularSetting << " back";
    }
    // Closing gives up the lock, so it comes after both settings.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool CProtectedLinks::ProtectFiles(bool on)
{
    return WriteSetting(kRegularSetting, on ? "1" : "0");
}

bool RunInOwnTmpfs(const std::function<void(const std::string& root)>& work)
{
    char root[] = "/tmp/tessaro-shared-XXXXXX";
    if (!::mkdtemp(root)) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        return false;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tessaro-shared", root, "tmpfs", 0, "size=64m,mode=0755") != 0) {
            ADD_FAILURE() << "cannot mount a tmpfs on " << root << " (the test needs root): " << std::strerror(errno);
            std::fflush(nullptr);
            ::_exit(1);
        }
        work(root);
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::rmdir(root);
    // The child's failures reach this process only as its exit status; a failed fork leaves status
    // 0, hence the test of child.
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
