// Whole-file byte access for tests that check files as exact byte images.
#pragma once

#include <optional>
#include <string>
#include <vector>

void WriteFileBytes(const std::string& path, const std::string& bytes);
void AppendFileBytes(const std::string& path, const std::string& bytes);
// The file's bytes; nothing when it cannot be opened.
std::optional<std::string> ReadFileBytes(const std::string& path);
// The names in a folder in the order it lists them, "." and ".." left out.
std::vector<std::string> FolderEntries(const std::string& folder);
