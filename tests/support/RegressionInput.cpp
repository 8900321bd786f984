/*
 * Reads the stored input whole; one that cannot be read gives a non-fatal failure and an empty
 * string.
 */
#include "tests/support/RegressionInput.h"

#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <optional>

std::string RegressionInput(const std::string& name)
{
    const std::optional<std::string> bytes = ReadFileBytes(std::string(TESSARO_REGRESSIONS_DIR) + "/" + name);
    EXPECT_TRUE(bytes.has_value()) << "no regression input " << name;
    return bytes.value_or(std::string());
}
