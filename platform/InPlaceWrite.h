// The write into the old file itself: the kept copy of its old bytes, the new bytes with the
// record of how far they came, and the put-back when anything on the way fails.
//
// A write in place holds an exclusive lock on the file (an open file description lock) from its
// Begin to its end; a second one waits at most 2 s for it. Before the first byte changes the old
// bytes are copied into a file of the user's own that survives a restart (SaveCopyFolder, one
// for each program), synced, with a record of the file they belong to (SaveRecord), and room is
// reserved for the new bytes. The new bytes then go straight into the file, the record brought
// up to date before and after each piece, and the file is cut to exactly the new size and
// synced, and the copy goes. A failure at any step puts every old byte back from the copy; where
// that fails too, the copy stays and KeptCopy names it.
//
// The write opens the file by its name in its folder as the plain write does, so the kernel's
// rules for files of others in shared folders decide as for the plain write.
#pragma once

#include "platform/FileReplaceSeam.h"
#include "platform/SaveRecord.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace FileReplace
{
class CFoundFile;

// How long a write in place waits for another one's lock on the same file.
constexpr int kLockWaitMs = 2000;
// The error a write in place fails with when another save holds the file: "In use by another
// save".
constexpr int kInUse = EWOULDBLOCK;

// The write into the old file itself.
class CInPlaceWrite
{
public:
    CInPlaceWrite();
    ~CInPlaceWrite();   // a write not finished puts the old bytes back
    CInPlaceWrite(const CInPlaceWrite&) = delete;
    CInPlaceWrite& operator=(const CInPlaceWrite&) = delete;

    // The object's own step hook, run before the global one.
    void SetOwnHook(StepHook hook) { m_ownHook = std::move(hook); }

    // Opens the found file for reading and writing and takes its lock: 0, kInUse when another
    // save held it for kLockWaitMs, or the errno.
    int Begin(const CFoundFile& file);
    int Fd() const { return m_fd; }
    uint64_t OldSize() const { return static_cast<uint64_t>(m_old.st_size); }
    // A write takes something from the file that a failed save must leave it (its set-ID bits,
    // its capabilities): no byte may change before the whole new size is reserved.
    bool WriteTakesRights() const;
    // Reserves newSize; a failure leaves the file as it was, mode included.
    int Reserve(uint64_t newSize);
    // Copies the old bytes aside, with their record; a failure leaves the file as it was.
    // CopyFolder names where the copy was to go. The copy is synced by SyncCopy, or by Reserve,
    // before any byte changes.
    int KeepOld();
    int SyncCopy();
    const std::string& CopyFolder() const { return m_copyFolder; }
    // The three ways the new bytes go in, each in pieces of at most 1 MiB with the record before
    // and after each (SaveRecord.h). The new bytes at the end of those written so far; 0 or the
    // errno.
    int Write(const char* bytes, size_t size);
    // size bytes of fd from offset at the end of those written so far; 0 or the errno.
    int WriteFromAt(int fd, uint64_t offset, uint64_t size);
    // The first size bytes of the source, its holes as holes; 0 or the errno (readFailed: the
    // source's, EIO where it is shorter).
    int WriteFrom(int sourceFd, uint64_t size, bool& readFailed);
    // Cuts the file to what was written, syncs it, drops the set-ID bits as a write does and
    // removes the copy: 0 or the errno.
    int Finish();
    // Every old byte back, the file cut to its old length and synced: 0 or the errno; the copy
    // stays on a failure (KeptCopy). Done by the destructor for a write not finished.
    int PutBack();
    uint64_t Written() const { return m_written; }
    // Where the old bytes are kept after a failed put-back; "" none.
    const std::string& KeptCopy() const { return m_keptCopy; }

private:
    int Step(EStep step, uint64_t bytes) const;
    int RemoveCopy();
    int Piece(const char* bytes, uint64_t length, const std::function<int()>& put);
    int GiveBackRoom();
    bool SetIdBitsAreLost() const;
    int RoomFor(uint64_t newSize) const;

    StepHook m_ownHook;
    int m_fd = -1;
    int m_copyFd = -1;
    int m_recordFd = -1;   // held, and its lock, while the save runs
    int m_copyFolderFd = -1;
    std::string m_copyFolder;
    std::string m_stem;         // of the copy's and the record's names
    std::string m_copyName;     // in the copy folder; "" while unnamed
    std::string m_recordTempName;   // the record's name until SyncCopy; "" while unnamed
    std::string m_keptCopy;
    std::string m_path;
    struct stat m_old = {};
    CRecordWriter m_record;
    uint64_t m_written = 0;
    bool m_reserved = false;
    bool m_copySynced = false;
    bool m_changed = false;
    bool m_finished = false;
    std::unique_ptr<char[]> m_buffer;
    std::unique_ptr<char[]> m_copyBuffer;
};
} // namespace FileReplace
