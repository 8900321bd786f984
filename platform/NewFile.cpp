#include "platform/NewFile.h"

#include "platform/CarryOver.h"
#include "platform/FileReplaceInternal.h"
#include "platform/FoundFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplace
{
using namespace Internal;

namespace Internal
{
// A new file in folderFd, open for reading and writing: unnamed where allowed and the file
// system has them (linked later through /proc, without which it could never get a name);
// else under name, made exclusively (madeName tells which). -1 with errno.
int OpenNew(int folderFd, const std::string& name, mode_t mode, bool unnamedAllowed, std::string& madeName)
{
    if (unnamedAllowed && UnnamedFilesAllowed() && HaveProc()) {
        const int fd = ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0) {
            madeName.clear();
            return fd;
        }
    }
    const int fd = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0)
        madeName = name;
    return fd;
}

// Gives an unnamed file a name in folderFd: 0 or the errno.
int LinkUnnamed(int fd, int folderFd, const std::string& name)
{
    return ::linkat(AT_FDCWD, ProcPath(fd).c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}


// A hidden name beside a file that nothing has yet: "." + its name (cut so that the whole stays
// within a name's longest) + "." + random letters.
std::string TemporaryName(const std::string& name)
{
    return "." + name.substr(0, 200) + "." + RandomLetters();
}
} // namespace Internal

CNewFile::~CNewFile()
{
    Abort();
}

int CNewFile::Create(const CFoundFile& target, mode_t mode)
{
    Abort();
    m_target = &target;
    m_committed = false;
    const int folderFd = target.FolderFd();
    if (folderFd < 0)
        return EBADF;
    for (int tries = 0; tries < 100; ++tries) {
        m_fd = OpenNew(folderFd, TemporaryName(target.Leaf()), mode, tries == 0, m_tempName);
        if (m_fd >= 0) {
            m_unnamed = m_tempName.empty();
            return 0;
        }
        if (errno != EEXIST)
            break;
    }
    return errno;
}

int CNewFile::Commit(EPlace place)
{
    if (m_fd < 0 || !m_target || m_committed)
        return EBADF;
    struct stat st;
    const uint64_t size = ::fstat(m_fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    int error = Announce(&m_ownHook, EStep::SyncNew, size);
    if (error == 0)
        error = SyncFile(m_fd);
    if (error == 0)
        error = Announce(&m_ownHook, EStep::Rename, size);
    if (error == 0)
        error = PutInPlace(place);
    if (error != 0) {
        Abort();
        return error;
    }
    m_committed = true;
    ::close(m_fd);
    m_fd = -1;
    // The new name reaches the disk too.
    error = Announce(&m_ownHook, EStep::SyncFolder, size);
    return error != 0 ? error : SyncFolder(m_target->FolderFd());
}

int CNewFile::PutInPlace(EPlace place)
{
    const CFoundFile& target = *m_target;
    const int folderFd = target.FolderFd();
    const std::string& leaf = target.Leaf();
    if (place == EPlace::CreateNew) {
        // A link fails on a name that is taken, so a file that came meanwhile stays.
        if (m_unnamed)
            return LinkUnnamed(m_fd, folderFd, leaf);
        if (::linkat(folderFd, m_tempName.c_str(), folderFd, leaf.c_str(), 0) != 0)
            return errno;
        ::unlinkat(folderFd, m_tempName.c_str(), 0);
        m_tempName.clear();
        return 0;
    }
    // Over the file that was found, while its name still leads to it; a name free when found
    // that a file took since is taken over, as the plain write would.
    const auto renameOver = [&](const std::string& from) {
        if (target.Exists())
            return RenameOver(folderFd, from, target);
        return ::renameat(folderFd, from.c_str(), folderFd, leaf.c_str()) == 0 ? 0 : errno;
    };
    if (!m_unnamed) {
        const int error = renameOver(m_tempName);
        if (error == 0)
            m_tempName.clear();
        return error;
    }
    // No file there: the new one gets the name and no other.
    if (!target.Exists()) {
        if (const int error = LinkUnnamed(m_fd, folderFd, leaf); error != EEXIST)
            return error;
    }
    // The link and the rename follow each other at once: no step of ours between them.
    for (int tries = 0; tries < 100; ++tries) {
        const std::string name = TemporaryName(leaf);
        if (const int error = LinkUnnamed(m_fd, folderFd, name); error != 0) {
            if (error == EEXIST)
                continue;
            return error;
        }
        m_tempName = name;
        const int error = renameOver(name);
        if (error == 0)
            m_tempName.clear();
        return error;
    }
    return EEXIST;
}

void CNewFile::Abort()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempName.empty() && m_target && m_target->FolderFd() >= 0)
        ::unlinkat(m_target->FolderFd(), m_tempName.c_str(), 0);
    m_tempName.clear();
    m_unnamed = false;
}
} // namespace FileReplace
