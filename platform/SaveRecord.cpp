#include "platform/SaveRecord.h"

#include "platform/FileReplaceInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplace
{
using namespace Internal;

namespace
{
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
} // namespace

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

namespace
{
std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned int>(mode & 07777));
    return text;
}
} // namespace

std::string RecordText(const struct stat& st, unsigned long long generation, const std::string& path, uint64_t sum)
{
    return ProgressText(0, 0, sum, false) + "device=" + std::to_string(static_cast<unsigned long long>(st.st_dev)) +
           "\ninode=" + std::to_string(static_cast<unsigned long long>(st.st_ino)) +
           "\ngeneration=" + std::to_string(generation) + "\nsize=" + std::to_string(static_cast<long long>(st.st_size)) +
           "\nmode=" + ModeText(st.st_mode) + "\npath=" + path;
}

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

namespace
{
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

} // namespace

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
} // namespace FileReplace
