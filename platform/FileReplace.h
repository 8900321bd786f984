// The one write over an existing file for both programs (Tessaro's saves and DirFerry's copies),
// without Qt: what a name leads to, the choice between a new file that takes the old one's place
// (CNewFile, the one way both programs make and place a new file) and a write into the old file
// itself, the carrying of who may read and write it, the byte copy that keeps a source's holes,
// and the write in place with its kept copy, its put-back and the recovery after a killed save.
//
// A target is opened through the kernel's own walk of the path the caller named (an O_PATH
// open), so the kernel's protection of links in shared folders holds as for the plain write;
// every later step works on the file that open found: its folder is opened by the file's own
// name and checked to hold that file, and a rename checks that the name still leads to it.
//
// A write in place holds an exclusive lock on the file (an open file description lock) from its
// Begin to its end; a second one waits at most 2 s for it. Before the first byte changes the old
// bytes are copied into a file of the user's own that survives a restart (SaveCopyFolder, one
// for each program), synced, with a record of the file they belong to (its path, device, inode,
// generation, old size and mode), and room is reserved for the new bytes. The new bytes then go
// straight into the file, the record brought up to date before each piece (how far the save has
// come and a checksum of what it wrote), and the file is cut to exactly the new size and synced,
// and the copy goes. A failure at any step puts every old byte back from the copy; where that
// fails too, the copy stays and KeptCopy names it. PutBackInterruptedSaves, run at each start of
// either program, puts back what a killed save of that program left, into a file only that is
// exactly as the save left it.
//
// The write in place opens the file by its name in its folder as the plain write does, so the
// kernel's rules for files of others in shared folders decide as for the plain write.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace FileReplace
{
// The steps of a write in place, and of a new file's way to the old one's place, for the test
// hook. Each is announced just before the system call it names.
enum class EStep
{
    Reserve,      // fallocate of room for the new bytes (bytes: the size reserved)
    KeepOld,      // the old bytes copied aside (bytes: the old size)
    SyncCopy,     // the copy's fsync, then its name and its folder's fsync
    Write,        // one piece of the new bytes into the file, or into a new file (bytes: those
                  // written before it)
    Cut,          // ftruncate to the new size (bytes: the new size)
    Sync,         // the file's fsync
    RemoveCopy,   // the copy unlinked
    PutBack,      // the old bytes written back (bytes: the old size)
    SyncPutBack,  // the file's fsync after the put-back
    SyncNew,      // a new file's fsync before it takes the old one's place
    Rename,       // the new file renamed over the old one
    SyncFolder,   // the new file's folder synced once the file has its name
};

// Called before each step; a result other than 0 fails the step with that errno, as the system
// would. NULL: none. For the tests of both programs.
using StepHook = std::function<int(EStep step, uint64_t bytes)>;
void SetStepHook(StepHook hook);
// false: new files are made as on a file system without unnamed files. For the tests.
void SetUnnamedFiles(bool allowed);
// Runs the hook (and the object's own, where given) for a step: 0 or the errno it fails with.
int Announce(const StepHook* own, EStep step, uint64_t bytes);

// How long a write in place waits for another one's lock on the same file.
constexpr int kLockWaitMs = 2000;
// The error a write in place fails with when another save holds the file: "In use by another
// save".
constexpr int kInUse = EWOULDBLOCK;

// Every sync of a save (its file, the new file, the kept copy and its record, their folders)
// goes through here: fsync, or the errno the sync hook fails it with. For the tests: the hook
// sees each sync and the file it syncs; NULL: none.
int SyncFile(int fd);
using SyncHook = std::function<int(int fd)>;
void SetSyncHook(SyncHook hook);

// Each program keeps its own copies: the name of its folder in the state folder ("Tessaro"
// unless the program names another at its start).
void SetProgramName(const std::string& name);
// The folder of the kept copies: $XDG_STATE_HOME/<program> for an absolute XDG_STATE_HOME, else
// ~/.local/state/<program>. Made (0700, each new folder synced in its parent) by
// MakeSaveCopyFolder, which refuses (EACCES) a folder that is not the user's own or is a link.
std::string SaveCopyFolder();
// 0 or the errno.
int MakeSaveCopyFolder(const std::string& folder);


// What the kernel's walk of a path found.
class CFoundFile
{
public:
    enum class EDangling
    {
        MakeNamed,   // a link to a name not there gets that name made, as the plain write does
        Refuse,      // ELOOP for it
    };
    CFoundFile() = default;
    ~CFoundFile();
    CFoundFile(const CFoundFile&) = delete;
    CFoundFile& operator=(const CFoundFile&) = delete;

    // Finds what path leads to: 0, or the errno (EACCES where the kernel does not follow a link
    // for this user). A name not there is found too (Exists() false): its folder then, the
    // folder's error where that is not there.
    int Open(const std::string& path, EDangling dangling);

    bool Exists() const { return m_pathFd >= 0; }
    bool IsFile() const { return Exists() && S_ISREG(m_stat.st_mode); }
    const struct stat& Stat() const { return m_stat; }
    // The file's own name (its links resolved), absolute; for a name not there, where the new
    // file is to be made.
    const std::string& Name() const { return m_name; }
    // Its folder (open for reading where it may be) and its name there.
    int FolderFd() const { return m_folderFd; }
    const std::string& Leaf() const { return m_leaf; }
    // The found file open anew with flags (never another file): -1 with errno.
    int Reopen(int flags) const;
    // 0, or why the user may not write the file as the plain write would (EISDIR, ENXIO for a
    // device or FIFO, EACCES for a file without any write bit or one the user may not open for
    // writing).
    int WriteRefusal() const;
    // 0 when the name in the folder still leads to the found file, else EBUSY.
    int CheckName() const;
    // A path through which the system reaches the found file itself (for calls by path).
    std::string SelfPath() const;

private:
    int Walk(const std::string& path, EDangling dangling);
    void Close();

    int m_pathFd = -1;
    int m_folderFd = -1;
    struct stat m_stat = {};
    std::string m_name;
    std::string m_leaf;
};

// Gives the new file all that says who may read and write the old one: owner and group, mode
// without the set-ID bits, access control list and the other extended attributes but the
// capability and integrity ones (which belong to the bytes); takes away what it got from its
// folder that the old one has not (a default ACL); then reads it back. False when any of it
// cannot be given or does not read back as the old one has it.
bool CarryOver(int newFd, const CFoundFile& old);

// Renames the file named from in folderFd over the found file, when its name still leads to it;
// 0 or the errno.
int RenameOver(int folderFd, const std::string& from, const CFoundFile& old);

// The first size bytes of from into to at the same places, following from's data: where from
// has a hole, to gets one (punched where to had bytes; written as zeros where the file system
// punches none), and a file system without holes gets every byte. The kernel copies where it
// can. Before each piece Announce(own, EStep::Write, the bytes done before it). 0 or the errno;
// readFailed tells that it was from's (EIO for a from shorter than size).
int CopyData(int from, int to, uint64_t size, const StepHook* own, bool& readFailed);

// The new file of a save or a copy, in the folder of the file it is to replace or to become
// (CFoundFile: what the target's name led to). It is unnamed where the file system has such
// files, so a kill leaves nothing; else it has a hidden name of its own, made exclusively, which
// every failure, Abort and the destructor remove. Commit syncs it, gives it the target's name
// once (linked straight under a name not there, else linked under a temporary name and renamed
// at once over the file that was found, while its name still leads to it) and syncs the folder.
class CNewFile
{
public:
    enum class EPlace
    {
        Replace,     // over the found file; a name free when found takes a file come meanwhile
        CreateNew,   // only under a name that is still free
    };
    CNewFile() = default;
    ~CNewFile();   // removes the file unless committed
    CNewFile(const CNewFile&) = delete;
    CNewFile& operator=(const CNewFile&) = delete;

    // The object's own step hook (SyncNew, Rename, SyncFolder), run before the global one.
    void SetOwnHook(StepHook hook) { m_ownHook = std::move(hook); }

    // A new, empty file beside target, open for reading and writing, with mode as the plain
    // write gives it (under the umask, or the folder's default ACL). target must outlive the
    // object. 0 or the errno.
    int Create(const CFoundFile& target, mode_t mode);
    int Fd() const { return m_fd; }
    bool IsUnnamed() const { return m_unnamed; }
    // Syncs the file, puts it in the target's place and syncs the folder: 0 or the errno. A
    // failure before the file is in place removes it; IsCommitted tells whether it is in place
    // (only the folder's sync failed).
    int Commit(EPlace place);
    bool IsCommitted() const { return m_committed; }
    // Removes the file now, unless committed.
    void Abort();

private:
    int PutInPlace(EPlace place);
    int LinkUnder(const std::string& name) const;

    StepHook m_ownHook;
    const CFoundFile* m_target = nullptr;
    int m_fd = -1;
    std::string m_tempName;   // the name the file has in the folder now; "" none
    bool m_unnamed = false;
    bool m_committed = false;
};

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
    // The new bytes at the end of those written so far; 0 or the errno.
    int Write(const char* bytes, size_t size);
    // size bytes of fd from offset at the end of those written so far; 0 or the errno.
    int WriteFromAt(int fd, uint64_t offset, uint64_t size);
    // The first size bytes of the source (CopyData: its holes stay holes); 0 or the errno
    // (readFailed: the source's, EIO where it is shorter).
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
    // The file has been written to (a byte, or its length).
    bool Changed() const { return m_changed; }

private:
    int Step(EStep step, uint64_t bytes) const;
    int RemoveCopy();
    void Written(uint64_t n);
    int Record(uint64_t piece, bool cut);
    int GiveBackRoom();
    bool SetIdBitsAreLost() const;
    int RoomFor(uint64_t newSize) const;
    void SumWritten(uint64_t from, uint64_t n);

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
    uint64_t m_headerSize = 0;
    uint64_t m_written = 0;
    uint64_t m_sum[4] = {};      // the running checksum of what was written (see Record)
    std::string m_sumTail;       // its bytes not yet a whole word
    bool m_reserved = false;
    bool m_copySynced = false;
    bool m_changed = false;
    bool m_finished = false;
    std::unique_ptr<char[]> m_buffer;
    std::unique_ptr<char[]> m_copyBuffer;
};

// What one start found of a killed save.
struct SInterruptedSave
{
    enum class EOutcome
    {
        PutBack,      // the old bytes are back in the file
        Changed,      // the file is another now, or written since: the copy stays
        Failed,       // the put-back failed: the copy stays
        NotOwn,       // the copy folder (path) is not the user's own: nothing in it is used
    };
    EOutcome outcome = EOutcome::PutBack;
    std::string path;   // the file
    std::string copy;   // where its old bytes are kept, when they stay
};
// Puts back what killed saves left in the copy folder, only into a file that is still that
// device, inode and generation and holds exactly what the killed save left in it (its record
// says how far it came); a copy that stays is renamed so that it is told once. Copies of saves
// under way, and records and copies that are not the user's own, are left alone.
std::vector<SInterruptedSave> PutBackInterruptedSaves();
// For the tests: what the start reads of a file's identity (its status and generation) passes
// through the hook first; NULL: none.
using IdentityHook = std::function<void(struct stat& st, unsigned long long& generation)>;
void SetIdentityHook(IdentityHook hook);
// The one line that tells it.
std::string InterruptedSaveText(const SInterruptedSave& save);
} // namespace FileReplace
