#include "platform/CopyData.h"

#include "platform/FileReplaceInternal.h"
#include "platform/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplace
{
using namespace Internal;

namespace
{
// Gives to a hole of length bytes at offset, its length grown to cover it where it is shorter:
// punched, so that no block stays there (one reserved ahead among them); written as zeros over
// the bytes it had where the file system punches none. buffer: kPieceBytes of scratch. 0 or the
// errno.
int MakeHole(int to, uint64_t offset, uint64_t length, char* buffer)
{
    struct stat st;
    if (const int error = Sys::Fstat(to, st); error != 0)
        return error;
    const uint64_t had = static_cast<uint64_t>(st.st_size);
    if (had < offset + length) {
        if (const int error = Sys::Ftruncate(to, offset + length); error != 0)
            return error;
    }
    const int punched = Sys::Fallocate(to, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, length);
    if (punched != EOPNOTSUPP && punched != ENOSYS)
        return punched;
    std::memset(buffer, 0, kPieceBytes);
    for (uint64_t at = offset; at < std::min(had, offset + length);) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kPieceBytes, std::min(had, offset + length) - at));
        if (const int error = WriteAllAt(to, buffer, n, static_cast<off_t>(at)); error != 0)
            return error;
        at += n;
    }
    return 0;
}

// Where from's data lies from offset on: asked of the file system once for each stretch of data
// (where it starts, where it ends). A file system that tells no holes gives data throughout; a
// hole up to the end is told as data starting at the end. -1 with errno (fstat's).
int FindStretch(int from, uint64_t offset, SStretch& stretch)
{
    stretch.from = offset;
    const off_t data = Sys::Seek(from, static_cast<off_t>(offset), SEEK_DATA);
    if (data < 0 && errno == ENXIO) {
        // No data from here to the end: a hole, or the end itself.
        struct stat st;
        if (const int error = Sys::Fstat(from, st); error != 0) {
            errno = error;
            return -1;
        }
        stretch.data = stretch.end = std::max(offset, static_cast<uint64_t>(st.st_size));
        return 0;
    }
    if (data < static_cast<off_t>(offset)) {
        stretch.data = offset;
        stretch.end = UINT64_MAX;
        return 0;
    }
    stretch.data = static_cast<uint64_t>(data);
    const off_t end = Sys::Seek(from, data, SEEK_HOLE);
    stretch.end = end > data ? static_cast<uint64_t>(end) : UINT64_MAX;
    return 0;
}
} // namespace

namespace Internal
{
// One piece of from at fromOffset into to at toOffset, of at most limit bytes: a hole of from
// whole (a hole of to), else at most kPieceBytes of its data, by the kernel where it can. A file
// system that tells no holes gives data throughout. The bytes done, 0 at from's end; -1 with
// errno (readFailed: from's).
int64_t CopyPiece(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t limit, char* buffer,
                  bool& readFailed, SStretch* known)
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
    SStretch asked;
    SStretch& stretch = known ? *known : asked;
    if (fromOffset < stretch.from || fromOffset >= stretch.end || stretch.from == stretch.end) {
        if (FindStretch(from, fromOffset, stretch) != 0) {
            readFailed = true;
            return -1;
        }
        if (stretch.data == stretch.end)   // a hole to the end, or the end itself
            return stretch.end <= fromOffset ? 0 : hole(stretch.end - fromOffset);
    }
    if (fromOffset < stretch.data)
        return hole(stretch.data - fromOffset);
    const uint64_t n = std::min<uint64_t>({limit, kPieceBytes, stretch.end - fromOffset});
    const ssize_t copied = Sys::CopyFileRange(from, fromOffset, to, toOffset, static_cast<size_t>(n));
    if (copied > 0)
        return copied;
    // No copy by the kernel, or an end it reports early: the plain read meets the real end or
    // error.
    const ssize_t got = Sys::Pread(from, buffer, static_cast<size_t>(n), fromOffset);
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
        (void)Sys::SyncFileRange(fd, SYNC_FILE_RANGE_WRITE);
}

// size bytes of from at fromOffset to to at toOffset (CopyPiece: holes stay holes); 0 or the
// errno (EIO for a source shorter than that).
int CopyRange(int from, off_t fromOffset, int to, off_t toOffset, uint64_t size, char* buffer, SStretch* known)
{
    bool readFailed = false;
    SStretch here;
    SStretch* stretch = known ? known : &here;
    for (uint64_t done = 0; done < size;) {
        const int64_t n = CopyPiece(from, static_cast<uint64_t>(fromOffset) + done, to,
                                    static_cast<uint64_t>(toOffset) + done, size - done, buffer, readFailed, stretch);
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += static_cast<uint64_t>(n);
    }
    return 0;
}
} // namespace Internal

int CopyData(int from, int to, uint64_t size, const StepHook* own, bool& readFailed)
{
    readFailed = false;
    const std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kPieceBytes);
    SStretch stretch;
    for (uint64_t done = 0; done < size;) {
        if (const int error = Announce(own, EStep::Write, done); error != 0)
            return error;
        const int64_t n = CopyPiece(from, done, to, done, size - done, buffer.get(), readFailed, &stretch);
        if (n <= 0) {
            readFailed = readFailed || n == 0;
            return n < 0 ? errno : EIO;
        }
        StartWriteBack(to, done, done + static_cast<uint64_t>(n));
        done += static_cast<uint64_t>(n);
    }
    return 0;
}
} // namespace FileReplace
