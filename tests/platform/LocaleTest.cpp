/*
 * Checks that CString formatting and ParseDoubleC keep the decimal point while the C library's own
 * snprintf writes a comma. The fixture switches the process-wide locale before each test and puts
 * it back after.
 */
#include "platform/NumberText.h"
#include "platform/String.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <thread>

namespace
{
// Runs the test body under a German locale (decimal comma) and restores the locale after.
class LocaleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Copied into a string because the setlocale call below may overwrite the text this one
        // returns.
        m_saved = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "locale de_DE.UTF-8 is not installed (scripts/install-deps installs it)";
        char comma[8];
        std::snprintf(comma, sizeof comma, "%.1f", 0.5);
        ASSERT_STREQ(comma, "0,5") << "the German locale should format with a decimal comma";
    }
    void TearDown() override { std::setlocale(LC_ALL, m_saved.c_str()); }

private:
    std::string m_saved;
};

TEST_F(LocaleTest, FormatUsesDecimalPoint)
{
    CString s;
    s.Format("%g", 0.5);
    EXPECT_EQ(s, "0.5");
    s.Format("%5.2f|%e", -1234.5, 0.25);
    EXPECT_EQ(s, "-1234.50|2.500000e-01");
    s.AppendFormat(";%.3f", 2.0);
    EXPECT_EQ(s, "-1234.50|2.500000e-01;2.000");

    // Formatting leaves the thread's locale as it found it.
    char after[8];
    std::snprintf(after, sizeof after, "%.1f", 0.5);
    EXPECT_STREQ(after, "0,5");
}

TEST_F(LocaleTest, ParseReadsDecimalPoint)
{
    EXPECT_EQ(ParseDoubleC("0.5"), 0.5);
    const char* text = "  -1.25e2,7";
    const char* end = nullptr;
    EXPECT_EQ(ParseDoubleC(text, &end), -125.0);
    // Two spaces and the seven characters of -1.25e2 make 9, so end is left on the comma.
    EXPECT_EQ(end, text + 9);
    EXPECT_EQ(ParseDoubleC("0,5", &end), 0.0); // a comma ends the number
    EXPECT_EQ(*end, ',');
}

TEST_F(LocaleTest, FormatOnAnotherThreadUsesDecimalPoint)
{
    CString s;
    // setlocale covers the whole process, so the new thread has the comma too; join makes s ready
    // to read.
    std::thread([&] { s.Format("%.2f", 0.75); }).join();
    EXPECT_EQ(s, "0.75");
}
} // namespace
