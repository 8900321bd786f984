// The record of a kept copy, what the write in place promises in it and what a start checks of
// the file against it, side by side.
//
// The record begins with the file as it was before the save (its device, inode, generation,
// size, mode and path), the order of the save among the saves of the program (newer saves have
// greater ones) and the boot it was made in. Then, for every piece of new bytes, before the
// piece goes in: where it lies, its exact length and a checksum of each of its pages (the part
// of the piece in each 4 KiB page of the file); after it, that it is in. Before the file is cut
// to its new size, that size. The record is synced once, before the first byte changes; what
// follows is not, so after a power cut it may be behind the file.
//
// A start takes the file as that save left it only when its size is one the save gave it (the
// old size, the end of what was in, any page boundary inside the piece under way where that
// piece makes the file longer, its end, or the size it was cut to) and each of its pages is the
// old page (as the copy holds it) or the page the save wrote there (by its checksum): so a piece
// torn part-way is as the save left it, and any other change is a later write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace FileReplace
{
constexpr uint64_t kPageBytes = 4096;

// The checksum of a page's bytes (at most kPageBytes of them).
uint64_t PageSum(const char* bytes, size_t size);

// The writer's side: one record, written as the save goes on.
class CRecordWriter
{
public:
    // The record's head, at the start of the empty file fd: 0 or the errno.
    int Begin(int fd, const struct stat& old, unsigned long long generation, const std::string& path);
    // Before a piece of new bytes goes in at offset: where, how long, the checksum of each page.
    int Before(uint64_t offset, const char* bytes, uint64_t length);
    // After it: it is in.
    int After();
    // Before the file is cut to size.
    int BeforeCut(uint64_t size);

private:
    int m_fd = -1;
    uint64_t m_end = 0;     // where the next entry goes
    uint64_t m_last = 0;    // where the last piece's entry lies
    std::string m_entry;
};

// The reader's side.
struct SRecord
{
    struct SPiece
    {
        uint64_t offset = 0;
        uint64_t length = 0;
        bool in = false;
        std::vector<uint64_t> sums;   // one per page the piece touches, in order
    };
    uint64_t order = 0;
    std::string boot;
    dev_t device = 0;
    ino_t inode = 0;
    unsigned long long generation = 0;
    uint64_t size = 0;
    mode_t mode = 0;
    std::string path;
    std::vector<SPiece> pieces;
    bool cut = false;
    uint64_t cutSize = 0;
};

// False where the text is no record; an entry torn at its end (its piece had not begun) is left
// out.
bool ParseRecord(const std::string& text, SRecord& record);

// The boot the record was made in is this one.
bool SameBoot(const SRecord& record);

// True when the file is exactly as a save with this record left it (copyFd: its kept copy), as
// said above; false too where it cannot be read.
bool AsTheSaveLeftIt(int fd, int copyFd, const SRecord& record);
} // namespace FileReplace
