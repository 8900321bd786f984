#include "platform/FoundFile.h"

#include "platform/FileReplaceInternal.h"
#include "platform/SystemCalls.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplace
{
using namespace Internal;

namespace
{
// fd where it is open on the file whose status is found; else closed, -1 with errno (EBUSY:
// another file).
int IfTheFound(int fd, const struct stat& found)
{
    if (fd < 0)
        return -1;
    struct stat st;
    int error = Sys::Fstat(fd, st);
    if (error == 0 && (st.st_dev != found.st_dev || st.st_ino != found.st_ino))
        error = EBUSY;
    if (error == 0)
        return fd;
    ::close(fd);
    errno = error;
    return -1;
}
} // namespace

CFoundFile::~CFoundFile()
{
    Close();
}

int CFoundFile::Open(const std::string& path, EDangling dangling)
{
    // EBUSY: what the walk found was replaced under its name meanwhile (another program's save
    // by rename): the walk is made again, as a plain open made a moment later would find the
    // file that took the name.
    constexpr int kWalks = 100;
    int error = EBUSY;
    for (int walk = 0; walk < kWalks && error == EBUSY; ++walk) {
        Close();
        error = Walk(path, dangling);
    }
    return error;
}

void CFoundFile::Close()
{
    if (m_pathFd >= 0)
        ::close(m_pathFd);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_pathFd = m_folderFd = -1;
    m_stat = {};
    m_name.clear();
    m_leaf.clear();
}

int CFoundFile::Walk(const std::string& path, EDangling dangling)
{
    if (path.empty())
        return ENOENT;
    // The kernel's walk, and its protection of links in shared folders, as for a plain open.
    const int fd = Sys::Openat(AT_FDCWD, path.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) {
        m_pathFd = fd;
        if (const int error = Sys::Fstat(fd, m_stat); error != 0)
            return error;
        m_name = Absolute(path);
        if (!S_ISREG(m_stat.st_mode))
            return 0;
        // The file's own name, from what the open found; its folder must hold that file.
        if (std::string self = HaveProc() ? ReadLink(ProcPath(fd)) : std::string(); !self.empty() && self[0] == '/') {
            m_name = self;
        } else if (char* real = ::realpath(path.c_str(), nullptr)) {
            m_name = real;
            std::free(real);
        }
        m_leaf = LeafOf(m_name);
        m_folderFd = OpenFolder(FolderOf(m_name));
        if (m_folderFd < 0)
            return errno;
        return CheckName();
    }
    if (errno != ENOENT)
        return errno;
    // Nothing there: the kernel followed every link on the way. A link to a name not there
    // makes that name, as the plain write makes it.
    std::string at = Absolute(path);
    struct stat st;
    int error = 0;
    for (int hops = 0; (error = Sys::Fstatat(AT_FDCWD, at.c_str(), st, AT_SYMLINK_NOFOLLOW)) == 0; ++hops) {
        if (!S_ISLNK(st.st_mode) || hops >= 40)
            return S_ISLNK(st.st_mode) ? ELOOP : EBUSY;   // a file came meanwhile
        if (dangling == EDangling::Refuse)
            return ELOOP;
        const std::string named = ReadLink(at);
        if (named.empty())
            return ENOENT;
        at = named[0] == '/' ? named : FolderOf(at) + "/" + named;
    }
    if (error != ENOENT)
        return error;
    // Still nothing there for the kernel, whose walk still follows the links.
    if (const int again = Sys::Openat(AT_FDCWD, path.c_str(), O_PATH | O_CLOEXEC); again >= 0 || errno != ENOENT) {
        if (again >= 0)
            ::close(again);
        return again >= 0 ? EBUSY : errno;
    }
    m_name = at;
    m_leaf = LeafOf(at);
    m_folderFd = OpenFolder(FolderOf(at));
    return m_folderFd >= 0 ? 0 : errno;
}

std::string CFoundFile::SelfPath() const
{
    return m_pathFd >= 0 && HaveProc() ? ProcPath(m_pathFd) : m_name;
}

int CFoundFile::Reopen(int flags) const
{
    if (m_pathFd < 0) {
        errno = ENOENT;
        return -1;
    }
    return IfTheFound(HaveProc() ? Sys::Openat(AT_FDCWD, ProcPath(m_pathFd).c_str(), flags | O_CLOEXEC)
                                 : Sys::Openat(m_folderFd, m_leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC),
                      m_stat);
}

int CFoundFile::WriteRefusal() const
{
    if (!Exists())
        return 0;
    if (S_ISDIR(m_stat.st_mode))
        return EISDIR;
    if (!S_ISREG(m_stat.st_mode))
        return ENXIO;
    // The rename over the file needs only its folder: the file's own permissions are asked
    // here. Root passes every access check, but a file without a write bit stays read-only.
    if ((m_stat.st_mode & 0222) == 0)
        return EACCES;
    return Sys::Faccessat(AT_FDCWD, SelfPath().c_str(), W_OK, AT_EACCESS);
}

int CFoundFile::CheckName() const
{
    struct stat st;
    if (m_folderFd < 0 || Sys::Fstatat(m_folderFd, m_leaf.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0 ||
        st.st_dev != m_stat.st_dev || st.st_ino != m_stat.st_ino)
        return EBUSY;
    return 0;
}

namespace Internal
{
// The found file opened for reading and writing by its name in its folder, no link followed;
// with O_CREAT among flags (without O_EXCL) as the plain write opens it, so that the kernel's
// own rules for files of others in shared folders decide. -1 with errno, EBUSY where the name
// leads to another file now.
int OpenAsThePlainWrite(const CFoundFile& file, int flags)
{
    return IfTheFound(Sys::Openat(file.FolderFd(), file.Leaf().c_str(),
                                  O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | flags, 0666),
                      file.Stat());
}
} // namespace Internal
} // namespace FileReplace
