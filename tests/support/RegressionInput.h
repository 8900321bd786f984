// The known bad inputs kept in tests/fuzz/regressions/, for the tests that show their mends.
#pragma once

#include <string>

// The bytes of the input at that path there (for example "dataset/huge-buffer-tiny-tail"); a
// missing file fails the calling test.
std::string RegressionInput(const std::string& name);
