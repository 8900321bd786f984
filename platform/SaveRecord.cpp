#include "platform/SaveRecord.h"

#include "platform/FileReplaceInternal.h"
#include "platform/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplace
{
using namespace Internal;

namespace
{
// A checksum of a run of bytes: words of 8 bytes mixed into four lanes in turn, a block of 32 at
// a time, the last block filled with zeros, then the lanes and the length together.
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

uint64_t Sum(const char* bytes, size_t size)
{
    uint64_t lanes[4];
    for (int lane = 0; lane < 4; ++lane)
        lanes[lane] = kSumSeed + static_cast<uint64_t>(lane);
    const size_t whole = size / kSumBlock;
    MixBlocks(lanes, bytes, whole);
    // The bytes after the last whole block, every one of them.
    char last[kSumBlock] = {};
    std::memcpy(last, bytes + whole * kSumBlock, size - whole * kSumBlock);
    MixBlocks(lanes, last, 1);
    uint64_t h = static_cast<uint64_t>(size) * kSumPrime;
    for (const uint64_t lane : lanes)
        h = ((h ^ lane) * kSumPrime) ^ (h >> 31);
    return h;
}

// The record's head, as text: "order=", "boot=", then the file before the save: "device=",
// "inode=", "generation=" (0: none known), "size=", "mode=" (octal), "path=" its length in bytes,
// ":" and the path. Its entries follow it.
constexpr char kHeadLine[] = "save record 2\n";

// An entry: its kind ('P' a piece, 'C' the cut), its state ('w' on its way, 'i' in; only this byte
// is ever written again), six zeros, then the offset, the length and the number of page sums,
// each 8 bytes, the sums, and a checksum of the entry with its state as 'w'.
constexpr size_t kEntryHead = 32;
constexpr size_t kStateAt = 1;

uint64_t PagesOf(uint64_t offset, uint64_t length)
{
    return length == 0 ? 0 : (offset + length - 1) / kPageBytes - offset / kPageBytes + 1;
}

void Put64(std::string& into, uint64_t value)
{
    into.append(reinterpret_cast<const char*>(&value), 8);
}

uint64_t Get64(const char* at)
{
    uint64_t value;
    std::memcpy(&value, at, 8);
    return value;
}

std::string Entry(char kind, uint64_t offset, uint64_t length, const char* bytes)
{
    std::string entry;
    const uint64_t pages = kind == 'P' ? PagesOf(offset, length) : 0;
    entry.reserve(kEntryHead + 8 * (pages + 1));
    entry += kind;
    entry += 'w';
    entry.append(6, '\0');
    Put64(entry, offset);
    Put64(entry, length);
    Put64(entry, pages);
    for (uint64_t at = offset; at < offset + length && kind == 'P';) {
        const uint64_t end = std::min(offset + length, (at / kPageBytes + 1) * kPageBytes);
        Put64(entry, PageSum(bytes + (at - offset), static_cast<size_t>(end - at)));
        at = end;
    }
    Put64(entry, Sum(entry.data(), entry.size()));
    return entry;
}

std::string BootId()
{
    char id[64] = {};
    const int fd = Sys::Openat(AT_FDCWD, "/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    const ssize_t n = Sys::Pread(fd, id, sizeof id - 1, 0);
    ::close(fd);
    std::string boot(id, n > 0 ? static_cast<size_t>(n) : 0);
    while (!boot.empty() && (boot.back() == '\n' || boot.back() == ' '))
        boot.pop_back();
    return boot.find('\n') == std::string::npos ? boot : std::string();
}

// A greater order for a later save: the time, to the nanosecond.
uint64_t OrderNow()
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
}
} // namespace

uint64_t PageSum(const char* bytes, size_t size)
{
    return Sum(bytes, size);
}

// --- the writer -------------------------------------------------------------------------------

int CRecordWriter::Begin(int fd, const struct stat& old, unsigned long long generation, const std::string& path)
{
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned int>(old.st_mode & 07777));
    const std::string head = std::string(kHeadLine) + "order=" + std::to_string(OrderNow()) + "\nboot=" + BootId() +
                             "\ndevice=" + std::to_string(static_cast<unsigned long long>(old.st_dev)) +
                             "\ninode=" + std::to_string(static_cast<unsigned long long>(old.st_ino)) +
                             "\ngeneration=" + std::to_string(generation) +
                             "\nsize=" + std::to_string(static_cast<long long>(old.st_size)) + "\nmode=" + mode +
                             "\npath=" + std::to_string(path.size()) + ":" + path + "\n";
    m_fd = fd;
    m_end = head.size();
    return Sys::WriteAllAt(fd, head.data(), head.size(), 0);
}

int CRecordWriter::Before(uint64_t offset, const char* bytes, uint64_t length)
{
    if (m_fd < 0)
        return 0;
    m_entry = Entry('P', offset, length, bytes);
    m_last = m_end;
    m_end += m_entry.size();
    return Sys::WriteAllAt(m_fd, m_entry.data(), m_entry.size(), m_last);
}

int CRecordWriter::After()
{
    return m_fd < 0 ? 0 : Sys::WriteAllAt(m_fd, "i", 1, m_last + kStateAt);
}

int CRecordWriter::BeforeCut(uint64_t size)
{
    if (m_fd < 0)
        return 0;
    m_entry = Entry('C', 0, size, nullptr);
    m_last = m_end;
    m_end += m_entry.size();
    return Sys::WriteAllAt(m_fd, m_entry.data(), m_entry.size(), m_last);
}

// --- the reader -------------------------------------------------------------------------------

bool ParseRecord(const std::string& text, SRecord& record)
{
    record = SRecord();
    if (text.compare(0, sizeof kHeadLine - 1, kHeadLine) != 0)
        return false;
    unsigned long long order = 0, device = 0, inode = 0, generation = 0, size = 0, pathLength = 0;
    unsigned int mode = 0;
    char boot[64] = {};
    int used = 0;
    const char* head = text.c_str() + sizeof kHeadLine - 1;
    if (std::sscanf(head, "order=%llu\nboot=%63[^\n]\ndevice=%llu\ninode=%llu\ngeneration=%llu\nsize=%llu\nmode=%o\npath=%llu:%n",
                    &order, boot, &device, &inode, &generation, &size, &mode, &pathLength, &used) != 8) {
        // No boot known where the record was made.
        boot[0] = '\0';
        if (std::sscanf(head, "order=%llu\nboot=\ndevice=%llu\ninode=%llu\ngeneration=%llu\nsize=%llu\nmode=%o\npath=%llu:%n",
                        &order, &device, &inode, &generation, &size, &mode, &pathLength, &used) != 7)
            return false;
    }
    const size_t pathAt = sizeof kHeadLine - 1 + static_cast<size_t>(used);
    if (used <= 0 || pathLength == 0 || pathLength > text.size() || pathAt + pathLength >= text.size() ||
        text[pathAt + pathLength] != '\n')
        return false;
    record.order = order;
    record.boot = boot;
    record.device = static_cast<dev_t>(device);
    record.inode = static_cast<ino_t>(inode);
    record.generation = generation;
    record.size = size;
    record.mode = static_cast<mode_t>(mode & 07777);
    record.path = text.substr(pathAt, pathLength);
    // The entries, in the order they were written; the first that is not whole ends them (a
    // kill while it was written: its piece had not begun).
    uint64_t end = 0;
    for (size_t at = pathAt + pathLength + 1; at + kEntryHead + 8 <= text.size();) {
        const char* entry = text.data() + at;
        const char kind = entry[0], state = entry[kStateAt];
        const uint64_t offset = Get64(entry + 8), length = Get64(entry + 16), pages = Get64(entry + 24);
        if ((kind != 'P' && kind != 'C') || (state != 'w' && state != 'i') ||
            pages != (kind == 'P' ? PagesOf(offset, length) : 0) || pages > (text.size() - at) / 8)
            break;
        const size_t size = kEntryHead + 8 * static_cast<size_t>(pages) + 8;
        if (at + size > text.size())
            break;
        std::string check(entry, size - 8);
        check[kStateAt] = 'w';
        if (Sum(check.data(), check.size()) != Get64(entry + size - 8))
            break;
        if (kind == 'C') {
            record.cut = true;
            record.cutSize = length;
        } else {
            // Pieces go in one after another from the start of the file.
            if (offset != end || record.cut)
                return false;
            SRecord::SPiece piece;
            piece.offset = offset;
            piece.length = length;
            piece.in = state == 'i';
            for (uint64_t p = 0; p < pages; ++p)
                piece.sums.push_back(Get64(entry + kEntryHead + 8 * p));
            record.pieces.push_back(std::move(piece));
            end = offset + length;
        }
        at += size;
    }
    return true;
}

bool SameBoot(const SRecord& record)
{
    return !record.boot.empty() && record.boot == BootId();
}

namespace
{
// A stretch of the file within one page: of a piece (its page's sum, the old bytes or nothing
// there where the piece is torn), or of none (the old bytes).
struct SSpan
{
    uint64_t from, to;
    const uint64_t* sum;   // nullptr: the old bytes only
};

// The sizes the save gave the file: the old one, the end of what was in, any page boundary
// inside the piece under way where it makes the file longer and that piece's end, the cut.
bool IsASizeTheSaveGave(const SRecord& record, uint64_t size)
{
    if (size == record.size || (record.cut && size == record.cutSize))
        return true;
    uint64_t reached = record.size;
    for (const SRecord::SPiece& piece : record.pieces) {
        const uint64_t end = piece.offset + piece.length;
        if (!piece.in && end > reached && size > reached && size <= end && (size % kPageBytes == 0 || size == end))
            return true;
        if (piece.in)
            reached = std::max(reached, end);
    }
    return size == reached;
}
} // namespace

bool AsTheSaveLeftIt(int fd, int copyFd, const SRecord& record)
{
    struct stat st;
    if (Sys::Fstat(fd, st) != 0)
        return false;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (!IsASizeTheSaveGave(record, size))
        return false;
    // Every stretch of the file within one page, with what it may be.
    std::vector<SSpan> spans;
    const auto oldSpans = [&](uint64_t from, uint64_t to) {
        for (uint64_t at = from; at < to;) {
            const uint64_t end = std::min(to, (at / kPageBytes + 1) * kPageBytes);
            spans.push_back({at, end, nullptr});
            at = end;
        }
    };
    uint64_t covered = 0;
    for (const SRecord::SPiece& piece : record.pieces) {
        const uint64_t end = std::min(size, piece.offset + piece.length);
        size_t page = 0;
        for (uint64_t at = piece.offset; at < end; ++page) {
            const uint64_t pageEnd = std::min(piece.offset + piece.length, (at / kPageBytes + 1) * kPageBytes);
            // A page cut off by the end of the file holds only old bytes, or it is not the save's.
            spans.push_back({at, std::min(end, pageEnd), pageEnd <= end ? &piece.sums[page] : nullptr});
            at = pageEnd;
        }
        covered = std::max(covered, piece.offset + piece.length);
    }
    oldSpans(std::min(covered, size), size);
    constexpr uint64_t kWindow = uint64_t(1) << 20;
    const std::unique_ptr<char[]> bytes = std::make_unique<char[]>(kWindow);
    const std::unique_ptr<char[]> old = std::make_unique<char[]>(kWindow);
    uint64_t windowAt = 0, windowEnd = 0, oldAt = 0, oldEnd = 0;
    for (const SSpan& span : spans) {
        if (span.to > windowEnd) {
            windowAt = span.from / kPageBytes * kPageBytes;
            windowEnd = std::min(size, windowAt + kWindow);
            if (Sys::ReadAllAt(fd, bytes.get(), static_cast<size_t>(windowEnd - windowAt), windowAt) != 0)
                return false;
        }
        const char* here = bytes.get() + (span.from - windowAt);
        const size_t length = static_cast<size_t>(span.to - span.from);
        if (span.sum && PageSum(here, length) == *span.sum)
            continue;
        // The old bytes, as the copy holds them; beyond the old end only the save's may be.
        if (span.to > record.size)
            return false;
        if (span.from < oldAt || span.to > oldEnd) {
            oldAt = windowAt;
            oldEnd = std::min(record.size, windowAt + kWindow);
            if (Sys::ReadAllAt(copyFd, old.get(), static_cast<size_t>(oldEnd - oldAt), oldAt) != 0)
                return false;
        }
        if (std::memcmp(here, old.get() + (span.from - oldAt), length) != 0)
            return false;
    }
    return true;
}
} // namespace FileReplace
