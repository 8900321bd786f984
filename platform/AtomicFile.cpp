#include "platform/AtomicFile.h"

#include "platform/FileReplace.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
std::optional<CAtomicFile::SFault> g_fault;
std::string g_faultFileName;
CAtomicFile::StepHook g_hook = nullptr;

bool Faults(CAtomicFile::EStep step)
{
    return g_fault && g_fault->step == step;
}

void Reach(CAtomicFile::EStep step, uint64_t bytes = 0)
{
    if (g_hook)
        g_hook(step, bytes);
}

// A step of the seam reached: 0, or the error its fault fails it with.
int Seam(CAtomicFile::EStep step)
{
    Reach(step);
    return Faults(step) ? g_fault->error : 0;
}

} // namespace


int WriteRefusalOf(const CString& path)
{
    FileReplace::CFoundFile found;
    if (const int error = found.Open(path.Str(), FileReplace::CFoundFile::EDangling::MakeNamed); error != 0)
        return error == ENOENT || error == ENOTDIR ? 0 : error;
    if (!found.Exists())
        return 0;
    if (found.IsFile() && Faults(CAtomicFile::kAccess) &&
        (g_faultFileName.empty() || g_faultFileName == GetFileNameOfPath(CString(found.Name())).Str()))
        return g_fault->error;
    return found.WriteRefusal();
}

void PutBackInterruptedSaves()
{
    FileReplace::RemoveLeftNewFiles();
    std::string text;
    for (const FileReplace::SInterruptedSave& save : FileReplace::PutBackInterruptedSaves())
        text += (text.empty() ? "" : "\n") + FileReplace::InterruptedSaveText(save);
    if (!text.empty())
        AppMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

class CAtomicFile::CStreamBuf : public std::streambuf
{
public:
    explicit CStreamBuf(CAtomicFile& file) : m_file(file) {}

protected:
    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof()))
            return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return m_file.Write(&c, 1) ? ch : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        return m_file.Write(s, static_cast<size_t>(n)) ? n : 0;
    }

private:
    CAtomicFile& m_file;
};

CAtomicFile::CAtomicFile() = default;

CAtomicFile::~CAtomicFile()
{
    if (!m_committed)
        Abort();
}

void CAtomicFile::SetFault(std::optional<SFault> fault, std::string fileName)
{
    g_fault = fault;
    g_faultFileName = std::move(fileName);
}

void CAtomicFile::SetStepHook(StepHook hook)
{
    g_hook = hook;
}

void CAtomicFile::SetUnnamedFiles(BOOL allowed)
{
    FileReplace::SetUnnamedFiles(allowed != FALSE);
}

BOOL CAtomicFile::Begin(const CString& target, EPlace place)
{
    Abort();
    m_inPlaceWrite.reset();
    m_unnamed = false;
    m_inPlace = false;
    m_streaming = false;
    m_reservedTo = 0;
    m_committed = false;
    m_failed = false;
    m_folderRefused = false;
    m_copyFolderRefused = false;
    m_noCopy = false;
    m_keptCopy.clear();
    m_copyFolder.clear();
    m_failure = EFileFailure::None;
    m_error = 0;
    m_place = place;
    m_written = 0;
    m_buffered = 0;
    m_target = GetAbsolutePath(target);
    m_targetName = GetFileNameOfPath(m_target).Str();
    m_found = std::make_unique<FileReplace::CFoundFile>();
    Reach(kCreate);
    if (Faults(kCreate))
        return Fail(g_fault->error);
    struct stat st;
    if (place == kCreateNew && ::lstat(target.GetString(), &st) == 0)
        return Fail(EEXIST);
    // What the name leads to, as the kernel's own walk finds it: a link the kernel does not
    // follow for this user is refused as the plain write is.
    if (const int error = m_found->Open(target.Str(), FileReplace::CFoundFile::EDangling::MakeNamed); error != 0)
        return Fail(error);
    m_target = CString(m_found->Name());
    m_targetName = m_found->Leaf();
    // Only an ordinary file the user may write is replaced: a rename over a device or a FIFO
    // would put a file in its place, one over a folder cannot be, and one over a read-only
    // file would go past its permissions.
    if (m_found->Exists()) {
        if (m_found->IsFile() && Faults(kAccess) && (g_faultFileName.empty() || g_faultFileName == m_targetName))
            return Fail(g_fault->error);
        if (const int refusal = m_found->WriteRefusal(); refusal != 0)
            return Fail(refusal);
    }
    // What a killed save left in the folder on its new file's way goes first.
    FileReplace::RemoveLeftHiddenNames(m_found->FolderFd());
    const bool exists = place == kReplace && m_found->Exists();
    // One that replaces a file gets all the old file has, or the old file is written in place
    // (FileReplace::MakeReplacement decides, for both programs); a new file gets what the plain
    // write would give it: the umask's mode, or the folder's default ACL. A full disk is no
    // reason here to write in place (FileReplace::TryInPlaceAfter): the bytes go into the new
    // file as they are made.
    m_newFile = std::make_unique<FileReplace::CNewFile>();
    if (exists && !FileReplace::MakeReplacement(*m_found, *m_newFile)) {
        m_newFile.reset();
        return BeginInPlace();
    }
    if (const int error = exists ? 0 : m_newFile->Create(*m_found, 0666); error != 0) {
        m_newFile.reset();
        m_folderRefused = error == EACCES || error == EPERM || error == EROFS;
        return Fail(error);
    }
    // The seam's steps: the sync, the putting in place, the folder's sync.
    m_newFile->SetOwnHook([](FileReplace::EStep step, uint64_t) {
        if (step == FileReplace::EStep::SyncNew)
            return Seam(kSync);
        if (step == FileReplace::EStep::Rename)
            return Seam(kRename);
        if (step == FileReplace::EStep::SyncFolder)
            Reach(kSyncFolder);
        return 0;
    });
    m_fd = m_newFile->Fd();
    m_unnamed = m_newFile->IsUnnamed();
    return TRUE;
}

BOOL CAtomicFile::BeginInPlace()
{
    // The file that was found, locked against other saves of it until the end.
    m_inPlaceWrite = std::make_unique<FileReplace::CInPlaceWrite>();
    // The seam's steps: the reservation is the rename's, the sync the sync's.
    m_inPlaceWrite->SetOwnHook([](FileReplace::EStep step, uint64_t) {
        if (step == FileReplace::EStep::Reserve)
            return Seam(kRename);
        if (step == FileReplace::EStep::Sync)
            return Seam(kSync);
        return 0;
    });
    if (const int error = m_inPlaceWrite->Begin(*m_found); error != 0) {
        m_inPlaceWrite.reset();
        return Fail(error);
    }
    // The old bytes are copied aside now, on their way to the disk while the caller makes the
    // new ones; the first reservation waits for them before a byte changes.
    if (const int error = m_inPlaceWrite->KeepOld(); error != 0) {
        // Without its copy the file is not written: the text says so, and why.
        m_noCopy = true;
        m_copyFolder = m_inPlaceWrite->CopyFolder();
        m_inPlaceWrite.reset();
        Fail(error);
        m_failure = EFileFailure::NoCopy;
        return FALSE;
    }
    m_unnamed = false;
    m_inPlace = true;
    return TRUE;
}

CString CAtomicFile::GetFailurePath(const CString& path) const
{
    if (m_noCopy)
        return path + " while it is saved: " + FileFailureText(WriteFailureOf(m_error), CString(m_copyFolder));
    CString named = m_folderRefused ? GetFolderOfPath(m_target) : m_copyFolderRefused ? CString(m_copyFolder) : path;
    // The old bytes could not be put back: where they are is part of what the operator is told.
    if (!m_keptCopy.empty())
        named += ". Its earlier version is kept in " + CString(m_keptCopy);
    return named;
}

BOOL CAtomicFile::Fail(int error)
{
    if (m_failure == EFileFailure::None) {
        m_failure = WriteFailureOf(error);
        m_error = error;
    }
    return FALSE;
}

bool CAtomicFile::IsOpen() const
{
    return m_inPlace ? m_inPlaceWrite != nullptr : m_fd >= 0;
}

BOOL CAtomicFile::Checkpoint() const
{
    return !Faults(kCheckpoint) && IsOpen();
}

BOOL CAtomicFile::Write(const void* bytes, size_t size)
{
    if (m_failed || !IsOpen()) {
        m_failed = true;
        return FALSE;
    }
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(kChunkBytes);
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        // In place the new bytes are held until Commit: the fault is in its write.
        const bool fault = Faults(kWrite) && !m_inPlace;
        if (fault && m_written + m_buffered >= g_fault->afterBytes) {
            m_failed = true;
            return Fail(g_fault->error);
        }
        size_t n = std::min(size, kChunkBytes - m_buffered);
        if (fault)
            n = std::min<uint64_t>(n, g_fault->afterBytes - m_written - m_buffered);
        std::memcpy(m_buffer.get() + m_buffered, p, n);
        m_buffered += n;
        p += n;
        size -= n;
        if (m_buffered == kChunkBytes && !FlushBuffer())
            return FALSE;
    }
    return TRUE;
}

// In place the first new bytes wait in memory for Commit, which knows their size only then; the
// rest go into the file as they come, or, where a write would take the file's set-ID bits before
// the whole size is known to fit, into an unnamed file of the user's own beside the kept copies.
bool CAtomicFile::HoldNewBytes(const char* bytes, size_t size)
{
    if (m_streaming)
        return StreamNewBytes(bytes, size);
    if (m_spillFd < 0 && m_pending.size() + size <= kHeldInMemory) {
        try {
            // Room for all that is held at once: no copy of it as it grows, and only what is
            // filled is memory the program uses.
            if (m_pending.capacity() < kHeldInMemory)
                m_pending.reserve(kHeldInMemory);
            m_pending.insert(m_pending.end(), bytes, bytes + size);
        } catch (const std::bad_alloc&) {
            return Fail(ENOMEM);
        }
        return true;
    }
    if (m_spillFd < 0 && !Faults(kWrite) && !m_inPlaceWrite->WriteTakesRights())
        return StreamNewBytes(bytes, size);
    if (m_spillFd < 0) {
        const std::string folder = FileReplace::SaveCopyFolder();
        if (const int error = FileReplace::MakeSaveCopyFolder(folder); error != 0) {
            m_copyFolderRefused = true;
            m_copyFolder = folder;
            return Fail(error);
        }
        m_spillFd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_spillFd < 0) {
            std::string name = folder + "/spill-XXXXXX";
            m_spillFd = ::mkostemp(name.data(), O_CLOEXEC);
            if (m_spillFd >= 0)
                ::unlink(name.c_str());
        }
        if (m_spillFd < 0) {
            m_copyFolderRefused = true;
            m_copyFolder = folder;
            return Fail(errno);
        }
        if (const int error = WriteAllTo(m_spillFd, m_pending.data(), m_pending.size()); error != 0)
            return Fail(error);
        m_pending.clear();
        m_pending.shrink_to_fit();
    }
    if (const int error = WriteAllTo(m_spillFd, bytes, size); error != 0)
        return Fail(error);
    return true;
}

// The old bytes are in their synced copy by now (the first reservation waits for it), so the
// new ones need not wait for Commit: the file's room is reserved ahead of them, and a failure
// puts the old bytes back at once.
bool CAtomicFile::StreamNewBytes(const char* bytes, size_t size)
{
    FileReplace::CInPlaceWrite& write = *m_inPlaceWrite;
    const uint64_t end = write.Written() + m_pending.size() + size;
    if (end > m_reservedTo) {
        // Ahead where the disk has the room, else exactly what is written.
        if (write.Reserve(end + kReservedAhead) == 0)
            m_reservedTo = end + kReservedAhead;
        else if (const int error = write.Reserve(end); error == 0)
            m_reservedTo = end;
        else
            return StreamFailed(error);
    }
    m_streaming = true;
    if (!m_pending.empty()) {
        if (const int error = write.Write(m_pending.data(), m_pending.size()); error != 0)
            return StreamFailed(error);
        m_pending.clear();
        m_pending.shrink_to_fit();
    }
    if (const int error = write.Write(bytes, size); error != 0)
        return StreamFailed(error);
    Reach(kWrite, write.Written());
    return true;
}

bool CAtomicFile::StreamFailed(int error)
{
    // Where even the put-back fails, the text says where the old bytes are.
    if (m_inPlaceWrite->PutBack() != 0)
        m_keptCopy = m_inPlaceWrite->KeptCopy();
    return Fail(error);
}

BOOL CAtomicFile::FlushBuffer()
{
    if (m_buffered == 0)
        return !m_failed;
    if (!IsOpen()) {
        m_failed = true;
    } else if (m_inPlace) {
        if (!HoldNewBytes(m_buffer.get(), m_buffered))
            m_failed = true;
        m_written += m_buffered;
        m_buffered = 0;
        return !m_failed;
    } else if (const int error = WriteAllTo(m_fd, m_buffer.get(), m_buffered); error != 0) {
        m_failed = true;
        Fail(error);
    }
    m_written += m_buffered;
    m_buffered = 0;
    Reach(kWrite, m_written);
    return !m_failed;
}

std::ostream& CAtomicFile::Stream()
{
    if (!m_stream) {
        m_streamBuf = std::make_unique<CStreamBuf>(*this);
        m_stream = std::make_unique<std::ostream>(m_streamBuf.get());
    }
    return *m_stream;
}

BOOL CAtomicFile::Commit()
{
    if (!IsOpen() || m_failed || !FlushBuffer()) {
        Abort();
        return Fail(EIO);
    }
    if (m_inPlace)
        return CommitInPlace();
    // The mode, and all else, of a file replaced was given at Begin; a new file has the
    // plain write's.
    const int error = m_newFile->Commit(m_place == kCreateNew ? FileReplace::CNewFile::EPlace::CreateNew
                                                              : FileReplace::CNewFile::EPlace::Replace);
    if (!m_newFile->IsCommitted()) {
        Abort();
        return Fail(error);
    }
    m_fd = -1;
    m_committed = true;
    // Only the folder's sync can have failed: the new file is in place.
    return error == 0 ? TRUE : Fail(error);
}

// The new bytes over the old ones in the file itself (FileReplace::CInPlaceWrite): the old bytes
// kept aside in a synced copy, the new size reserved (a full disk fails before a byte changes),
// the new bytes written, the file cut to their length and synced, the copy removed; any failure
// on the way puts the old bytes back.
BOOL CAtomicFile::CommitInPlace()
{
    FileReplace::CInPlaceWrite& write = *m_inPlaceWrite;
    const uint64_t newSize = m_written;
    // Bytes that went into the file as they came are all there.
    int error = m_streaming ? 0 : write.Reserve(newSize);
    uint64_t done = m_streaming ? newSize : 0;
    // Without the seam's fault the held bytes go straight from where they are held.
    if (error == 0 && !m_streaming && !Faults(kWrite)) {
        error = m_spillFd < 0 ? write.Write(m_pending.data(), static_cast<size_t>(newSize))
                              : write.WriteFromAt(m_spillFd, 0, newSize);
        done = newSize;
    }
    if (error == 0 && done > 0)
        Reach(kWrite, done);
    while (error == 0 && done < newSize) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(kChunkBytes, newSize - done));
        const bool fault = Faults(kWrite) && done + n > g_fault->afterBytes;
        if (fault)
            n = g_fault->afterBytes > done ? static_cast<size_t>(g_fault->afterBytes - done) : 0;
        const char* bytes = m_pending.data() + done;
        if (m_spillFd >= 0) {
            bytes = m_buffer.get();
            for (size_t got = 0; got < n && error == 0;) {
                const ssize_t r = ::pread(m_spillFd, m_buffer.get() + got, n - got, static_cast<off_t>(done + got));
                if (r < 0 && errno == EINTR)
                    continue;
                error = r < 0 ? errno : r == 0 ? EIO : 0;
                got += r > 0 ? static_cast<size_t>(r) : 0;
            }
        }
        if (error == 0 && n > 0)
            error = write.Write(bytes, n);
        done += n;
        if (error == 0 && fault)
            error = g_fault->error;
        if (error == 0)
            Reach(kWrite, done);
    }
    if (error == 0)
        error = write.Finish();
    if (error != 0) {
        // The old bytes go back where they were; where even that fails, the text says where
        // they are.
        if (write.PutBack() != 0)
            m_keptCopy = write.KeptCopy();
        Abort();
        return Fail(error);
    }
    m_inPlaceWrite.reset();
    Abort();
    m_committed = true;
    return TRUE;
}

void CAtomicFile::Abort()
{
    m_fd = -1;
    m_newFile.reset();
    m_buffered = 0;
    m_pending.clear();
    m_pending.shrink_to_fit();
    if (m_spillFd >= 0)
        ::close(m_spillFd);
    m_spillFd = -1;
    // A write in place not committed ends here, its lock with it (its old bytes back where a
    // byte had changed).
    m_inPlaceWrite.reset();
}
