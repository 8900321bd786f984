/*
 * Checks a value that holds one of several kinds and its text form, a kind letter with the content
 * in brackets. Compile-time asserts fix which argument types may choose a kind. One table covers
 * reading and one writing; shared functions run both, first in the plain locale and then in a
 * German one, so a new row is tested in both. The remaining tests cover the constructors, the
 * getters and pointers wider than 32 bits.
 */
#include "control/FxValue.h"

#include "tests/support/GermanLocale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

namespace
{
// An int must never pick a kind by itself: LONG and BOOL are both int.
static_assert(!std::is_constructible_v<CFxValue, int>);
// A caller holding a LONG has to widen it to long, and one holding a BOOL has to use FromBOOL.
static_assert(!std::is_constructible_v<CFxValue, LONG>);
static_assert(!std::is_constructible_v<CFxValue, BOOL>);
static_assert(!std::is_constructible_v<CFxValue, unsigned int>);
static_assert(std::is_constructible_v<CFxValue, long>);
// The constructor from double is explicit, so a number passed by mistake does not turn into a
// value.
static_assert(!std::is_convertible_v<double, CFxValue>);

struct ParseCase
{
    const char* text;
    bool accepted;
    int kind;
    double x, y, z;  // the long, double or bool in x; a vector in all three
};

// Every row is parsed into a value preset to D[7]; a refused text leaves it so.
const ParseCase kParseCases[] = {
    {"L[]", false, CFxValue::KindDouble, 7, 0, 0},
    {"L[5]", true, CFxValue::KindLong, 5, 0, 0},
    {"l[5]", false, CFxValue::KindDouble, 7, 0, 0},
    {"X[5]", false, CFxValue::KindDouble, 7, 0, 0},
    {"?[0]", false, CFxValue::KindDouble, 7, 0, 0},
    {"D5.0", false, CFxValue::KindDouble, 7, 0, 0},
    {"D[5.0", false, CFxValue::KindDouble, 7, 0, 0},
    {"D[0.002]", true, CFxValue::KindDouble, 0.002, 0, 0},
    {"D[-1.5e+06]", true, CFxValue::KindDouble, -1.5e6, 0, 0},
    {"V[1,2]", true, CFxValue::KindVector, 1, 2, 0},
    {"V[1.5,0,-2]", true, CFxValue::KindVector, 1.5, 0, -2},
    {"V[]", false, CFxValue::KindDouble, 7, 0, 0},
    {"V[ ]", true, CFxValue::KindVector, 0, 0, 0},
    {"L[12abc]", true, CFxValue::KindLong, 12, 0, 0},
    {"B[65535]", true, CFxValue::KindBool, -1, 0, 0},
    {"B[0]", true, CFxValue::KindBool, 0, 0, 0},
    {"L[99999999999]", true, CFxValue::KindLong, 2147483647.0, 0, 0},
    {"L[-99999999999]", true, CFxValue::KindLong, -2147483648.0, 0, 0},
};

struct TextCase
{
    CFxValue value;
    const char* text;
};

// A value without a kind is written as "?[0]", which the parse table refuses, so it cannot be read
// back.
const TextCase kTextCases[] = {
    {CFxValue::None(), "?[0]"},
    {CFxValue(-5L), "L[-5]"},
    {CFxValue(1234567.0), "D[1.23457e+06]"},
    {CFxValue(0.002), "D[0.002]"},
    {CFxValue(CVector3(1.5, 0, -2)), "V[1.5,0,-2]"},
    {CFxValue::FromBOOL(65536), "B[1]"},
    {CFxValue(true), "B[1]"},
    {CFxValue(false), "B[0]"},
    {CFxValue(static_cast<void*>(nullptr)), "P[0]"},
};

void CheckParseTable()
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        CFxValue value(7.0);
        EXPECT_EQ(value.FromText(c.text), c.accepted ? TRUE : FALSE);
        // A wrong kind ends the function here, since the getters below would only give zeros.
        // ASSERT needs a function returning void for that.
        ASSERT_EQ(value.GetKind(), c.kind);
        switch (c.kind) {
        case CFxValue::KindLong:
        case CFxValue::KindBool:
            // A bool is compared by its stored number, not just as true or false: "B[65535]" must
            // give -1.
            EXPECT_EQ(value.GetLong(), static_cast<LONG>(c.x));
            break;
        case CFxValue::KindDouble:
            EXPECT_EQ(value.GetDouble(), c.x);
            break;
        case CFxValue::KindVector: {
            CVector3 v;
            value.GetVector(v);
            EXPECT_EQ(v.x, c.x);
            EXPECT_EQ(v.y, c.y);
            // A component missing from the text counts as 0, as z does in "V[1,2]".
            EXPECT_EQ(v.z, c.z);
            break;
        }
        default:
            FAIL();
        }
    }
}

void CheckTextTable()
{
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.text);
        CStringValue text;
        EXPECT_EQ(std::string(c.value.ToText(text).GetString()), c.text);
    }
    // Six significant digits survive a file, no more.
    CFxValue value(0L);
    CStringValue text;
    ASSERT_TRUE(value.FromText(CFxValue(1234567.0).ToText(text)));
    // 1234567.0 is written as D[1.23457e+06], which reads back as 1234570.
    EXPECT_EQ(value.GetDouble(), 1234570.0);
    // A true bool reloads true, whatever its stored number.
    ASSERT_TRUE(value.FromText(CFxValue::FromBOOL(65536).ToText(text)));
    // The text is "B[1]", so the stored 65536 is lost and only non-zero can be asked for.
    EXPECT_NE(value.GetLong(), 0);
}

TEST(FxValueTest, ParsesTheTextForms)
{
    CheckParseTable();
}

TEST(FxValueTest, WritesTheTextForms)
{
    CheckTextTable();
}

TEST(FxValueTest, TextFormsIgnoreTheUsersLocale)
{
    GermanLocale german;
    // German uses a decimal comma, which would break "D[0.002]" and clash with the commas between
    // vector components. Without the locale the checks would pass and prove nothing, so the test
    // fails instead.
    ASSERT_TRUE(german.IsActive()) << "locale de_DE.UTF-8 is not installed (scripts/install-deps installs it)";
    CheckParseTable();
    CheckTextTable();
}

TEST(FxValueTest, ConstructorsStateTheirKind)
{
    EXPECT_EQ(CFxValue(5L).GetKind(), CFxValue::KindLong);
    EXPECT_EQ(CFxValue(5.0).GetKind(), CFxValue::KindDouble);
    EXPECT_EQ(CFxValue(true).GetKind(), CFxValue::KindBool);
    EXPECT_EQ(CFxValue(CVector3()).GetKind(), CFxValue::KindVector);
    // A long beyond 32 bits saturates, as a long read from text does.
    EXPECT_EQ(CFxValue(long{1} << 40).GetLong(), 2147483647);
    // The smallest 32-bit number is written as a difference because 2147483648 does not fit an
    // int.
    EXPECT_EQ(CFxValue(-(long{1} << 40)).GetLong(), -2147483647 - 1);
    // The getters of another kind give nothing.
    CVector3 v(9, 9, 9);
    // The vector starts at 9, so one left untouched would not pass for zero.
    EXPECT_EQ(CFxValue(5L).GetVector(v).x, 0.0);
    EXPECT_EQ(CFxValue(CVector3(1, 2, 3)).GetDouble(), 0.0);
}

TEST(FxValueTest, PointerAboveFourGiBKeepsEveryBit)
{
    // The address needs more than 32 bits, so a pointer kept in a LONG would lose its upper part.
    void* pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(0x123456789ABCull));
    const CFxValue value(pointer);
    const CFxValue copy = value;
    EXPECT_EQ(copy.GetKind(), CFxValue::KindPointer);
    EXPECT_EQ(copy.GetPointer(), pointer);
    // GetLong gives the low 32 bits of a pointer and does not saturate as it does for a long:
    // 0x123456789ABC becomes 0x56789ABC.
    EXPECT_EQ(static_cast<uint32_t>(copy.GetLong()), 0x56789ABCu);

    CStringValue text;
    EXPECT_EQ(std::string(value.ToText(text).GetString()), "P[20015998343868]");
    CFxValue reread(0L);
    // The number in "P[...]" must be read at full width; the 32-bit limit of the "L[...]" form
    // would cut it to 2147483647.
    ASSERT_TRUE(reread.FromText(text));
    EXPECT_EQ(reread.GetPointer(), pointer);
}
} // namespace
