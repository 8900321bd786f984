#include "platform/InterruptedSaves.h"

#include "platform/CopyData.h"
#include "platform/FileReplaceInternal.h"
#include "platform/FoundFile.h"
#include "platform/SaveCopyFolder.h"
#include "platform/SaveRecord.h"
#include "platform/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// The whole record: a checksum of 8 bytes for each page of the file, and little else.
bool ReadAll(int fd, std::string& text)
{
    constexpr off_t kLongest = off_t(1) << 30;
    struct stat st;
    if (Sys::Fstat(fd, st) != 0 || st.st_size > kLongest)
        return false;
    text.assign(static_cast<size_t>(st.st_size), '\0');
    return Sys::ReadAllAt(fd, text.data(), text.size(), 0) == 0;
}
} // namespace

namespace
{
using EOutcome = SInterruptedSave::EOutcome;

// Another save holds the lock: it runs now. Any other refusal is a file system without these
// locks, taken as the save takes it.
bool HeldByASave(int fd)
{
    return !TryLock(fd) && IsLockedOut(errno);
}

// Why a record or copy of the folder may not be used: "" where it may (the user's own file, no
// link, one name). fd: open on name, or -1 with errno.
std::string Untrusted(int fd, int folderFd, const std::string& name)
{
    struct stat st;
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return "it is missing";
        // Why it would not open: what it is, where that says more than the error.
        if (Sys::Fstatat(folderFd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                return "it is a link";
            if (st.st_uid != ::geteuid())
                return "it is not the user's own";
        }
        return std::strerror(error);
    }
    if (const int error = Sys::Fstat(fd, st); error != 0)
        return std::strerror(error);
    if (!S_ISREG(st.st_mode))
        return "it is not a file";
    if (st.st_uid != ::geteuid())
        return "it is not the user's own";
    if (st.st_nlink != 1)
        return "it has more than one name";
    return std::string();
}

int OpenIn(int folderFd, const std::string& name, int flags)
{
    return Sys::Openat(folderFd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// A record the start may use, with its copy, both open.
struct SFound
{
    SRecord record;
    std::string stem;
    int recordFd = -1;
    int copyFd = -1;
};

// Puts the copy back into the file the record names, when that is still the file the copy was
// taken of and exactly as the killed save left it. busy: another save of it runs now; why: the
// cause where the file cannot be reached.
EOutcome PutBackOne(const SRecord& record, int copyFd, char* buffer, bool& busy, std::string& why)
{
    // Only the very file the copy was taken of is written: nothing else is even opened, and
    // nothing is made.
    CFoundFile file;
    if (const int error = file.Open(record.path, CFoundFile::EDangling::Refuse); error != 0) {
        if (error == ELOOP)
            return EOutcome::Changed;   // a link there now: another file
        why = std::strerror(error);
        return EOutcome::OutOfReach;   // its folder gone or not mounted yet, or not open to the user now
    }
    if (!file.Exists()) {
        // Its folder there but on another file system than the file was: not mounted yet.
        struct stat folder;
        if (Sys::Fstat(file.FolderFd(), folder) == 0 && folder.st_dev != record.device) {
            why = std::strerror(ENOENT);
            return EOutcome::OutOfReach;
        }
        return EOutcome::Changed;
    }
    if (!file.IsFile())
        return EOutcome::Changed;
    const int fd = OpenAsThePlainWrite(file, O_NONBLOCK);
    if (fd < 0)
        return file.Stat().st_dev == record.device && file.Stat().st_ino == record.inode ? EOutcome::Failed
                                                                                         : EOutcome::Changed;
    struct stat st;
    unsigned long long generation = GenerationOf(fd);
    EOutcome outcome = EOutcome::Changed;
    if (Sys::Fstat(fd, st) == 0) {
        if (g_identityHook)
            g_identityHook(st, generation);
        // Another file under the same inode number is another file.
        const bool same = st.st_dev == record.device && st.st_ino == record.inode && generation == record.generation;
        if (!same) {
            outcome = EOutcome::Changed;
        } else if (HeldByASave(fd)) {
            busy = true;   // another save of it runs: the next start sees to it
        } else if (!AsTheSaveLeftIt(fd, copyFd, record)) {
            // Written since (its later bytes stay), or after a restart torn beyond its record.
            outcome = SameBoot(record) ? EOutcome::Changed : EOutcome::NotAsLeft;
        } else {
            int error = Announce(nullptr, EStep::PutBack, record.size);
            if (error == 0)
                error = CopyRange(copyFd, 0, fd, 0, record.size, buffer);
            if (error == 0)
                error = Sys::Ftruncate(fd, record.size);
            if (error == 0)
                error = Announce(nullptr, EStep::SyncPutBack, record.size);
            if (error == 0)
                error = SyncFile(fd);
            // The mode it had, where the user may give it (a write drops the set-ID bits).
            if (error == 0)
                (void)Sys::GiveMode(fd, record.mode);
            outcome = error == 0 ? EOutcome::PutBack : EOutcome::Failed;
        }
    }
    ::close(fd);
    return outcome;
}

// The names in the folder a start looks at.
void ListFolder(int folderFd, std::vector<std::string>& records, std::vector<std::string>& strays)
{
    // A folder that cannot be read whole keeps what it holds for a later start.
    std::vector<std::string> names;
    (void)Sys::ReadFolder(folderFd, names);
    for (const std::string& name : names) {
        if (EndsWith(name, kRecordSuffix))
            records.push_back(name);
        else if (EndsWith(name, ".part") || EndsWith(name, ".partrecord") || EndsWith(name, kCopySuffix))
            strays.push_back(name);
    }
}
} // namespace

void SetIdentityHook(IdentityHook hook)
{
    g_identityHook = std::move(hook);
}

std::vector<SInterruptedSave> PutBackInterruptedSaves()
{
    std::vector<SInterruptedSave> told;
    const std::string folder = SaveCopyFolder();
    struct stat folderSt, openSt;
    if (Sys::Fstatat(AT_FDCWD, folder.c_str(), folderSt, AT_SYMLINK_NOFOLLOW) != 0)
        return told;
    const int folderFd = Sys::Openat(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Another's folder, or one others may write in, holds nothing the start may trust; one the
    // others may only read is made the user's alone, as a save makes it.
    if (folderFd < 0 || Sys::Fstat(folderFd, openSt) != 0 || openSt.st_ino != folderSt.st_ino ||
        openSt.st_dev != folderSt.st_dev || !S_ISDIR(openSt.st_mode) || openSt.st_uid != ::geteuid() ||
        (openSt.st_mode & 0022) != 0 || ((openSt.st_mode & 0077) != 0 && Sys::Fchmod(folderFd, 0700) != 0)) {
        if (folderFd >= 0)
            ::close(folderFd);
        SInterruptedSave notOwn;
        notOwn.outcome = EOutcome::NotOwn;
        notOwn.path = folder;
        told.push_back(notOwn);
        return told;
    }
    std::vector<std::string> records, strays;
    ListFolder(folderFd, records, strays);
    // What cannot be used is told once and kept apart, where no start looks again.
    const auto keepApart = [&](const std::string& why, const std::string& name, const std::string& path) {
        SInterruptedSave save;
        save.outcome = EOutcome::Unusable;
        save.path = path;
        save.item = folder + "/" + name;
        save.why = why;
        const std::string apart = name + kUnusedSuffix;
        save.copy = Sys::Renameat(folderFd, name.c_str(), folderFd, apart.c_str()) == 0 ? folder + "/" + apart
                                                                                        : save.item;
        told.push_back(save);
    };
    std::vector<SFound> usable;
    for (const std::string& recordName : records) {
        const std::string stem = recordName.substr(0, recordName.size() - (sizeof kRecordSuffix - 1));
        const std::string copyName = stem + kCopySuffix;
        const bool hasCopy = std::erase(strays, copyName) > 0;
        SFound found;
        found.stem = stem;
        found.recordFd = OpenIn(folderFd, recordName, O_RDWR);
        std::string why = Untrusted(found.recordFd, folderFd, recordName);
        // A save under way holds its record.
        if (why.empty() && HeldByASave(found.recordFd)) {
            ::close(found.recordFd);
            continue;
        }
        std::string text;
        if (why.empty() && (!ReadAll(found.recordFd, text) || !ParseRecord(text, found.record)))
            why = "it is not a record of a save";
        std::string path = why.empty() ? found.record.path : std::string();
        if (why.empty()) {
            found.copyFd = hasCopy ? OpenIn(folderFd, copyName, O_RDONLY) : -1;
            if (!hasCopy)
                errno = ENOENT;
            const std::string copyWhy = Untrusted(found.copyFd, folderFd, copyName);
            struct stat copySt;
            if (!copyWhy.empty())
                why = "its copy " + copyName + (copyWhy == "it is missing" ? " is missing" : ": " + copyWhy);
            else if (Sys::Fstat(found.copyFd, copySt) != 0 || static_cast<uint64_t>(copySt.st_size) != found.record.size)
                why = "its copy " + copyName + " is not whole";
        }
        if (!why.empty()) {
            if (found.recordFd >= 0)
                ::close(found.recordFd);
            if (found.copyFd >= 0)
                ::close(found.copyFd);
            keepApart(why, recordName, path);
            if (hasCopy)
                keepApart(why.rfind("its copy", 0) == 0 ? why : "its record " + recordName + " cannot be used", copyName,
                          path);
            continue;
        }
        usable.push_back(std::move(found));
    }
    // Newest first: a later save's put-back goes before the earlier one's.
    std::sort(usable.begin(), usable.end(), [](const SFound& a, const SFound& b) {
        return a.record.order != b.record.order ? a.record.order > b.record.order : a.stem > b.stem;
    });
    std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kPieceBytes);
    for (SFound& found : usable) {
        const std::string recordName = found.stem + kRecordSuffix, copyName = found.stem + kCopySuffix;
        SInterruptedSave save;
        save.path = found.record.path;
        bool busy = false;
        save.outcome = PutBackOne(found.record, found.copyFd, buffer.get(), busy, save.why);
        ::close(found.copyFd);
        if (busy) {
            ::close(found.recordFd);
            continue;
        }
        if (save.outcome == EOutcome::PutBack) {
            Sys::Unlinkat(folderFd, recordName.c_str());
            Sys::Unlinkat(folderFd, copyName.c_str());
        } else if (save.outcome == EOutcome::OutOfReach) {
            // Both stay as they are, for a later start.
            save.copy = folder + "/" + copyName;
        } else {
            // Kept under a name of its own, and told once.
            const std::string kept = KeptCopyName(found.stem, LeafOf(found.record.path));
            const bool renamed = Sys::Renameat(folderFd, copyName.c_str(), folderFd, kept.c_str()) == 0;
            save.copy = folder + "/" + (renamed ? kept : copyName);
            Sys::Unlinkat(folderFd, recordName.c_str());
        }
        ::close(found.recordFd);
        told.push_back(save);
    }
    // What a save killed before its copy was whole left: its file was never written. What is
    // not the user's own is told and kept apart.
    for (const std::string& name : strays) {
        const int fd = OpenIn(folderFd, name, O_RDWR);
        if (const std::string why = Untrusted(fd, folderFd, name); !why.empty())
            keepApart(why, name, std::string());
        else if (!HeldByASave(fd))
            Sys::Unlinkat(folderFd, name.c_str());
        if (fd >= 0)
            ::close(fd);
    }
    SyncFolder(folderFd);
    ::close(folderFd);
    return told;
}

std::string InterruptedSaveText(const SInterruptedSave& save)
{
    const std::string start = "The save of " + save.path + " was interrupted; ";
    switch (save.outcome) {
    case EOutcome::PutBack:
        break;
    case EOutcome::Changed:
        return start + "the file has changed since, so its earlier version is kept in " + save.copy + ".";
    case EOutcome::NotAsLeft:
        return start + "the file is not as that save left it, so its earlier version is kept in " + save.copy + ".";
    case EOutcome::Failed:
        return start + "its earlier version could not be put back and is kept in " + save.copy + ".";
    case EOutcome::OutOfReach:
        return start + save.path + " cannot be reached now (" + save.why + "), so its earlier version stays in " +
               save.copy + " for a later start";
    case EOutcome::Unusable:
        return (save.path.empty() ? std::string() : start) + save.item + " cannot be used (" + save.why +
               "), so it is kept apart as " + save.copy + ".";
    case EOutcome::NotOwn:
        return save.path + " is not the user's own: nothing in it is put back";
    }
    return start + "its earlier version was put back.";
}
} // namespace FileReplace
