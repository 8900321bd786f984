#include "platform/InterruptedSaves.h"

#include "platform/CopyData.h"
#include "platform/FileReplaceInternal.h"
#include "platform/FoundFile.h"
#include "platform/SaveCopyFolder.h"
#include "platform/SaveRecord.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileReplace
{
using namespace Internal;

namespace
{
IdentityHook g_identityHook;

bool ReadAll(int fd, std::string& text)
{
    text.clear();
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text.append(chunk, static_cast<size_t>(n));
        if (text.size() > 65536)
            return false;
    }
}
} // namespace

namespace
{
// A file or folder a start may trust: the user's own, no link, one name (a file), no one else's
// to write or read (a folder).
bool IsOwn(const struct stat& st, bool folder)
{
    if (st.st_uid != ::geteuid())
        return false;
    return folder ? S_ISDIR(st.st_mode) && (st.st_mode & 0077) == 0 : S_ISREG(st.st_mode) && st.st_nlink == 1;
}

int OpenOwn(int folderFd, const std::string& name, int flags)
{
    const int fd = ::openat(folderFd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !IsOwn(st, false))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Puts the copy back into the file the record names, when that is still the file the copy was
// taken of and exactly as the killed save left it. busy: another save of it runs now.
SInterruptedSave::EOutcome PutBackOne(const SRecord& record, int copyFd, char* buffer, bool& busy)
{
    using EOutcome = SInterruptedSave::EOutcome;
    // Only the very file the copy was taken of is written: nothing else is even opened.
    CFoundFile file;
    if (file.Open(record.path, CFoundFile::EDangling::Refuse) != 0 || !file.IsFile())
        return EOutcome::Changed;
    const int fd = OpenAsThePlainWrite(file, O_NONBLOCK);
    if (fd < 0)
        return file.Stat().st_dev == record.device && file.Stat().st_ino == record.inode ? EOutcome::Failed
                                                                                         : EOutcome::Changed;
    struct stat st;
    unsigned long long generation = GenerationOf(fd);
    EOutcome outcome = EOutcome::Changed;
    if (::fstat(fd, &st) == 0) {
        if (g_identityHook)
            g_identityHook(st, generation);
        // Another file under the same inode number is another file.
        const bool same = st.st_dev == record.device && st.st_ino == record.inode && generation == record.generation;
        if (!same) {
            outcome = EOutcome::Changed;
        } else if (!TryLock(fd)) {
            busy = true;   // another save of it runs: the next start sees to it
        } else if (!AsTheSaveLeftIt(fd, copyFd, record, buffer)) {
            outcome = EOutcome::Changed;   // written since: its later bytes stay
        } else {
            int error = Announce(nullptr, EStep::PutBack, record.size);
            if (error == 0)
                error = CopyRange(copyFd, 0, fd, 0, record.size, buffer);
            if (error == 0 && ::ftruncate(fd, static_cast<off_t>(record.size)) != 0)
                error = errno;
            if (error == 0)
                error = Announce(nullptr, EStep::SyncPutBack, record.size);
            if (error == 0)
                error = SyncFile(fd);
            // The mode it had, where the user may give it (a write drops the set-ID bits).
            if (error == 0 && ::fstat(fd, &st) == 0 && (st.st_mode & 07777) != record.mode)
                (void)!::fchmod(fd, record.mode);
            outcome = error == 0 ? EOutcome::PutBack : EOutcome::Failed;
        }
    }
    ::close(fd);
    return outcome;
}
} // namespace

void SetIdentityHook(IdentityHook hook)
{
    g_identityHook = std::move(hook);
}

std::vector<SInterruptedSave> PutBackInterruptedSaves()
{
    std::vector<SInterruptedSave> found;
    const std::string folder = SaveCopyFolder();
    struct stat folderSt, openSt;
    if (::lstat(folder.c_str(), &folderSt) != 0)
        return found;
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Another's folder, or one others may write in, holds nothing the start may trust.
    if (folderFd < 0 || ::fstat(folderFd, &openSt) != 0 || openSt.st_ino != folderSt.st_ino ||
        openSt.st_dev != folderSt.st_dev || !IsOwn(openSt, true)) {
        if (folderFd >= 0)
            ::close(folderFd);
        SInterruptedSave notOwn;
        notOwn.outcome = SInterruptedSave::EOutcome::NotOwn;
        notOwn.path = folder;
        found.push_back(notOwn);
        return found;
    }
    std::vector<std::string> records, strays;
    if (DIR* dir = ::fdopendir(::dup(folderFd))) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (EndsWith(name, kRecordSuffix))
                records.push_back(name);
            else if (EndsWith(name, ".part") || EndsWith(name, ".partrecord") || EndsWith(name, kCopySuffix))
                strays.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(records.begin(), records.end());
    std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kPieceBytes);
    for (const std::string& recordName : records) {
        const std::string stem = recordName.substr(0, recordName.size() - (sizeof kRecordSuffix - 1));
        const std::string copyName = stem + kCopySuffix;
        std::erase(strays, copyName);
        const int recordFd = OpenOwn(folderFd, recordName, O_RDWR);
        if (recordFd < 0)
            continue;
        std::string text;
        SRecord record;
        struct stat copySt;
        const int copyFd = OpenOwn(folderFd, copyName, O_RDONLY);
        // A save under way holds its record.
        if (!TryLock(recordFd) || !ReadAll(recordFd, text) || !ParseRecord(text, record) || copyFd < 0 ||
            ::fstat(copyFd, &copySt) != 0 || static_cast<uint64_t>(copySt.st_size) != record.size) {
            ::close(recordFd);
            if (copyFd >= 0)
                ::close(copyFd);
            continue;
        }
        SInterruptedSave save;
        save.path = record.path;
        bool busy = false;
        save.outcome = PutBackOne(record, copyFd, buffer.get(), busy);
        ::close(copyFd);
        if (busy) {
            ::close(recordFd);
            continue;
        }
        if (save.outcome == SInterruptedSave::EOutcome::PutBack) {
            ::unlinkat(folderFd, recordName.c_str(), 0);
            ::unlinkat(folderFd, copyName.c_str(), 0);
        } else {
            // Kept under a name of its own, and told once.
            const std::string kept = stem + "." + LeafOf(record.path);
            const bool renamed = ::renameat(folderFd, copyName.c_str(), folderFd, kept.c_str()) == 0;
            save.copy = folder + "/" + (renamed ? kept : copyName);
            ::unlinkat(folderFd, recordName.c_str(), 0);
        }
        ::close(recordFd);
        found.push_back(save);
    }
    // What a save killed before its copy was whole left: its file was never written.
    for (const std::string& name : strays) {
        const int fd = OpenOwn(folderFd, name, O_RDWR);
        if (fd >= 0 && TryLock(fd))
            ::unlinkat(folderFd, name.c_str(), 0);
        if (fd >= 0)
            ::close(fd);
    }
    SyncFolder(folderFd);
    ::close(folderFd);
    return found;
}

std::string InterruptedSaveText(const SInterruptedSave& save)
{
    const std::string start = "The save of " + save.path + " was interrupted; ";
    switch (save.outcome) {
    case SInterruptedSave::EOutcome::PutBack:
        break;
    case SInterruptedSave::EOutcome::Changed:
        return start + "the file has changed since, so its earlier version is kept in " + save.copy + ".";
    case SInterruptedSave::EOutcome::Failed:
        return start + "its earlier version could not be put back and is kept in " + save.copy + ".";
    case SInterruptedSave::EOutcome::NotOwn:
        return save.path + " is not the user's own: nothing in it is put back";
    }
    return start + "its earlier version was put back.";
}
} // namespace FileReplace
