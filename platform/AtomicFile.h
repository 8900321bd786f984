// CAtomicFile: replaces a file as a whole or not at all. Begin makes a new temporary file,
// exclusively, in the folder of the target (a symbolic link is resolved first, so the link
// stays and its file is replaced); the caller writes it (by path, or through Write and the
// stream); Commit flushes it, gives it the old file's mode (a new file the umask's), syncs it
// to disk and renames it over the target. Any failure, and an object that goes without
// Commit, removes the temporary file, so the old file stays as it was.
//
// The test seam (SetFault) makes one step fail as the system would: creating the temporary
// file, a checkpoint of the caller, reopening it, writing after a number of bytes, syncing or
// renaming.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>

class CAtomicFile
{
public:
    enum EStep
    {
        kCreate,       // Begin
        kCheckpoint,   // Checkpoint: a step of the caller's own (a text written by path)
        kReopen,       // Reopen
        kWrite,        // Write, once afterBytes bytes went through
        kSync,         // Commit's fsync
        kRename,       // Commit's rename
    };
    struct SFault
    {
        EStep step = kCreate;
        uint64_t afterBytes = 0;
    };
    // Writes go out in pieces of this size.
    static constexpr size_t kChunkBytes = size_t(1) << 16;

    CAtomicFile();
    ~CAtomicFile();   // removes the temporary file unless committed
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Makes the temporary file beside the target; FALSE when it cannot be made. The file is
    // open for writing.
    BOOL Begin(const CString& target);
    const CString& GetTempPath() const { return m_tempPath; }
    // The file that Commit replaces: the target with its links resolved.
    const CString& GetTargetPath() const { return m_target; }

    // FALSE when the seam fails this checkpoint.
    BOOL Checkpoint() const;
    // Closes the file and opens it again by path for appending, without creating it: after
    // others wrote it by path. FALSE when it is not there or cannot be opened.
    BOOL Reopen();
    // Buffered; FALSE once a write failed (and for good).
    BOOL Write(const void* bytes, size_t size);
    // A stream writing through Write; it fails with it.
    std::ostream& Stream();
    // Flush, mode, fsync, close, rename. FALSE after any failure (the temporary file is gone).
    BOOL Commit();
    // Removes the temporary file now.
    void Abort();

    static void SetFault(std::optional<SFault> fault);

private:
    class CStreamBuf;
    BOOL FlushBuffer();

    CString m_target;
    CString m_tempPath;
    int m_fd = -1;
    bool m_failed = false;
    bool m_committed = false;
    uint64_t m_written = 0;
    std::unique_ptr<char[]> m_buffer;
    size_t m_buffered = 0;
    std::unique_ptr<CStreamBuf> m_streamBuf;
    std::unique_ptr<std::ostream> m_stream;
};
