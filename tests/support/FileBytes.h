// Whole-file byte access for tests that check files as exact byte images.
#pragma once

#include <optional>
#include <string>

void WriteFileBytes(const std::string& path, const std::string& bytes);
void AppendFileBytes(const std::string& path, const std::string& bytes);
// The file's bytes; nothing when it cannot be opened.
std::optional<std::string> ReadFileBytes(const std::string& path);
// The bytes of a known bad input kept in tests/fuzz/regressions/, by its path there (for example
// "dataset/huge-buffer-tiny-tail"); a missing file fails the calling test.
std::string RegressionInput(const std::string& name);
