/*
 * Makes one file system object per way an open or read can fail, and pairs each path with its
 * expected message. The folder must exist, and missing.tqd is simply never created in it.
 */
#include "tests/support/app/UnopenablePaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::vector<SUnopenablePath> MakeUnopenablePaths(const CString& folder)
{
    const auto at = [&](const char* name) { return folder + "/" + name; };
    ::mkfifo(at("fifo.tqd").GetString(), 0600);
    ::mkdir(at("folder.tqd").GetString(), 0700);
    ::symlink("/dev/null", at("device.tqd").GetString());
    // Reading a process's memory at address 0 fails with an I/O error.
    ::symlink("/proc/self/mem", at("unreadable.tqd").GetString());
    std::vector<SUnopenablePath> paths = {
        {at("missing.tqd"), "File not found - " + at("missing.tqd")},
        {at("fifo.tqd"), "Not an ordinary file - " + at("fifo.tqd")},
        {at("folder.tqd"), "A folder, not a file - " + at("folder.tqd")},
        {at("device.tqd"), "Not an ordinary file - " + at("device.tqd")},
        {at("unreadable.tqd"), "Can't read the file - " + at("unreadable.tqd")},
    };
    if (::geteuid() != 0) {
        // Mode 0 does not bind the descriptor that creates the file, so this open succeeds; only
        // later opens are refused.
        const int fd = ::open(at("locked.tqd").GetString(), O_CREAT | O_WRONLY | O_CLOEXEC, 0);
        if (fd >= 0)
            ::close(fd);
        paths.push_back({at("locked.tqd"), "Access denied - " + at("locked.tqd")});
    }
    return paths;
}
