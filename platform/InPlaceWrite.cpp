#include "platform/InPlaceWrite.h"

#include "platform/CopyData.h"
#include "platform/FileReplaceInternal.h"
#include "platform/FoundFile.h"
#include "platform/SaveCopyFolder.h"
#include "platform/SaveRecord.h"
#include "platform/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace FileReplace
{
using namespace Internal;

namespace
{
// A new file of the user's own in folderFd, unnamed where the file system has them.
int MakeUnnamed(int folderFd, std::string& name, const std::string& stem, const char* suffix)
{
    return OpenNew(folderFd, stem + suffix, 0600, true, name);
}

// Gives an unnamed file the name (a named one is there under it already).
int NameIt(int fd, int folderFd, const std::string& current, const std::string& name)
{
    if (!current.empty())
        return current == name ? 0 : Sys::Renameat(folderFd, current.c_str(), folderFd, name.c_str());
    return LinkUnnamed(fd, folderFd, name);
}
} // namespace

CInPlaceWrite::CInPlaceWrite() = default;

CInPlaceWrite::~CInPlaceWrite()
{
    if (m_fd >= 0 && !m_finished)
        PutBack();
    RemoveCopy();
    if (m_copyFolderFd >= 0)
        ::close(m_copyFolderFd);
    if (m_fd >= 0)
        ::close(m_fd);
}

int CInPlaceWrite::Step(EStep step, uint64_t bytes) const
{
    return Announce(&m_ownHook, step, bytes);
}

int CInPlaceWrite::Begin(const CFoundFile& file)
{
    m_path = file.Name();
    m_fd = OpenAsThePlainWrite(file, O_CREAT | O_NONBLOCK);
    if (m_fd < 0)
        return errno;
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return errno;
    // Another save of this file: it is waited for, a bounded while, as a real process.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
    while (!TryLock(m_fd)) {
        if (!IsLockedOut(errno))
            break;   // a file system without these locks
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(m_fd);
            m_fd = -1;
            return kInUse;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // As the other save left it.
    if (const int error = Sys::Fstat(m_fd, m_old); error != 0)
        return error;
    if (!S_ISREG(m_old.st_mode))
        return ENXIO;
    m_buffer = std::make_unique<char[]>(kPieceBytes);
    m_copyBuffer = std::make_unique<char[]>(kPieceBytes);
    return 0;
}

int CInPlaceWrite::KeepOld()
{
    if (m_fd < 0)
        return EBADF;
    m_copyFolder = SaveCopyFolder();
    if (const int error = MakeSaveCopyFolder(m_copyFolder); error != 0)
        return error;
    m_copyFolderFd = Sys::Openat(AT_FDCWD, m_copyFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_copyFolderFd < 0)
        return errno;
    m_stem = "save-" + std::to_string(::getpid()) + "-" + RandomLetters();
    m_copyFd = MakeUnnamed(m_copyFolderFd, m_copyName, m_stem, ".part");
    if (m_copyFd < 0)
        return errno;
    // Held while the save runs: a start meanwhile leaves this copy alone.
    TryLock(m_copyFd);
    int error = Step(EStep::KeepOld, OldSize());
    if (error == 0) {
        m_recordFd = MakeUnnamed(m_copyFolderFd, m_recordTempName, m_stem, ".partrecord");
        if (m_recordFd < 0)
            error = errno;
    }
    if (error == 0) {
        TryLock(m_recordFd);
        error = m_record.Begin(m_recordFd, m_old, GenerationOf(m_fd), m_path);
    }
    if (error != 0) {
        RemoveCopy();
        return error;
    }
    // On its way to the disk while the caller makes the new bytes; SyncCopy waits for the rest.
    error = CopyRange(m_fd, 0, m_copyFd, 0, OldSize(), m_copyBuffer.get());
    if (error == 0) {
        const int started = Sys::SyncFileRange(m_copyFd, SYNC_FILE_RANGE_WRITE);
        error = started == ESPIPE ? 0 : started;
    }
    if (error != 0) {
        RemoveCopy();
        return error;
    }
    return 0;
}

int CInPlaceWrite::SyncCopy()
{
    if (m_copyFd < 0)
        return EBADF;
    // The copy and its record reach the disk before any byte of the file changes.
    int error = Step(EStep::SyncCopy, OldSize());
    if (error == 0)
        error = SyncFile(m_copyFd);
    if (error == 0)
        error = SyncFile(m_recordFd);
    // The copy has its name before the record: a record always has its whole copy.
    if (error == 0 && (error = NameIt(m_copyFd, m_copyFolderFd, m_copyName, m_stem + kCopySuffix)) == 0)
        m_copyName = m_stem + kCopySuffix;
    if (error == 0 &&
        (error = NameIt(m_recordFd, m_copyFolderFd, m_recordTempName, m_stem + kRecordSuffix)) == 0)
        m_recordTempName.clear();
    if (error == 0)
        error = SyncFolder(m_copyFolderFd);
    if (error != 0) {
        RemoveCopy();
        return error;
    }
    m_copySynced = true;
    return 0;
}

int CInPlaceWrite::RemoveCopy()
{
    int error = 0;
    if (m_copyFolderFd >= 0 && !m_recordTempName.empty())
        Sys::Unlinkat(m_copyFolderFd, m_recordTempName.c_str());
    m_recordTempName.clear();
    if (m_copyFolderFd >= 0 && !m_copyName.empty()) {
        const std::string stem = m_copyName.substr(0, m_copyName.rfind('.'));
        // The record first: a copy without one is what a killed save left before it began.
        // Its removal is synced, so a power loss after the save cannot bring it back and put the
        // old bytes over a save that was told done; the copy's own removal need not be.
        if (const int gone = Sys::Unlinkat(m_copyFolderFd, (stem + kRecordSuffix).c_str()); gone == 0)
            error = SyncFolder(m_copyFolderFd);
        else if (gone != ENOENT)
            error = gone;
        if (Sys::Unlinkat(m_copyFolderFd, m_copyName.c_str()) != 0 && m_copyFd >= 0)
            (void)Sys::Ftruncate(m_copyFd, 0);
    }
    m_copyName.clear();
    if (m_copyFd >= 0)
        ::close(m_copyFd);
    m_copyFd = -1;
    if (m_recordFd >= 0)
        ::close(m_recordFd);
    m_recordFd = -1;
    return error;
}

// One piece of the new bytes (bytes, length of them) at the end of those written so far, put in
// by put: before it the record says where it lies, how long it is and each page's checksum, and
// after it that it is in. The record is not synced: after a power cut a record behind the file
// only keeps the copy from being put back.
int CInPlaceWrite::Piece(const char* bytes, uint64_t length, const std::function<int()>& put)
{
    if (const int error = Step(EStep::Write, m_written); error != 0)
        return error;
    if (const int error = m_record.Before(m_written, bytes, length); error != 0)
        return error;
    m_changed = true;
    if (const int error = put(); error != 0)
        return error;
    const uint64_t before = m_written;
    m_written += length;
    StartWriteBack(m_fd, before, m_written);
    return m_record.After();
}

// True when the file's set-ID bits, should a change of it drop them, cannot be given back: they
// are set and the file is another user's.
bool CInPlaceWrite::SetIdBitsAreLost() const
{
    return (m_old.st_mode & kSetId) != 0 && m_old.st_uid != ::geteuid() && ::geteuid() != 0;
}

// A reservation past the old end goes again, and the mode the reservation took (some file
// systems drop the set-ID bits on it) is given back; length, mode and bytes are as they were.
int CInPlaceWrite::GiveBackRoom()
{
    struct stat now;
    if (const int error = Sys::Fstat(m_fd, now); error != 0)
        return error;
    if (now.st_blocks != m_old.st_blocks && !SetIdBitsAreLost()) {
        if (const int error = Sys::Ftruncate(m_fd, static_cast<uint64_t>(m_old.st_size)); error != 0)
            return error;
    }
    (void)Sys::GiveMode(m_fd, m_old.st_mode & 07777);
    return 0;
}

// Room for newSize bytes in the file, where a reservation may not touch it: what the file
// system has free beyond what the file holds already; 0 or ENOSPC.
int CInPlaceWrite::RoomFor(uint64_t newSize) const
{
    struct statvfs room;
    struct stat now;
    if (::fstatvfs(m_fd, &room) != 0 || Sys::Fstat(m_fd, now) != 0)
        return 0;   // unknown: the write finds out, and the old bytes go back
    const uint64_t unit = room.f_frsize > 0 ? room.f_frsize : 4096;
    const uint64_t needed = (newSize + unit - 1) / unit * unit;
    const uint64_t held = static_cast<uint64_t>(now.st_blocks) * 512;
    return needed <= held || needed - held <= static_cast<uint64_t>(room.f_bavail) * unit ? 0 : ENOSPC;
}

bool CInPlaceWrite::WriteTakesRights() const
{
    return (m_old.st_mode & kSetId) != 0 || Sys::Fgetxattr(m_fd, "security.capability", nullptr, 0) >= 0;
}

int CInPlaceWrite::Reserve(uint64_t newSize)
{
    if (m_fd < 0)
        return EBADF;
    // No byte changes before the old ones are on the disk.
    if (!m_copySynced) {
        if (const int error = SyncCopy(); error != 0)
            return error;
    }
    int error = Step(EStep::Reserve, newSize);
    // A file system without reservations is written all the same: the old bytes go back on a
    // failure. A reservation drops the set-ID bits on some file systems (ext4): where they could
    // not be given back, the free room is only looked at, so a full disk still fails here.
    if (error == 0 && newSize > 0 && SetIdBitsAreLost())
        error = RoomFor(newSize);
    else if (error == 0 && newSize > 0) {
        error = Sys::Fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, newSize);
        if (error == EOPNOTSUPP || error == ENOSYS)
            error = 0;
    }
    m_reserved = error == 0;
    // Nothing else changed: only what a failed reservation took past the old end goes again.
    if (error != 0 && !m_changed)
        (void)GiveBackRoom();
    return error;
}

int CInPlaceWrite::Write(const char* bytes, size_t size)
{
    while (size > 0) {
        const size_t n = std::min(size, kPieceBytes);
        if (const int error = Piece(bytes, n, [&] { return WriteAllAt(m_fd, bytes, n, static_cast<off_t>(m_written)); });
            error != 0)
            return error;
        bytes += n;
        size -= n;
    }
    return 0;
}

int CInPlaceWrite::WriteFromAt(int fd, uint64_t offset, uint64_t size)
{
    while (size > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, kPieceBytes));
        if (const int error = Sys::ReadAllAt(fd, m_buffer.get(), n, offset); error != 0)
            return error;
        if (const int error = Write(m_buffer.get(), n); error != 0)
            return error;
        offset += n;
        size -= n;
    }
    return 0;
}

int CInPlaceWrite::WriteFrom(int sourceFd, uint64_t size, bool& readFailed)
{
    readFailed = false;
    // Where the source's data lies is asked once per stretch of data, not once per piece.
    SStretch stretch;
    for (uint64_t done = 0; done < size;) {
        // The piece's new bytes are read first, for the record's checksums (a hole reads as
        // zeros); then they go in from the source, its holes as holes.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, kPieceBytes));
        if (const int error = Sys::ReadAllAt(sourceFd, m_copyBuffer.get(), n, done); error != 0) {
            readFailed = true;
            return error;
        }
        const uint64_t at = done;
        if (const int error = Piece(m_copyBuffer.get(), n, [&] {
                return CopyRange(sourceFd, static_cast<off_t>(at), m_fd, static_cast<off_t>(m_written), n, m_buffer.get(),
                                 &stretch);
            });
            error != 0)
            return error;
        done += n;
    }
    return 0;
}

int CInPlaceWrite::Finish()
{
    int error = Step(EStep::Cut, m_written);
    if (error == 0)
        error = m_record.BeforeCut(m_written);
    m_changed = true;
    if (error == 0)
        error = Sys::Ftruncate(m_fd, m_written);
    if (error == 0)
        error = Step(EStep::Sync, m_written);
    if (error == 0)
        error = SyncFile(m_fd);
    if (error != 0)
        return error;
    m_finished = true;
    // As a write by another user drops them, and as a new file never has them.
    struct stat now;
    if (Sys::Fstat(m_fd, now) == 0 && (now.st_mode & kSetId) != 0)
        (void)Sys::Fchmod(m_fd, now.st_mode & 07777 & ~kSetId);
    // A record that stays would put the old bytes back over this save at the next start: the
    // save is not done until it is gone.
    error = Step(EStep::RemoveCopy, m_written);
    if (error == 0)
        error = RemoveCopy();
    return error;
}

int CInPlaceWrite::PutBack()
{
    if (m_fd < 0 || m_finished)
        return 0;
    m_finished = true;
    if (!m_changed) {
        // Nothing changed: only a reservation past the old end goes again.
        if (m_reserved)
            (void)GiveBackRoom();
        RemoveCopy();
        return 0;
    }
    int error = m_copyFd >= 0 ? Step(EStep::PutBack, OldSize()) : EIO;
    if (error == 0)
        error = CopyRange(m_copyFd, 0, m_fd, 0, OldSize(), m_buffer.get());
    if (error == 0)
        error = Sys::Ftruncate(m_fd, static_cast<uint64_t>(m_old.st_size));
    if (error == 0)
        error = Step(EStep::SyncPutBack, OldSize());
    if (error == 0)
        error = SyncFile(m_fd);
    if (error == 0) {
        // A write by a user clears the set-ID bits: the old bytes get them again where they may.
        (void)Sys::GiveMode(m_fd, m_old.st_mode & 07777);
        RemoveCopy();
        return 0;
    }
    // The old bytes stay where they are, under a name of their own that no start puts back
    // over what the file holds later.
    if (m_copyFolderFd >= 0 && !m_copyName.empty()) {
        const std::string stem = m_copyName.substr(0, m_copyName.rfind('.'));
        const std::string kept = KeptCopyName(stem, LeafOf(m_path));
        if (Sys::Renameat(m_copyFolderFd, m_copyName.c_str(), m_copyFolderFd, kept.c_str()) == 0) {
            m_copyName.clear();
            Sys::Unlinkat(m_copyFolderFd, (stem + kRecordSuffix).c_str());
            SyncFolder(m_copyFolderFd);
            m_keptCopy = m_copyFolder + "/" + kept;
        } else {
            m_keptCopy = m_copyFolder + "/" + m_copyName;
            m_copyName.clear();
        }
    }
    return error;
}
} // namespace FileReplace
