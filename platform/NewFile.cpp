#include "platform/NewFile.h"

#include "platform/CarryOver.h"
#include "platform/FileReplaceInternal.h"
#include "platform/FoundFile.h"
#include "platform/SaveCopyFolder.h"
#include "platform/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileReplace
{
using namespace Internal;

namespace
{
// The two ways a new file is made in folderFd, open for reading and writing: unnamed, and under
// a name not yet there. -1 with errno.
int OpenUnnamed(int folderFd, mode_t mode)
{
    return Sys::Openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

int OpenNamed(int folderFd, const std::string& name, mode_t mode)
{
    return Sys::Openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
}
} // namespace

namespace Internal
{
// A new file in folderFd, open for reading and writing: unnamed where allowed and the file
// system has them (linked later through /proc, without which it could never get a name);
// else under name, made exclusively (madeName tells which). -1 with errno.
int OpenNew(int folderFd, const std::string& name, mode_t mode, bool unnamedAllowed, std::string& madeName)
{
    if (unnamedAllowed && UnnamedFilesAllowed() && HaveProc()) {
        const int fd = OpenUnnamed(folderFd, mode);
        if (fd >= 0) {
            madeName.clear();
            return fd;
        }
    }
    const int fd = OpenNamed(folderFd, name, mode);
    if (fd >= 0)
        madeName = name;
    return fd;
}

// Gives an unnamed file a name in folderFd: 0 or the errno.
int LinkUnnamed(int fd, int folderFd, const std::string& name)
{
    return Sys::Linkat(AT_FDCWD, ProcPath(fd).c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW);
}


// A hidden name beside a file that nothing has yet: "." + its name (cut so that the whole stays
// within a name's longest) + "." + the program's name + "-" + random letters.
std::string TemporaryName(const std::string& name)
{
    return "." + name.substr(0, 200) + "." + ProgramName() + "-" + RandomLetters();
}
} // namespace Internal

namespace
{
constexpr char kNewFileSuffix[] = ".newfile";
constexpr size_t kLetters = 8;   // RandomLetters'

// A name TemporaryName of this program gives.
bool IsHiddenName(const std::string& name)
{
    const std::string mark = "." + ProgramName() + "-";
    if (name.size() < 2 + mark.size() + kLetters || name[0] != '.' || name.find('/') != std::string::npos)
        return false;
    const size_t letters = name.size() - kLetters;
    if (name.compare(letters - mark.size(), mark.size(), mark) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(letters), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

enum class ELeft
{
    Removed,   // it was left, and is gone now (or was not there)
    Held,      // a process holds it: its save goes on
    Other,     // not a file of the user's own with one name: left alone
};

// The hidden file name in folderFd removed, when it is the user's own with one name and no
// process holds it (while its new file is open, a process holds its lock).
ELeft RemoveIfLeft(int folderFd, const std::string& name)
{
    struct stat st;
    if (const int error = Sys::Fstatat(folderFd, name.c_str(), st, AT_SYMLINK_NOFOLLOW); error != 0)
        return error == ENOENT ? ELeft::Removed : ELeft::Other;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)
        return ELeft::Other;
    const int fd = Sys::Openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return ELeft::Other;
    struct stat opened;
    ELeft left = ELeft::Other;
    if (Sys::Fstat(fd, opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
        const int probe = Sys::LockToRead(fd);
        left = probe == 0 ? ELeft::Removed : IsLockedOut(probe) ? ELeft::Held : ELeft::Other;
    }
    ::close(fd);   // the probe's lock with it
    if (left == ELeft::Removed) {
        if (const int error = Sys::Unlinkat(folderFd, name.c_str()); error != 0 && error != ENOENT)
            left = ELeft::Other;
    }
    return left;
}

// The value of "key=" in a record's text; "" none.
std::string ValueOf(const std::string& text, const std::string& key)
{
    const std::string start = key + "=";
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, start.size(), start) == 0)
            return text.substr(at + start.size(), end - at - start.size());
        at = end + 1;
    }
    return std::string();
}
} // namespace

void RemoveLeftHiddenNames(int folderFd)
{
    // Those read before a failure are removed all the same.
    std::vector<std::string> names;
    (void)Sys::ReadFolder(folderFd, names);
    for (const std::string& name : names)
        if (IsHiddenName(name))
            (void)RemoveIfLeft(folderFd, name);
}

void RemoveLeftNewFiles()
{
    const std::string folder = SaveCopyFolder();
    const int folderFd = Sys::Openat(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return;
    // Only a folder no one else may write into says what the user's files are.
    struct stat st;
    std::vector<std::string> names;
    if (Sys::Fstat(folderFd, st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0)
        (void)Sys::ReadFolder(folderFd, names);
    for (const std::string& recordName : names) {
        if (!EndsWith(recordName, kNewFileSuffix))
            continue;
        const int recordFd = Sys::Openat(folderFd, recordName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat recordSt;
        // A record of a save under way is held by it.
        if (recordFd < 0 || Sys::Fstat(recordFd, recordSt) != 0 || !S_ISREG(recordSt.st_mode) ||
            recordSt.st_uid != ::geteuid() || recordSt.st_nlink != 1 || !TryLock(recordFd)) {
            if (recordFd >= 0)
                ::close(recordFd);
            continue;
        }
        char bytes[8192];
        const ssize_t got = Sys::Pread(recordFd, bytes, sizeof bytes, 0);
        const std::string text(bytes, got > 0 ? static_cast<size_t>(got) : 0);
        const std::string in = ValueOf(text, "folder"), name = ValueOf(text, "name");
        bool done = true;   // nothing left that the record could still name
        if (!in.empty() && in[0] == '/' && IsHiddenName(name)) {
            // A folder not there has nothing left in it; one out of reach now is tried again later.
            const int inFd = OpenFolder(in);
            done = inFd >= 0 ? RemoveIfLeft(inFd, name) != ELeft::Held : errno == ENOENT;
            if (inFd >= 0)
                ::close(inFd);
        }
        if (done)
            (void)Sys::Unlinkat(folderFd, recordName.c_str());
        ::close(recordFd);
    }
    ::close(folderFd);
}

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
    int error = 0;
    if (UnnamedFilesAllowed() && HaveProc())
        m_fd = OpenUnnamed(folderFd, mode);
    // Without unnamed files: a hidden name, written down before the file is made.
    for (int tries = 0; m_fd < 0 && tries < 100; ++tries) {
        const std::string name = TemporaryName(target.Leaf());
        Remember(name);
        m_fd = OpenNamed(folderFd, name, mode);
        error = errno;
        if (m_fd >= 0) {
            m_tempName = name;
            break;
        }
        Forget();
        if (error != EEXIST)
            break;
    }
    if (m_fd < 0)
        return error;
    m_unnamed = m_tempName.empty();
    // Held while it is open where it will have a hidden name (named, or linked under one on its
    // way over a file): a hidden name that nobody holds was left by a process gone.
    if (!m_unnamed || target.Exists())
        (void)TryLock(m_fd);
    return 0;
}

int CNewFile::Commit(EPlace place, ESync sync)
{
    if (m_fd < 0 || !m_target || m_committed)
        return EBADF;
    struct stat st;
    const uint64_t size = Sys::Fstat(m_fd, st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    int error = 0;
    if (sync == ESync::Now) {
        error = Announce(&m_ownHook, EStep::SyncNew, size);
        if (error == 0)
            error = SyncFile(m_fd);
    }
    if (error == 0)
        error = Announce(&m_ownHook, EStep::Rename, size);
    if (error == 0)
        error = PutInPlace(place);
    if (error != 0) {
        Abort();
        return error;
    }
    m_committed = true;
    Forget();
    ::close(m_fd);
    m_fd = -1;
    if (sync == ESync::Later)
        return 0;
    // The new name reaches the disk too.
    error = Announce(&m_ownHook, EStep::SyncFolder, size);
    return error != 0 ? error : SyncFolder(m_target->FolderFd());
}

// The named file's hidden name written down in the copies' folder, so that the program's next
// start removes it where a kill leaves it. Without a copies' folder (no home) it goes unwritten:
// the next save into the folder finds it by its pattern.
void CNewFile::Remember(const std::string& name)
{
    Forget();
    const std::string folder = SaveCopyFolder();
    if (MakeSaveCopyFolder(folder) != 0)
        return;
    m_recordFolderFd = Sys::Openat(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    for (int tries = 0; m_recordFolderFd >= 0 && m_recordFd < 0 && tries < 100; ++tries) {
        m_recordName = "newfile-" + RandomLetters() + kNewFileSuffix;
        m_recordFd = Sys::Openat(m_recordFolderFd, m_recordName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 0600);
        if (m_recordFd < 0 && errno != EEXIST)
            break;
    }
    const std::string text = "folder=" + FolderOf(m_target->Name()) + "\nname=" + name + "\n";
    if (m_recordFd < 0 || !TryLock(m_recordFd) || WriteAllAt(m_recordFd, text.data(), text.size(), 0) != 0)
        Forget();
}

void CNewFile::Forget()
{
    if (m_recordFd >= 0) {
        (void)Sys::Unlinkat(m_recordFolderFd, m_recordName.c_str());
        ::close(m_recordFd);
    }
    if (m_recordFolderFd >= 0)
        ::close(m_recordFolderFd);
    m_recordFd = m_recordFolderFd = -1;
    m_recordName.clear();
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
        if (const int error = Sys::Linkat(folderFd, m_tempName.c_str(), folderFd, leaf.c_str(), 0); error != 0)
            return error;
        (void)Sys::Unlinkat(folderFd, m_tempName.c_str());
        m_tempName.clear();
        return 0;
    }
    // Over the file that was found, while its name still leads to it; a name free when found
    // that a file took since is taken over, as the plain write would.
    const auto renameOver = [&](const std::string& from) {
        if (target.Exists())
            return RenameOver(folderFd, from, target);
        return Sys::Renameat(folderFd, from.c_str(), folderFd, leaf.c_str());
    };
    if (!m_unnamed) {
        const int error = renameOver(m_tempName);
        if (error == 0)
            m_tempName.clear();
        return error;
    }
    // No file there: the new one gets the name and no other; where one came meanwhile, it goes
    // by a hidden name, held as such names are.
    if (!target.Exists()) {
        if (const int error = LinkUnnamed(m_fd, folderFd, leaf); error != EEXIST)
            return error;
        (void)TryLock(m_fd);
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
        (void)Sys::Unlinkat(m_target->FolderFd(), m_tempName.c_str());
    m_tempName.clear();
    m_unnamed = false;
    Forget();
}
} // namespace FileReplace
