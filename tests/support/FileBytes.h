// Whole-file byte access for tests that check files as exact byte images.
#pragma once

#include <optional>
#include <string>

void WriteFileBytes(const std::string& path, const std::string& bytes);
void AppendFileBytes(const std::string& path, const std::string& bytes);
// The file's bytes; nothing when it cannot be opened.
std::optional<std::string> ReadFileBytes(const std::string& path);
