// The record of a kept copy: its text, its checksum, its parsing, and the start's check of a
// file against it. What the writer promises and what the reader checks, side by side.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace FileReplace
{
// A checksum of a run of bytes that is the same however the run comes in pieces, kept as its
// four lanes in sum[0..3] and the bytes not yet a whole block in tail.
void StartSum(uint64_t* sum);
void AddToSum(uint64_t* sum, std::string& tail, const char* bytes, size_t size);
uint64_t SumValue(const uint64_t* sum, const std::string& tail, uint64_t length);

// What the save had done, as the record's first lines say it (rewritten in place as the save
// goes on, always of the same length).
std::string ProgressText(uint64_t written, uint64_t piece, uint64_t sum, bool cut);
// The whole record of a file before the save (st: its status then).
std::string RecordText(const struct stat& st, unsigned long long generation, const std::string& path, uint64_t sum);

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

bool ParseRecord(const std::string& text, SRecord& record);

// True when the file is exactly as a save with this record left it (copyFd: its kept copy).
// buffer: kPieceBytes of scratch.
bool AsTheSaveLeftIt(int fd, int copyFd, const SRecord& record, char* buffer);
} // namespace FileReplace
