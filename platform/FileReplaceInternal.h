// Small helpers that the units of the file replacement share; not for use outside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace FileReplace
{
class CFoundFile;

namespace Internal
{
// Pieces of the new bytes, and of the copies.
constexpr size_t kPieceBytes = size_t(1) << 20;
constexpr char kRecordSuffix[] = ".record";
constexpr char kCopySuffix[] = ".copy";
constexpr mode_t kSetId = S_ISUID | S_ISGID;

bool EndsWith(const std::string& text, const char* end);
std::string FolderOf(const std::string& path);
std::string LeafOf(const std::string& path);
std::string Absolute(const std::string& path);
std::string ProcPath(int fd);
bool HaveProc();
std::string ReadLink(const std::string& path);
// A folder open for reading, or where it may not be read only for the calls at it.
int OpenFolder(const std::string& folder);
// A folder's sync; one that cannot be synced (opened only for the calls at it, a file system
// without) counts as done.
int SyncFolder(int fd);
// Takes the exclusive lock of the open file description at once: true, or false with errno.
bool TryLock(int fd);
bool IsLockedOut(int error);
std::string RandomLetters();
int WriteAllAt(int fd, const char* bytes, size_t size, off_t offset);
// The generation of a file's inode where the file system keeps one (a new file under a freed
// inode number has another); 0 where not.
unsigned long long GenerationOf(int fd);
// Whether new files may be unnamed (the seam's SetUnnamedFiles).
bool UnnamedFilesAllowed();

// The byte copier's pieces (CopyData.cpp).
// Where a source's data lies, as the file system last told it from offset from on: a hole up to
// data, then data up to end. A copy keeps it from one piece to the next, so that each stretch of
// data costs one question where it starts and one where it ends, however many pieces it takes
// (on some file systems each question reads the file's map to its end).
struct SStretch
{
    uint64_t from = 0;
    uint64_t data = 0;
    uint64_t end = 0;   // from == end: nothing known
};
// One piece of from at fromOffset into to at toOffset, of at most limit bytes: a hole of from
// whole (a hole of to), else at most kPieceBytes of its data. The bytes done, 0 at from's end; -1
// with errno (readFailed: from's). stretch: what is known of from's data, brought up to date;
// NULL: asked afresh.
int64_t CopyPiece(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t limit, char* buffer,
                  bool& readFailed, SStretch* stretch = nullptr);
// The bytes written so far (from before to now) start on their way to the disk, a while at a
// time.
void StartWriteBack(int fd, uint64_t before, uint64_t now);
// size bytes of from at fromOffset to to at toOffset (holes stay holes); 0 or the errno (EIO for
// a source shorter than that). stretch: what is known of from's data, kept by a caller that
// copies one source in several ranges; NULL: known within this range only.
int CopyRange(int from, off_t fromOffset, int to, off_t toOffset, uint64_t size, char* buffer,
              SStretch* stretch = nullptr);

// New files in a folder (NewFile.cpp).
// A new file in folderFd, open for reading and writing: unnamed where allowed and the file
// system has them; else under name, made exclusively (madeName tells which). -1 with errno.
int OpenNew(int folderFd, const std::string& name, mode_t mode, bool unnamedAllowed, std::string& madeName);
// Gives an unnamed file a name in folderFd: 0 or the errno.
int LinkUnnamed(int fd, int folderFd, const std::string& name);
// A hidden name beside a file that nothing has yet.
std::string TemporaryName(const std::string& name);

// The found file opened for reading and writing by its name in its folder (with O_CREAT in
// flags as the plain write opens it); -1 with errno, EBUSY where the name leads to another file
// now (FoundFile.cpp).
int OpenAsThePlainWrite(const CFoundFile& file, int flags);
} // namespace Internal
} // namespace FileReplace
