#include "platform/FileReplaceInternal.h"

#include "platform/FileReplaceSeam.h"
#include "platform/SystemCalls.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplace::Internal
{
bool EndsWith(const std::string& text, const char* end)
{
    const size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    const std::string folder = cwd;
    return (folder == "/" ? std::string() : folder) + "/" + path;
}

std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

bool HaveProc()
{
    static const bool have = ::access("/proc/self/fd", X_OK) == 0;
    return have;
}

std::string ReadLink(const std::string& path)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t n = Sys::Readlinkat(AT_FDCWD, path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size())
        return std::string();
    target.resize(static_cast<size_t>(n));
    return target;
}

// A folder open for reading, or where it may not be read only for the calls at it.
int OpenFolder(const std::string& folder)
{
    int fd = Sys::Openat(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = Sys::Openat(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// A folder's sync; one that cannot be synced (opened only for the calls at it, a file system
// without) counts as done.
int SyncFolder(int fd)
{
    const int error = SyncFile(fd);
    return error == EINVAL || error == EBADF ? 0 : error;
}

bool TryLock(int fd)
{
    const int error = Sys::Lock(fd);
    errno = error;
    return error == 0;
}

bool IsLockedOut(int error)
{
    return error == EAGAIN || error == EACCES;
}

std::string RandomLetters()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
        random = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(::time(nullptr));
    std::string letters;
    for (int i = 0; i < 8; ++i, random /= sizeof kLetters - 1)
        letters += kLetters[random % (sizeof kLetters - 1)];
    return letters;
}

int WriteAllAt(int fd, const char* bytes, size_t size, off_t offset)
{
    return Sys::WriteAllAt(fd, bytes, size, static_cast<uint64_t>(offset));
}


// The generation of a file's inode where the file system keeps one (a new file under a freed
// inode number has another); 0 where not.
unsigned long long GenerationOf(int fd)
{
    unsigned int generation = 0;
    return Sys::Generation(fd, generation) == 0 ? generation + 1ULL : 0ULL;
}
} // namespace FileReplace::Internal
