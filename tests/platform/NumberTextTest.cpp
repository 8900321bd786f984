/*
 * Checks reading and writing numbers in C notation: a table of texts, each with its expected value
 * and length read, drives the parser, and the formatter runs under a German locale with a roomy
 * and a short buffer.
 */
#include "platform/NumberText.h"
#include "tests/support/GermanLocale.h"

#include <gtest/gtest.h>

namespace
{
struct ParseCase
{
    const char* text;
    double value;
    // Counts leading blanks too, so "\t 7" gives 3; 0 means no number was found.
    int consumed;
};

TEST(NumberTextTest, ParseDoubleCReadsDecimalNotationOnly)
{
    const ParseCase cases[] = {
        {"12", 12.0, 2},
        {"+.5x", 0.5, 3},
        {"-0.125", -0.125, 6},
        {"1e3", 1000.0, 3},
        {"1e", 1.0, 1},
        {"\t 7", 7.0, 3},
        {"0x10", 0.0, 1},     // no hexadecimal
        {"inf", 0.0, 0},
        {"nan", 0.0, 0},
        {"-", 0.0, 0},
        {".", 0.0, 0},
        {"", 0.0, 0},
        {"abc", 0.0, 0},
    };
    for (const ParseCase& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(ParseDoubleC(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
    EXPECT_EQ(ParseDoubleC(nullptr), 0.0);
}

TEST(NumberTextTest, FormatFixedCWritesAPointUnderAnyLocale)
{
    GermanLocale german;
    char text[16];
    EXPECT_EQ(FormatFixedC(text, sizeof text, 2, -1234.5), 8);
    EXPECT_STREQ(text, "-1234.50");
    // Cut to the buffer, with the full length reported.
    EXPECT_EQ(FormatFixedC(text, 4, 1, 12345.0), 7);
    EXPECT_STREQ(text, "123");
}
} // namespace
