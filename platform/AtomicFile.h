// CAtomicFile: replaces a file as a whole or not at all, and leaves nothing else behind.
//
// Begin finds what the target's name leads to through the kernel's own walk of it
// (FileReplace::CFoundFile), so a link the kernel does not follow for this user (a link of
// another user's in a shared folder) is refused as the plain write through it is; a link it
// follows stays, and its file is replaced; a link to a name not there yet makes the file it
// names, as a plain write through it does. Every later step works on the file that walk found.
// Begin makes a new file in that file's folder (FileReplace::CNewFile): an unnamed one where the
// file system has them, so that a program killed while writing leaves no trace; else a named
// one, exclusively. A file
// that is replaced gives the new one, at Begin, all that says who may read and write it
// (FileReplace::CarryOver: its owner and group, its mode but the set-ID bits, its access control
// list and its other extended attributes but those of the bytes), each read back before the
// file is used; a new target gets what the plain write would give it (the umask's mode, the
// folder's group and default ACL). The caller writes through Write and the stream. Commit syncs
// the new file to disk and puts it in the target's place: an unnamed file is linked straight
// under the target's name when there is no target yet, else under a temporary name that is at
// once renamed over the target, while its name still leads to the file Begin found. The folder
// is synced last, so a power loss leaves the old file or the new one. Any failure, and an object
// that goes without Commit, removes whatever it made, so the old file stays as it was.
//
// Where a new file cannot take the old one's place with all it had (another user's file, a
// group the user is not in, a file system that keeps an attribute from the new file, a file
// with more than one name, a folder that takes no new file), the file is written in place
// (FileReplace::CInPlaceWrite), which keeps its inode, names, owner and attributes: Begin locks
// it against other saves (a second one waits at most 2 s, then fails "In use by another save")
// and keeps its old bytes in a copy that survives a restart. The new bytes are held in memory
// until Commit up to 32 MiB; past that they go straight into the file as they come (the copy
// synced and room reserved ahead first), or, where a write would take the file's set-ID bits
// before the whole size is known to fit, into an unnamed file of the user's own until Commit.
// Commit reserves the new size (a full disk fails before a byte changes), writes what was held,
// cuts the file to the new length, syncs it and removes the copy; when any of that fails the
// old bytes are written back, and where that fails too the failure's text says where they are
// kept. A file the user may write but not read cannot be so kept and is refused.
//
// The one moment a kill can leave a stray file beside the target: between the link under a
// temporary name and the rename over an existing target (two system calls); with a named file,
// the whole time it exists. Such a hidden name goes later: a named file's at the program's next
// start (its record in the copies' folder, PutBackInterruptedSaves), and any that no process
// holds at the next save into that folder (FileReplace::RemoveLeftHiddenNames). A kill during the
// write in place leaves the copy, which the next start of the program puts back into the file
// still as the save left it (FileReplace::PutBackInterruptedSaves).
//
// A target that is there and may not be written (WriteRefusalOf: a folder, a device, a FIFO,
// a read-only file, a file the user could not open for writing) is never replaced: Begin
// refuses it before anything is made, as the plain write over it would have failed. With
// kCreateNew an existing target is refused at Begin, and the new file is put in place only
// under a name that is still free at Commit.
//
// After a failure GetFailure tells why, as FileFailureText words it for the operator, naming
// GetFailurePath: the folder when the folder refused the new file.
//
// The test seam (SetFault) makes one step fail as the system would (with the error it names):
// the permission check of a target that is there (as for another user's file), creating the
// file, a checkpoint of the caller, writing after a number of bytes, syncing, or putting it in
// place (in place: the reservation).
// SetStepHook lets a test stop at each step; SetUnnamedFiles(FALSE) acts as on a file system
// without unnamed files. FileReplace::SetStepHook sees the steps of the write in place.
#pragma once

#include "platform/FileFailure.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace FileReplace
{
class CFoundFile;
class CInPlaceWrite;
class CNewFile;
} // namespace FileReplace

// Why a save may not put a file at path, as the system's error: 0 when it may as far as the
// target itself goes (a path not there yet leaves it to its folder). Refused: a folder
// (EISDIR), a device, a FIFO or a socket (ENXIO), a file the user could not open for writing,
// for its permissions or its owner, and a file without any write bit, for every user root
// included (EACCES); a path whose status cannot be read, with that error.
int WriteRefusalOf(const CString& path);

// Puts back what saves in place of this program killed on the way left, and
// tells it in one message box, one line each; nothing when there was none. The hidden new files
// that killed saves left go too, without a word. For the program's start.
void PutBackInterruptedSaves();

class CAtomicFile
{
public:
    enum EStep
    {
        kCreate,       // Begin
        kAccess,       // the permission check of a target that is there (the seam only)
        kCheckpoint,   // Checkpoint: a step of the caller's own (the making of a text)
        kWrite,        // Write, once afterBytes bytes went through (in place: Commit's write)
        kSync,         // Commit's fsync
        kRename,       // Commit's putting the file in the target's place (link or rename; in
                       // place: the reservation of the new size)
        kSyncFolder,   // the folder's sync after it (the step hook only: the new file is in place)
    };
    struct SFault
    {
        EStep step = kCreate;
        uint64_t afterBytes = 0;
        int error = ENOSPC;   // the errno the step fails with
    };
    enum EPlace
    {
        kReplace,     // the target is created or replaced
        kCreateNew,   // the target must not exist yet
    };
    // Writes go out in pieces of this size.
    static constexpr size_t kChunkBytes = size_t(1) << 16;

    CAtomicFile();
    ~CAtomicFile();   // removes what it made unless committed
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Makes the new file beside the target; FALSE when it cannot be made or the target may not
    // be written (see above). The file is open for writing.
    BOOL Begin(const CString& target, EPlace place = kReplace);
    // The file that Commit replaces: the target with its links resolved.
    const CString& GetTargetPath() const { return m_target; }
    // TRUE when the new file has no name until Commit.
    BOOL IsUnnamed() const { return m_unnamed ? TRUE : FALSE; }
    // TRUE when Commit writes the target itself (see above).
    BOOL IsInPlace() const { return m_inPlace ? TRUE : FALSE; }

    // FALSE when the seam fails this checkpoint.
    BOOL Checkpoint() const;
    // Buffered; FALSE once a write failed (and for good).
    BOOL Write(const void* bytes, size_t size);
    // What Write buffered to the new file now; FALSE once a write failed.
    BOOL Flush() { return FlushBuffer(); }
    // A stream writing through Write; it fails with it.
    std::ostream& Stream();
    // Flush, fsync, link or rename, the folder's fsync; in place the write described above.
    // FALSE after any failure (what Begin made is gone then, and a target written in place
    // has its old bytes, unless the new file was in place already and only the folder's sync
    // failed).
    BOOL Commit();
    // Removes what Begin made now.
    void Abort();
    // Why the last Begin, Write or Commit failed; None while nothing did.
    EFileFailure GetFailure() const { return m_failure; }
    // The same as the system's error number (ENXIO for a target that is no ordinary file).
    int GetError() const { return m_error; }
    // What the failure's text names: the target's folder when the folder refused the new
    // file, else path (the target as the caller names it); followed by ". Its earlier version is
    // kept in <copy>" when a write in place could not put the old bytes back. Where the old bytes
    // could not be kept (NoCopy), path, why and the folder of the kept copies: "<path> while it
    // is saved: <cause> - <folder>".
    CString GetFailurePath(const CString& path) const;

    // fileName, for kAccess: the name of the one file whose check fails (without its folder);
    // empty: every file.
    static void SetFault(std::optional<SFault> fault, std::string fileName = {});
    // Called before each step is taken (kWrite: after each piece went out, with the bytes
    // written so far); NULL: none.
    using StepHook = void (*)(EStep step, uint64_t bytes);
    static void SetStepHook(StepHook hook);
    static void SetUnnamedFiles(BOOL allowed);

private:
    class CStreamBuf;
    BOOL FlushBuffer();
    BOOL BeginInPlace();
    BOOL CommitInPlace();
    BOOL Fail(int error);
    bool IsOpen() const;
    bool HoldNewBytes(const char* bytes, size_t size);
    bool StreamNewBytes(const char* bytes, size_t size);
    bool StreamFailed(int error);

    // In place: the new bytes held in memory up to this many; the rest go into the file itself
    // or, where a write would take the file's set-ID bits, into a file of their own.
    static constexpr size_t kHeldInMemory = size_t(32) << 20;
    // How far ahead of the bytes written into the file itself its room is reserved.
    static constexpr uint64_t kReservedAhead = uint64_t(64) << 20;

    CString m_target;
    std::string m_targetName;   // its name in its folder
    int m_fd = -1;              // the new file's (m_newFile owns it)
    bool m_unnamed = false;
    bool m_inPlace = false;        // Commit writes the target itself
    bool m_folderRefused = false;  // the failure is the folder's
    bool m_failed = false;
    bool m_committed = false;
    EPlace m_place = kReplace;
    EFileFailure m_failure = EFileFailure::None;
    int m_error = 0;
    uint64_t m_written = 0;
    std::unique_ptr<char[]> m_buffer;
    size_t m_buffered = 0;
    std::vector<char> m_pending;   // in place: the first new bytes until Commit
    int m_spillFd = -1;            // in place: all the new bytes, beyond kHeldInMemory
    bool m_streaming = false;      // in place: the new bytes go into the file as they come
    uint64_t m_reservedTo = 0;     // in place, streaming: the room reserved in the file
    std::unique_ptr<FileReplace::CFoundFile> m_found;
    std::unique_ptr<FileReplace::CInPlaceWrite> m_inPlaceWrite;
    std::unique_ptr<FileReplace::CNewFile> m_newFile;   // made beside the target; none in place
    bool m_copyFolderRefused = false;   // the failure is the kept copies' folder's
    bool m_noCopy = false;              // the old bytes could not be kept: the file was not written
    std::string m_copyFolder;
    std::string m_keptCopy;             // where the old bytes stay after a failed put-back
    std::unique_ptr<CStreamBuf> m_streamBuf;
    std::unique_ptr<std::ostream> m_stream;
};
