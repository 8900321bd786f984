#include "platform/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace FileReplace
{
namespace
{
StepHook g_hook;
SyncHook g_syncHook;
IdentityHook g_identityHook;
std::string g_program = "Tessaro";
bool g_unnamedAllowed = true;

// Pieces of the new bytes, and of the copies.
constexpr size_t kPieceBytes = size_t(1) << 20;
constexpr char kRecordSuffix[] = ".record";
constexpr char kCopySuffix[] = ".copy";
constexpr mode_t kSetId = S_ISUID | S_ISGID;

bool EndsWith(const std::string& text, const char* end)
{
    const size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    const std::string folder = cwd;
    return (folder == "/" ? std::string() : folder) + "/" + path;
}

std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

bool HaveProc()
{
    static const bool have = ::access("/proc/self/fd", X_OK) == 0;
    return have;
}

std::string ReadLink(const std::string& path)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size())
        return std::string();
    target.resize(static_cast<size_t>(n));
    return target;
}

// A folder open for reading, or where it may not be read only for the calls at it.
int OpenFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// A folder's sync; one that cannot be synced (opened only for the calls at it, a file system
// without) counts as done.
int SyncFolder(int fd)
{
    const int error = SyncFile(fd);
    return error == EINVAL || error == EBADF ? 0 : error;
}

// Takes the exclusive lock of the open file description at once: true, or false with errno.
bool TryLock(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool IsLockedOut(int error)
{
    return error == EAGAIN || error == EACCES;
}

std::string RandomLetters()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
        random = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(::time(nullptr));
    std::string letters;
    for (int i = 0; i < 8; ++i, random /= sizeof kLetters - 1)
        letters += kLetters[random % (sizeof kLetters - 1)];
    return letters;
}

int WriteAllAt(int fd, const char* bytes, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        bytes += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return 0;
}

// Gives to a hole of length bytes at offset, its length grown to cover it where it is shorter:
// punched, so that no block stays there (one reserved ahead among them); written as zeros over
// the bytes it had where the file system punches none. buffer: kPieceBytes of scratch. 0 or the
// errno.
int MakeHole(int to, uint64_t offset, uint64_t length, char* buffer)
{
    struct stat st;
    if (::fstat(to, &st) != 0)
        return errno;
    const uint64_t had = static_cast<uint64_t>(st.st_size);
    if (had < offset + length && ::ftruncate(to, static_cast<off_t>(offset + length)) != 0)
        return errno;
    if (::fallocate(to, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(length)) == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    std::memset(buffer, 0, kPieceBytes);
    for (uint64_t at = offset; at < std::min(had, offset + length);) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kPieceBytes, std::min(had, offset + length) - at));
        if (const int error = WriteAllAt(to, buffer, n, static_cast<off_t>(at)); error != 0)
            return error;
        at += n;
    }
    return 0;
}

// One piece of from at fromOffset into to at toOffset, of at most limit bytes: a hole of from
// whole (a hole of to), else at most kPieceBytes of its data, by the kernel where it can. A file
// system that tells no holes gives data throughout. The bytes done, 0 at from's end; -1 with
// errno (readFailed: from's).
int64_t CopyPiece(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t limit, char* buffer,
                  bool& readFailed)
{
    readFailed = false;
    if (limit == 0)
        return 0;
    const auto hole = [&](uint64_t length) -> int64_t {
        const uint64_t n = std::min(limit, length);
        if (const int error = MakeHole(to, toOffset, n, buffer); error != 0) {
            errno = error;
            return -1;
        }
        return static_cast<int64_t>(n);
    };
    uint64_t n = std::min<uint64_t>(limit, kPieceBytes);
    const off_t data = ::lseek(from, static_cast<off_t>(fromOffset), SEEK_DATA);
    if (data < 0 && errno == ENXIO) {
        // No data from here to the end: a hole, or the end itself.
        struct stat st;
        if (::fstat(from, &st) != 0) {
            readFailed = true;
            return -1;
        }
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        return size <= fromOffset ? 0 : hole(size - fromOffset);
    }
    if (data > static_cast<off_t>(fromOffset))
        return hole(static_cast<uint64_t>(data) - fromOffset);
    if (data == static_cast<off_t>(fromOffset)) {
        if (const off_t end = ::lseek(from, data, SEEK_HOLE); end > data)
            n = std::min<uint64_t>(n, static_cast<uint64_t>(end) - fromOffset);
    }
    off_t in = static_cast<off_t>(fromOffset), out = static_cast<off_t>(toOffset);
    ssize_t copied;
    do
        copied = ::copy_file_range(from, &in, to, &out, n, 0);
    while (copied < 0 && errno == EINTR);
    if (copied > 0)
        return copied;
    // No copy by the kernel, or an end it reports early: the plain read meets the real end or
    // error.
    ssize_t got;
    do
        got = ::pread(from, buffer, n, static_cast<off_t>(fromOffset));
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        readFailed = got < 0;
        return got;
    }
    if (const int error = WriteAllAt(to, buffer, static_cast<size_t>(got), static_cast<off_t>(toOffset)); error != 0) {
        errno = error;
        return -1;
    }
    return got;
}

// The bytes written so far (from before to now) start on their way to the disk, a while at a
// time, so that the sync at the end has little left to wait for.
void StartWriteBack(int fd, uint64_t before, uint64_t now)
{
    constexpr uint64_t kWriteBackBytes = uint64_t(8) << 20;
    if (before / kWriteBackBytes != now / kWriteBackBytes)
        (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// size bytes of from at fromOffset to to at toOffset (CopyPiece: holes stay holes); 0 or the
// errno (EIO for a source shorter than that).
int CopyRange(int from, off_t fromOffset, int to, off_t toOffset, uint64_t size, char* buffer)
{
    bool readFailed = false;
    for (uint64_t done = 0; done < size;) {
        const int64_t n = CopyPiece(from, static_cast<uint64_t>(fromOffset) + done, to,
                                    static_cast<uint64_t>(toOffset) + done, size - done, buffer, readFailed);
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += static_cast<uint64_t>(n);
    }
    return 0;
}

// A file's extended attributes (its access control list among them) but those that belong to
// the bytes, by name; none where the file system has none. False when they cannot be read.
using Attributes = std::vector<std::pair<std::string, std::string>>;

bool IsCarried(const std::string& name)
{
    return name != "security.capability" && name != "security.ima" && name != "security.evm";
}

template <typename List, typename Get>
bool ReadAttributes(List list, Get get, Attributes& attributes)
{
    attributes.clear();
    std::string names;
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        names.assign(static_cast<size_t>(size), '\0');
        const ssize_t got = size > 0 ? list(names.data(), names.size()) : 0;
        if (got >= 0) {
            names.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE)   // grown in between: ask again
            return false;
    }
    for (size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at, ::strnlen(names.data() + at, names.size() - at));
        at += name.size() + 1;
        if (name.empty() || !IsCarried(name))
            continue;
        std::string value;
        ssize_t length = get(name.c_str(), nullptr, 0);
        if (length > 0) {
            value.assign(static_cast<size_t>(length), '\0');
            length = get(name.c_str(), value.data(), value.size());
        }
        if (length < 0) {
            if (errno == ENODATA)   // gone in between
                continue;
            return false;
        }
        value.resize(static_cast<size_t>(length));
        attributes.emplace_back(name, std::move(value));
    }
    std::sort(attributes.begin(), attributes.end());
    return true;
}

bool AttributesOfPath(const std::string& path, Attributes& attributes)
{
    const char* p = path.c_str();
    return ReadAttributes([p](char* names, size_t size) { return ::listxattr(p, names, size); },
                          [p](const char* name, void* value, size_t size) { return ::getxattr(p, name, value, size); },
                          attributes);
}

bool AttributesOfFile(int fd, Attributes& attributes)
{
    return ReadAttributes([fd](char* names, size_t size) { return ::flistxattr(fd, names, size); },
                          [fd](const char* name, void* value, size_t size) { return ::fgetxattr(fd, name, value, size); },
                          attributes);
}

// The generation of a file's inode where the file system keeps one (a new file under a freed
// inode number has another); 0 where not.
unsigned long long GenerationOf(int fd)
{
    int generation = 0;
    return ::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0 ? static_cast<unsigned int>(generation) + 1ULL : 0ULL;
}

// A checksum of a run of bytes that is the same however the run comes in pieces: words of 8
// bytes mixed into four lanes in turn, a block of 32 at a time; what is not yet a whole block
// waits in tail.
constexpr uint64_t kSumSeed = 0x9e3779b97f4a7c15ULL;
constexpr uint64_t kSumPrime = 0xff51afd7ed558ccdULL;
constexpr size_t kSumBlock = 32;

void MixBlocks(uint64_t* lanes, const char* bytes, size_t blocks)
{
    for (size_t b = 0; b < blocks; ++b, bytes += kSumBlock) {
        for (int lane = 0; lane < 4; ++lane) {
            uint64_t word;
            std::memcpy(&word, bytes + 8 * lane, 8);
            const uint64_t h = (lanes[lane] ^ word) * kSumPrime;
            lanes[lane] = h ^ (h >> 29);
        }
    }
}

// The sum is kept as its four lanes in sum[0..3].
void AddToSum(uint64_t* sum, std::string& tail, const char* bytes, size_t size)
{
    if (!tail.empty()) {
        const size_t take = std::min(size, kSumBlock - tail.size());
        tail.append(bytes, take);
        bytes += take;
        size -= take;
        if (tail.size() < kSumBlock)
            return;
        MixBlocks(sum, tail.data(), 1);
        tail.clear();
    }
    MixBlocks(sum, bytes, size / kSumBlock);
    tail.assign(bytes + size / kSumBlock * kSumBlock, size % kSumBlock);
}

uint64_t SumValue(const uint64_t* sum, const std::string& tail, uint64_t length)
{
    uint64_t lanes[4] = {sum[0], sum[1], sum[2], sum[3]};
    std::string last = tail;
    last.resize(kSumBlock, '\0');
    MixBlocks(lanes, last.data(), 1);
    uint64_t h = length * kSumPrime;
    for (const uint64_t lane : lanes)
        h = ((h ^ lane) * kSumPrime) ^ (h >> 31);
    return h;
}

void StartSum(uint64_t* sum)
{
    for (int lane = 0; lane < 4; ++lane)
        sum[lane] = kSumSeed + static_cast<uint64_t>(lane);
}

// The record of a kept copy. First what the save had done, rewritten in place (its length never
// changes, and it lies in the first page) as the save goes on: "written=" the new bytes written
// from the start of the file, "piece=" how many more may be on their way in after them,
// "sum=" the checksum of the written ones, "cut=" 1 once the file may be cut to its new size.
// Then "device=", "inode=", "generation=" (0: none known), "size=" and "mode=" (octal) of the
// file before the save, and "path=" and the path to the end.
std::string ProgressText(uint64_t written, uint64_t piece, uint64_t sum, bool cut)
{
    char text[128];
    const int n = std::snprintf(text, sizeof text, "written=%020llu\npiece=%020llu\nsum=%020llu\ncut=%d\n",
                                static_cast<unsigned long long>(written), static_cast<unsigned long long>(piece),
                                static_cast<unsigned long long>(sum), cut ? 1 : 0);
    return std::string(text, static_cast<size_t>(n));
}

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned int>(mode & 07777));
    return text;
}

std::string RecordText(const struct stat& st, unsigned long long generation, const std::string& path, uint64_t sum)
{
    return ProgressText(0, 0, sum, false) + "device=" + std::to_string(static_cast<unsigned long long>(st.st_dev)) +
           "\ninode=" + std::to_string(static_cast<unsigned long long>(st.st_ino)) +
           "\ngeneration=" + std::to_string(generation) + "\nsize=" + std::to_string(static_cast<long long>(st.st_size)) +
           "\nmode=" + ModeText(st.st_mode) + "\npath=" + path;
}

struct SRecord
{
    uint64_t written = 0;
    uint64_t piece = 0;
    uint64_t sum = 0;
    bool cut = false;
    dev_t device = 0;
    ino_t inode = 0;
    unsigned long long generation = 0;
    uint64_t size = 0;
    mode_t mode = 0;
    std::string path;
};

bool ParseRecord(const std::string& text, SRecord& record)
{
    unsigned long long written = 0, piece = 0, sum = 0, device = 0, inode = 0, generation = 0, size = 0;
    int cut = 0;
    unsigned int mode = 0;
    int used = 0;
    if (std::sscanf(text.c_str(),
                    "written=%llu\npiece=%llu\nsum=%llu\ncut=%d\ndevice=%llu\ninode=%llu\ngeneration=%llu\nsize=%llu\n"
                    "mode=%o\npath=%n",
                    &written, &piece, &sum, &cut, &device, &inode, &generation, &size, &mode, &used) != 9 ||
        used <= 0)
        return false;
    record.written = written;
    record.piece = piece;
    record.sum = sum;
    record.cut = cut != 0;
    record.device = static_cast<dev_t>(device);
    record.inode = static_cast<ino_t>(inode);
    record.generation = generation;
    record.size = size;
    record.mode = static_cast<mode_t>(mode & 07777);
    record.path = text.substr(static_cast<size_t>(used));
    return !record.path.empty();
}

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

// A new file in folderFd, open for reading and writing: unnamed where allowed and the file
// system has them (linked later through /proc, without which it could never get a name);
// else under name, made exclusively (madeName tells which). -1 with errno.
int OpenNew(int folderFd, const std::string& name, mode_t mode, bool unnamedAllowed, std::string& madeName)
{
    if (unnamedAllowed && g_unnamedAllowed && HaveProc()) {
        const int fd = ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0) {
            madeName.clear();
            return fd;
        }
    }
    const int fd = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0)
        madeName = name;
    return fd;
}

// Gives an unnamed file a name in folderFd: 0 or the errno.
int LinkUnnamed(int fd, int folderFd, const std::string& name)
{
    return ::linkat(AT_FDCWD, ProcPath(fd).c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// A new file of the user's own in folderFd, unnamed where the file system has them.
int MakeUnnamed(int folderFd, std::string& name, const std::string& stem, const char* suffix)
{
    return OpenNew(folderFd, stem + suffix, 0600, true, name);
}

// Gives an unnamed file the name (a named one is there under it already).
int NameIt(int fd, int folderFd, const std::string& current, const std::string& name)
{
    if (!current.empty())
        return current == name || ::renameat(folderFd, current.c_str(), folderFd, name.c_str()) == 0 ? 0 : errno;
    return LinkUnnamed(fd, folderFd, name);
}

// A hidden name beside a file that nothing has yet: "." + its name (cut so that the whole stays
// within a name's longest) + "." + random letters.
std::string TemporaryName(const std::string& name)
{
    return "." + name.substr(0, 200) + "." + RandomLetters();
}

// The found file opened for reading and writing by its name in its folder, as the plain write
// opens it (O_CREAT without O_EXCL, no link followed), so that the kernel's own rules for files
// of others in shared folders decide; -1 with errno, EBUSY where the name leads to another file
// now.
int OpenAsThePlainWrite(const CFoundFile& file, int flags)
{
    const int fd = ::openat(file.FolderFd(), file.Leaf().c_str(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | flags, 0666);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_dev != file.Stat().st_dev || st.st_ino != file.Stat().st_ino) {
        ::close(fd);
        errno = EBUSY;
        return -1;
    }
    return fd;
}

// The file's bytes [from, from + size) against fd's at the same place: true when they are the
// same, false when not or when they cannot be read.
bool SameBytes(int fd, int otherFd, uint64_t from, uint64_t size, char* buffer, char* otherBuffer)
{
    const auto readAll = [](int from, char* into, size_t n, uint64_t at) {
        for (size_t got = 0; got < n;) {
            const ssize_t r = ::pread(from, into + got, n - got, static_cast<off_t>(at + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            got += static_cast<size_t>(r);
        }
        return true;
    };
    while (size > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, kPieceBytes / 2));
        if (!readAll(fd, buffer, n, from) || !readAll(otherFd, otherBuffer, n, from) ||
            std::memcmp(buffer, otherBuffer, n) != 0)
            return false;
        from += n;
        size -= n;
    }
    return true;
}

// The checksum of fd's first length bytes, as the save summed them; false when they cannot be
// read.
bool SumOf(int fd, uint64_t length, char* buffer, uint64_t& value)
{
    uint64_t sum[4];
    StartSum(sum);
    std::string tail;
    for (uint64_t at = 0; at < length;) {
        const ssize_t n = ::pread(fd, buffer, static_cast<size_t>(std::min<uint64_t>(length - at, kPieceBytes)),
                                  static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        AddToSum(sum, tail, buffer, static_cast<size_t>(n));
        at += static_cast<uint64_t>(n);
    }
    value = SumValue(sum, tail, length);
    return true;
}

// True when the file is exactly as a save with this record left it: as long as it can be, its
// written bytes with their checksum, and past the piece that may have been on its way the old
// bytes of the copy.
bool AsTheSaveLeftIt(int fd, int copyFd, const SRecord& record, char* buffer)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const uint64_t uncut = std::max(record.size, record.written);
    if (record.cut ? size != uncut && size != record.written
                   : size < uncut || size > std::max(record.size, record.written + record.piece))
        return false;
    uint64_t sum = 0;
    if (!SumOf(fd, record.written, buffer, sum) || sum != record.sum)
        return false;
    // The old bytes past what the save had reached are still there, where the file was not cut.
    const uint64_t oldFrom = record.cut ? record.written : record.written + record.piece;
    if (size <= oldFrom || record.size <= oldFrom)
        return true;
    std::unique_ptr<char[]> other = std::make_unique<char[]>(kPieceBytes / 2);
    return SameBytes(fd, copyFd, oldFrom, std::min(size, record.size) - oldFrom, buffer, other.get());
}
} // namespace

void SetStepHook(StepHook hook)
{
    g_hook = std::move(hook);
}

int SyncFile(int fd)
{
    if (g_syncHook) {
        if (const int error = g_syncHook(fd); error != 0)
            return error;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

void SetSyncHook(SyncHook hook)
{
    g_syncHook = std::move(hook);
}

void SetIdentityHook(IdentityHook hook)
{
    g_identityHook = std::move(hook);
}

void SetProgramName(const std::string& name)
{
    g_program = name;
}

void SetUnnamedFiles(bool allowed)
{
    g_unnamedAllowed = allowed;
}

int Announce(const StepHook* own, EStep step, uint64_t bytes)
{
    if (own && *own) {
        if (const int error = (*own)(step, bytes); error != 0)
            return error;
    }
    return g_hook ? g_hook(step, bytes) : 0;
}

std::string SaveCopyFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/') {
        base = state;
    } else {
        std::string home;
        if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
            home = h;
        } else {
            std::vector<char> buffer(16384);
            passwd entry;
            passwd* found = nullptr;
            if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
                home = found->pw_dir;
        }
        while (home.size() > 1 && home.back() == '/')
            home.pop_back();
        base = (home == "/" ? std::string() : home) + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + g_program;
}

int MakeSaveCopyFolder(const std::string& folder)
{
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = end == std::string::npos ? folder : folder.substr(0, end);
        if (::mkdir(part.c_str(), 0700) == 0) {
            // A new folder's name reaches the disk with the copy in it.
            const int parentFd = ::open(FolderOf(part).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int error = parentFd >= 0 ? SyncFolder(parentFd) : errno;
            if (parentFd >= 0)
                ::close(parentFd);
            if (error != 0)
                return error;
        } else if (errno != EEXIST) {
            return errno;
        }
        if (end == std::string::npos)
            break;
    }
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return S_ISLNK(st.st_mode) ? EACCES : ENOTDIR;
    // The copies are the user's alone: never in a folder another may read or put a record in.
    if (st.st_uid != ::geteuid())
        return EACCES;
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return errno;
    return 0;
}

// --- what a name leads to ---------------------------------------------------------------------

CFoundFile::~CFoundFile()
{
    Close();
}

int CFoundFile::Open(const std::string& path, EDangling dangling)
{
    // EBUSY: what the walk found was replaced under its name meanwhile (another program's save
    // by rename): the walk is made again, as a plain open made a moment later would find the
    // file that took the name.
    constexpr int kWalks = 100;
    int error = EBUSY;
    for (int walk = 0; walk < kWalks && error == EBUSY; ++walk) {
        Close();
        error = Walk(path, dangling);
    }
    return error;
}

void CFoundFile::Close()
{
    if (m_pathFd >= 0)
        ::close(m_pathFd);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_pathFd = m_folderFd = -1;
    m_stat = {};
    m_name.clear();
    m_leaf.clear();
}

int CFoundFile::Walk(const std::string& path, EDangling dangling)
{
    if (path.empty())
        return ENOENT;
    // The kernel's walk, and its protection of links in shared folders, as for a plain open.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) {
        m_pathFd = fd;
        if (::fstat(fd, &m_stat) != 0)
            return errno;
        m_name = Absolute(path);
        if (!S_ISREG(m_stat.st_mode))
            return 0;
        // The file's own name, from what the open found; its folder must hold that file.
        if (std::string self = HaveProc() ? ReadLink(ProcPath(fd)) : std::string(); !self.empty() && self[0] == '/') {
            m_name = self;
        } else if (char* real = ::realpath(path.c_str(), nullptr)) {
            m_name = real;
            std::free(real);
        }
        m_leaf = LeafOf(m_name);
        m_folderFd = OpenFolder(FolderOf(m_name));
        if (m_folderFd < 0)
            return errno;
        return CheckName();
    }
    if (errno != ENOENT)
        return errno;
    // Nothing there: the kernel followed every link on the way. A link to a name not there
    // makes that name, as the plain write makes it.
    std::string at = Absolute(path);
    struct stat st;
    for (int hops = 0; ::lstat(at.c_str(), &st) == 0; ++hops) {
        if (!S_ISLNK(st.st_mode) || hops >= 40)
            return S_ISLNK(st.st_mode) ? ELOOP : EBUSY;   // a file came meanwhile
        if (dangling == EDangling::Refuse)
            return ELOOP;
        const std::string named = ReadLink(at);
        if (named.empty())
            return ENOENT;
        at = named[0] == '/' ? named : FolderOf(at) + "/" + named;
    }
    if (errno != ENOENT)
        return errno;
    // Still nothing there for the kernel, whose walk still follows the links.
    if (const int again = ::open(path.c_str(), O_PATH | O_CLOEXEC); again >= 0 || errno != ENOENT) {
        if (again >= 0)
            ::close(again);
        return again >= 0 ? EBUSY : errno;
    }
    m_name = at;
    m_leaf = LeafOf(at);
    m_folderFd = OpenFolder(FolderOf(at));
    return m_folderFd >= 0 ? 0 : errno;
}

std::string CFoundFile::SelfPath() const
{
    return m_pathFd >= 0 && HaveProc() ? ProcPath(m_pathFd) : m_name;
}

int CFoundFile::Reopen(int flags) const
{
    if (m_pathFd < 0) {
        errno = ENOENT;
        return -1;
    }
    int fd = HaveProc() ? ::open(ProcPath(m_pathFd).c_str(), flags | O_CLOEXEC)
                        : ::openat(m_folderFd, m_leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_dev != m_stat.st_dev || st.st_ino != m_stat.st_ino) {
        ::close(fd);
        errno = EBUSY;
        return -1;
    }
    return fd;
}

int CFoundFile::WriteRefusal() const
{
    if (!Exists())
        return 0;
    if (S_ISDIR(m_stat.st_mode))
        return EISDIR;
    if (!S_ISREG(m_stat.st_mode))
        return ENXIO;
    // The rename over the file needs only its folder: the file's own permissions are asked
    // here. Root passes every access check, but a file without a write bit stays read-only.
    if ((m_stat.st_mode & 0222) == 0)
        return EACCES;
    return ::faccessat(AT_FDCWD, SelfPath().c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int CFoundFile::CheckName() const
{
    struct stat st;
    if (m_folderFd < 0 || ::fstatat(m_folderFd, m_leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        st.st_dev != m_stat.st_dev || st.st_ino != m_stat.st_ino)
        return EBUSY;
    return 0;
}

bool CarryOver(int newFd, const CFoundFile& old)
{
    Attributes oldAttributes;
    if (!AttributesOfPath(old.SelfPath(), oldAttributes))
        return false;
    const struct stat& was = old.Stat();
    const mode_t mode = was.st_mode & 07777 & ~kSetId;
    struct stat made = {};
    if (::fstat(newFd, &made) != 0)
        return false;
    // The owner first: a change of owner clears the set-ID bits, which a new file never has.
    if ((made.st_uid != was.st_uid || made.st_gid != was.st_gid) && ::fchown(newFd, was.st_uid, was.st_gid) != 0)
        return false;
    // What the new file got from its folder (a default ACL) and the old one has not goes.
    Attributes inherited;
    if (!AttributesOfFile(newFd, inherited))
        return false;
    for (const auto& attribute : inherited) {
        const std::string& name = attribute.first;
        const bool kept = std::any_of(oldAttributes.begin(), oldAttributes.end(),
                                      [&name](const auto& carried) { return carried.first == name; });
        if (!kept && ::fremovexattr(newFd, name.c_str()) != 0)
            return false;
    }
    // The mode before the ACL: the ACL's mask is then its own, never read from group bits.
    if (::fchmod(newFd, mode) != 0)
        return false;
    for (const auto& [name, value] : oldAttributes)
        if (::fsetxattr(newFd, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    struct stat given = {};
    Attributes readBack;
    return ::fstat(newFd, &given) == 0 && given.st_uid == was.st_uid && given.st_gid == was.st_gid &&
           (given.st_mode & 07777) == mode && AttributesOfFile(newFd, readBack) && readBack == oldAttributes;
}

int RenameOver(int folderFd, const std::string& from, const CFoundFile& old)
{
    if (const int changed = old.CheckName(); changed != 0)
        return changed;
    return ::renameat(folderFd, from.c_str(), old.FolderFd(), old.Leaf().c_str()) == 0 ? 0 : errno;
}

int CopyData(int from, int to, uint64_t size, const StepHook* own, bool& readFailed)
{
    readFailed = false;
    const std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kPieceBytes);
    for (uint64_t done = 0; done < size;) {
        if (const int error = Announce(own, EStep::Write, done); error != 0)
            return error;
        const int64_t n = CopyPiece(from, done, to, done, size - done, buffer.get(), readFailed);
        if (n <= 0) {
            readFailed = readFailed || n == 0;
            return n < 0 ? errno : EIO;
        }
        StartWriteBack(to, done, done + static_cast<uint64_t>(n));
        done += static_cast<uint64_t>(n);
    }
    return 0;
}

// --- the new file ---------------------------------------------------------------------------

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
    for (int tries = 0; tries < 100; ++tries) {
        m_fd = OpenNew(folderFd, TemporaryName(target.Leaf()), mode, tries == 0, m_tempName);
        if (m_fd >= 0) {
            m_unnamed = m_tempName.empty();
            return 0;
        }
        if (errno != EEXIST)
            break;
    }
    return errno;
}

int CNewFile::Commit(EPlace place)
{
    if (m_fd < 0 || !m_target || m_committed)
        return EBADF;
    struct stat st;
    const uint64_t size = ::fstat(m_fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    int error = Announce(&m_ownHook, EStep::SyncNew, size);
    if (error == 0)
        error = SyncFile(m_fd);
    if (error == 0)
        error = Announce(&m_ownHook, EStep::Rename, size);
    if (error == 0)
        error = PutInPlace(place);
    if (error != 0) {
        Abort();
        return error;
    }
    m_committed = true;
    ::close(m_fd);
    m_fd = -1;
    // The new name reaches the disk too.
    error = Announce(&m_ownHook, EStep::SyncFolder, size);
    return error != 0 ? error : SyncFolder(m_target->FolderFd());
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
        if (::linkat(folderFd, m_tempName.c_str(), folderFd, leaf.c_str(), 0) != 0)
            return errno;
        ::unlinkat(folderFd, m_tempName.c_str(), 0);
        m_tempName.clear();
        return 0;
    }
    // Over the file that was found, while its name still leads to it; a name free when found
    // that a file took since is taken over, as the plain write would.
    const auto renameOver = [&](const std::string& from) {
        if (target.Exists())
            return RenameOver(folderFd, from, target);
        return ::renameat(folderFd, from.c_str(), folderFd, leaf.c_str()) == 0 ? 0 : errno;
    };
    if (!m_unnamed) {
        const int error = renameOver(m_tempName);
        if (error == 0)
            m_tempName.clear();
        return error;
    }
    // No file there: the new one gets the name and no other.
    if (!target.Exists()) {
        if (const int error = LinkUnnamed(m_fd, folderFd, leaf); error != EEXIST)
            return error;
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
        ::unlinkat(m_target->FolderFd(), m_tempName.c_str(), 0);
    m_tempName.clear();
    m_unnamed = false;
}

// --- the write in place ---------------------------------------------------------------------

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
    m_fd = OpenAsThePlainWrite(file, O_NONBLOCK);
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
    if (::fstat(m_fd, &m_old) != 0)
        return errno;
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
    m_copyFolderFd = ::open(m_copyFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        StartSum(m_sum);
        m_sumTail.clear();
        const std::string record = RecordText(m_old, GenerationOf(m_fd), m_path, SumValue(m_sum, m_sumTail, 0));
        error = WriteAllAt(m_recordFd, record.data(), record.size(), 0);
    }
    if (error != 0) {
        RemoveCopy();
        return error;
    }
    // On its way to the disk while the caller makes the new bytes; SyncCopy waits for the rest.
    error = CopyRange(m_fd, 0, m_copyFd, 0, OldSize(), m_copyBuffer.get());
    if (error == 0 && ::sync_file_range(m_copyFd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != ESPIPE)
        error = errno;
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
    // The copy and its record were synced as soon as they were written.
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
        ::unlinkat(m_copyFolderFd, m_recordTempName.c_str(), 0);
    m_recordTempName.clear();
    if (m_copyFolderFd >= 0 && !m_copyName.empty()) {
        const std::string stem = m_copyName.substr(0, m_copyName.rfind('.'));
        // The record first: a copy without one is what a killed save left before it began.
        // Its removal is synced, so a power loss after the save cannot bring it back and put the
        // old bytes over a save that was told done; the copy's own removal need not be.
        if (::unlinkat(m_copyFolderFd, (stem + kRecordSuffix).c_str(), 0) == 0)
            error = SyncFolder(m_copyFolderFd);
        else if (errno != ENOENT)
            error = errno;
        if (::unlinkat(m_copyFolderFd, m_copyName.c_str(), 0) != 0 && m_copyFd >= 0)
            (void)!::ftruncate(m_copyFd, 0);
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

// What the save has done, in its record before and after each piece and before the cut: a start
// after a kill then puts the old bytes back only into a file that is just so. Not synced: after a power loss a record
// behind the file only keeps the copy from being put back.
int CInPlaceWrite::Record(uint64_t piece, bool cut)
{
    if (m_recordFd < 0)
        return 0;
    const std::string progress = ProgressText(m_written, piece, SumValue(m_sum, m_sumTail, m_written), cut);
    return WriteAllAt(m_recordFd, progress.data(), progress.size(), 0);
}

// The n bytes just written at from join the checksum, read back where they did not pass
// through here.
void CInPlaceWrite::SumWritten(uint64_t from, uint64_t n)
{
    while (n > 0) {
        const ssize_t got = ::pread(m_fd, m_copyBuffer.get(), static_cast<size_t>(std::min<uint64_t>(n, kPieceBytes)),
                                    static_cast<off_t>(from));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Unreadable: a sum that matches nothing, so no start takes the file for this save's.
            m_sum[0] ^= 1;
            return;
        }
        AddToSum(m_sum, m_sumTail, m_copyBuffer.get(), static_cast<size_t>(got));
        from += static_cast<uint64_t>(got);
        n -= static_cast<uint64_t>(got);
    }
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
    if (::fstat(m_fd, &now) != 0)
        return errno;
    if (now.st_blocks != m_old.st_blocks && !SetIdBitsAreLost() && ::ftruncate(m_fd, m_old.st_size) != 0)
        return errno;
    if (::fstat(m_fd, &now) == 0 && (now.st_mode & 07777) != (m_old.st_mode & 07777))
        (void)!::fchmod(m_fd, m_old.st_mode & 07777);
    return 0;
}

// Room for newSize bytes in the file, where a reservation may not touch it: what the file
// system has free beyond what the file holds already; 0 or ENOSPC.
int CInPlaceWrite::RoomFor(uint64_t newSize) const
{
    struct statvfs room;
    struct stat now;
    if (::fstatvfs(m_fd, &room) != 0 || ::fstat(m_fd, &now) != 0)
        return 0;   // unknown: the write finds out, and the old bytes go back
    const uint64_t unit = room.f_frsize > 0 ? room.f_frsize : 4096;
    const uint64_t needed = (newSize + unit - 1) / unit * unit;
    const uint64_t held = static_cast<uint64_t>(now.st_blocks) * 512;
    return needed <= held || needed - held <= static_cast<uint64_t>(room.f_bavail) * unit ? 0 : ENOSPC;
}

bool CInPlaceWrite::WriteTakesRights() const
{
    return (m_old.st_mode & kSetId) != 0 || ::fgetxattr(m_fd, "security.capability", nullptr, 0) >= 0;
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
    else if (error == 0 && newSize > 0 &&
             ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(newSize)) != 0 && errno != EOPNOTSUPP &&
             errno != ENOSYS)
        error = errno;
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
        if (const int error = Step(EStep::Write, m_written); error != 0)
            return error;
        if (const int error = Record(n, false); error != 0)
            return error;
        m_changed = true;
        if (const int error = WriteAllAt(m_fd, bytes, n, static_cast<off_t>(m_written)); error != 0)
            return error;
        AddToSum(m_sum, m_sumTail, bytes, n);
        Written(n);
        if (const int error = Record(0, false); error != 0)
            return error;
        bytes += n;
        size -= n;
    }
    return 0;
}

int CInPlaceWrite::WriteFromAt(int fd, uint64_t offset, uint64_t size)
{
    while (size > 0) {
        const uint64_t n = std::min<uint64_t>(size, kPieceBytes);
        if (const int error = Step(EStep::Write, m_written); error != 0)
            return error;
        if (const int error = Record(n, false); error != 0)
            return error;
        m_changed = true;
        if (const int error = CopyRange(fd, static_cast<off_t>(offset), m_fd, static_cast<off_t>(m_written), n,
                                        m_buffer.get());
            error != 0)
            return error;
        SumWritten(m_written, n);
        Written(n);
        if (const int error = Record(0, false); error != 0)
            return error;
        offset += n;
        size -= n;
    }
    return 0;
}

void CInPlaceWrite::Written(uint64_t n)
{
    const uint64_t before = m_written;
    m_written += n;
    StartWriteBack(m_fd, before, m_written);
}

int CInPlaceWrite::WriteFrom(int sourceFd, uint64_t size, bool& readFailed)
{
    readFailed = false;
    for (uint64_t done = 0; done < size;) {
        if (const int error = Step(EStep::Write, m_written); error != 0)
            return error;
        if (const int error = Record(kPieceBytes, false); error != 0)
            return error;
        m_changed = true;
        // At most a piece at a time, holes too, so that the record's piece in flight covers it.
        const uint64_t piece = std::min<uint64_t>(size - done, kPieceBytes);
        const int64_t n = CopyPiece(sourceFd, done, m_fd, m_written, piece, m_buffer.get(), readFailed);
        if (n <= 0) {
            readFailed = readFailed || n == 0;
            return n < 0 ? errno : EIO;
        }
        SumWritten(m_written, static_cast<uint64_t>(n));
        Written(static_cast<uint64_t>(n));
        if (const int error = Record(0, false); error != 0)
            return error;
        done += static_cast<uint64_t>(n);
    }
    return 0;
}

int CInPlaceWrite::Finish()
{
    int error = Step(EStep::Cut, m_written);
    if (error == 0)
        error = Record(0, true);
    m_changed = true;
    if (error == 0 && ::ftruncate(m_fd, static_cast<off_t>(m_written)) != 0)
        error = errno;
    if (error == 0)
        error = Step(EStep::Sync, m_written);
    if (error == 0)
        error = SyncFile(m_fd);
    if (error != 0)
        return error;
    m_finished = true;
    // As a write by another user drops them, and as a new file never has them.
    struct stat now;
    if (::fstat(m_fd, &now) == 0 && (now.st_mode & kSetId) != 0)
        (void)!::fchmod(m_fd, now.st_mode & 07777 & ~kSetId);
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
    if (error == 0 && ::ftruncate(m_fd, m_old.st_size) != 0)
        error = errno;
    if (error == 0)
        error = Step(EStep::SyncPutBack, OldSize());
    if (error == 0)
        error = SyncFile(m_fd);
    if (error == 0) {
        // A write by a user clears the set-ID bits: the old bytes get them again where they may.
        struct stat now;
        if (::fstat(m_fd, &now) == 0 && (now.st_mode & 07777) != (m_old.st_mode & 07777))
            (void)!::fchmod(m_fd, m_old.st_mode & 07777);
        RemoveCopy();
        return 0;
    }
    // The old bytes stay where they are, under a name of their own that no start puts back
    // over what the file holds later.
    if (m_copyFolderFd >= 0 && !m_copyName.empty()) {
        const std::string stem = m_copyName.substr(0, m_copyName.rfind('.'));
        const std::string kept = stem + "." + LeafOf(m_path);
        if (::renameat(m_copyFolderFd, m_copyName.c_str(), m_copyFolderFd, kept.c_str()) == 0) {
            m_copyName.clear();
            ::unlinkat(m_copyFolderFd, (stem + kRecordSuffix).c_str(), 0);
            SyncFolder(m_copyFolderFd);
            m_keptCopy = m_copyFolder + "/" + kept;
        } else {
            m_keptCopy = m_copyFolder + "/" + m_copyName;
            m_copyName.clear();
        }
    }
    return error;
}

// --- what a killed save left ----------------------------------------------------------------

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
