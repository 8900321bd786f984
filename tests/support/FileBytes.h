// Whole-file byte access for tests that check files as exact byte images.
#pragma once

#include <optional>
#include <string>
#include <vector>

void WriteFileBytes(const std::string& path, const std::string& bytes);
void AppendFileBytes(const std::string& path, const std::string& bytes);
// A plain write of bytes into the file that is there (opened with flags besides O_WRONLY, never
// made), at offset at, or where the open leaves it for an at below 0 (O_APPEND, O_TRUNC): true
// when all went in.
bool WriteBytesAt(const std::string& path, long long at, const std::string& bytes, int flags = 0);
// The file's bytes; nothing when it cannot be opened.
std::optional<std::string> ReadFileBytes(const std::string& path);
// The names in a folder in the order it lists them, "." and ".." left out.
std::vector<std::string> FolderEntries(const std::string& folder);
