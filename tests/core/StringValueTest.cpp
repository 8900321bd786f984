/*
 * Checks a text value class from two sides. Compile-time assertions settle which types may be
 * appended, passed to a constructor, compared or joined, so a wrong overload breaks the build
 * rather than a test. The run-time tests mostly walk tables of inputs and expected results,
 * covering number conversion, text operations, comparison and length, and read the text back
 * through one helper. They share no state, and the last one repeats conversions under a German
 * locale.
 */
#include "core/StringValue.h"
#include "tests/support/GermanLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <functional>
#include <string>

namespace
{
// False when no operator fits and also when the choice is ambiguous, so a refused type may fail
// for either reason.
template <class T>
concept CanAppend = requires(CStringValue s, T v) { s += v; };

// Appending a character would append its code ("120" for 'x'); 64-bit numbers have no text form.
static_assert(!CanAppend<char>);
// int64_t is a typedef, long on some platforms and long long on others, so long long is named as
// well.
static_assert(!CanAppend<int64_t> && !CanAppend<uint64_t> && !CanAppend<long long>);
static_assert(CanAppend<short> && CanAppend<unsigned short> && CanAppend<LONG> && CanAppend<ULONG>);
static_assert(CanAppend<const char*> && CanAppend<CString> && CanAppend<CStringValue>);
static_assert(!std::is_constructible_v<CStringValue, int64_t>);
static_assert(!std::is_constructible_v<CStringValue, uint64_t>);
static_assert(!std::is_constructible_v<CStringValue, double>);

// Mixed comparisons and joins must resolve to the text value's own operators (no pointer
// comparison through the implicit character pointer).
static_assert(requires(CStringValue v, CString s, const char* p) {
    { v == p } -> std::same_as<bool>;
    { p == v } -> std::same_as<bool>;
    { v != p } -> std::same_as<bool>;
    { s == v } -> std::same_as<bool>;
    { v != s } -> std::same_as<bool>;
    { v + s } -> std::same_as<CStringValue>;
    { s + v } -> std::same_as<CStringValue>;
    { p + v } -> std::same_as<CStringValue>;
});

// Returns a std::string so that EXPECT_EQ against a const char* compares characters, not
// addresses, and prints both texts on failure.
std::string Text(const CStringValue& v)
{
    return std::string(v.GetCString().Str());
}

// Switches the whole process to a German locale (decimal comma, "." grouping) for one test.
TEST(StringValueTest, ConstructorsGiveTheirText)
{
    // Typed as const char* so that the null takes the overload for character pointers.
    const char* null = nullptr;
    // The integers include the ends of their ranges. -2147483648 has no positive counterpart in 32
    // bits, so code that negates before writing the digits would overflow. A count beyond the end,
    // as in ("ab", 5), takes just the text there is.
    const struct
    {
        CStringValue value;
        const char* text;
    } cases[] = {
        {CStringValue(), ""},
        {CStringValue(static_cast<short>(-5)), "-5"},
        {CStringValue(static_cast<unsigned short>(65535)), "65535"},
        {CStringValue(static_cast<LONG>(INT32_MIN)), "-2147483648"},
        {CStringValue(static_cast<ULONG>(4294967295u)), "4294967295"},
        {CStringValue(static_cast<int>(-17)), "-17"},
        {CStringValue(static_cast<BYTE>(200)), "200"},  // a byte is a number, not a character
        {CStringValue(null), ""},
        {CStringValue('x'), "x"},
        {CStringValue("abcdef", 3), "abc"},
        {CStringValue("ab", 5), "ab"},
        {CStringValue(CString("copy")), "copy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.value), c.text);
}

TEST(StringValueTest, AssigningAndAppending)
{
    CStringValue w("old");
    w = CString("text");
    EXPECT_EQ(Text(w), "text");
    w = static_cast<const char*>(nullptr);
    EXPECT_EQ(Text(w), "");
    w = static_cast<LONG>(-3);
    EXPECT_EQ(Text(w), "-3");
    // Assigning a character stores the character, although appending one is refused at compile
    // time.
    w = 'x';
    EXPECT_EQ(Text(w), "x");

    // The separators come as a character pointer, a CString and a CStringValue in turn, so one
    // expected string covers the text overloads together with the numeric ones.
    CStringValue v("v=");
    v += static_cast<short>(-5);
    v += ",";
    v += static_cast<unsigned short>(65535);
    v += CString(",");
    v += static_cast<LONG>(INT32_MIN);
    v += CStringValue(",");
    v += static_cast<ULONG>(4294967295u);
    EXPECT_EQ(Text(v), "v=-5,65535,-2147483648,4294967295");

    // Source and target are the same object, so the append must not lose the old text while it
    // grows: "ab" becomes "abab".
    CStringValue self("ab");
    self += self;
    EXPECT_EQ(Text(self), "abab");
}

TEST(StringValueTest, ConversionsToNumbers)
{
    // Leading white space and one sign are accepted, and reading stops at the first non-digit; a
    // sign not directly followed by a digit gives 0. ToLong clamps to the signed range. ToULong
    // clamps large positive numbers but wraps negative ones modulo 2^32: "-7" gives 4294967296 - 7
    // = 4294967289, and "-3000000000" gives 1294967296.
    const struct
    {
        const char* text;
        LONG asLong;
        ULONG asULong;
    } cases[] = {
        {" 42x", 42, 42},
        {" +12", 12, 12},
        {"\t\n-7 8", -7, 4294967289u},
        {"", 0, 0},
        {"abc", 0, 0},
        {"- 5", 0, 0},
        {"+-5", 0, 0},
        {"2147483647", 2147483647, 2147483647u},
        {"-2147483648", INT32_MIN, 2147483648u},
        {"3000000000", 2147483647, 3000000000u},
        {"-3000000000", INT32_MIN, 1294967296u},
        {"-1", -1, 4294967295u},
        {"4294967295", 2147483647, 4294967295u},
        {"5000000000", 2147483647, 4294967295u},
        {"99999999999999999999999", 2147483647, 4294967295u},
    };
    for (const auto& c : cases) {
        const CStringValue v(c.text);
        EXPECT_EQ(v.ToLong(), c.asLong) << '"' << c.text << '"';
        EXPECT_EQ(v.ToInt(), c.asLong) << '"' << c.text << '"';
        EXPECT_EQ(v.ToULong(), c.asULong) << '"' << c.text << '"';
    }
}

TEST(StringValueTest, TextOperations)
{
    using Op = std::function<CStringValue(CStringValue)>;
    // Field counts from 0 and gives empty text past the last field. Fill overwrites the first n
    // characters and lengthens a shorter text to n, so "ab" filled to 4 keeps nothing of its own.
    // PadRight never shortens. Mid clips the count at the end and gives empty text for a start at
    // or past it.
    const struct
    {
        const char* text;
        Op op;
        const char* result;
    } cases[] = {
        {"a,b,c", [](CStringValue v) { return v.Field(1, ','); }, "b"},
        {"a,b,c", [](CStringValue v) { return v.Field(2, ','); }, "c"},
        {"a,b", [](CStringValue v) { return v.Field(2, ','); }, ""},
        {"a,,b", [](CStringValue v) { return v.Field(1, ','); }, ""},
        {"abc", [](CStringValue v) { return v.Field(0, ','); }, "abc"},
        {"a,b,", [](CStringValue v) { return v.Field(2, ','); }, ""},
        {"abcdef", [](CStringValue v) { return v.Fill(3, '*'); }, "***def"},
        {"ab", [](CStringValue v) { return v.Fill(4, '-'); }, "----"},
        {"ab", [](CStringValue v) { return v.Fill(0, '-'); }, "ab"},
        {"ab", [](CStringValue v) { return v.PadRight(5, '.'); }, "ab..."},
        {"abcdef", [](CStringValue v) { return v.PadRight(3, '.'); }, "abcdef"},
        {"Hello", [](CStringValue v) { return v.Mid(3, 10); }, "lo"},
        {"Hello", [](CStringValue v) { return v.Mid(7, 2); }, ""},
        {"Hello", [](CStringValue v) { return v.Mid(5, 1); }, ""},
        {"Hello", [](CStringValue v) { return v.Mid(1, 3); }, "ell"},
        {"Key", [](CStringValue v) { return v + "s" + CStringValue("=") + CString("1"); }, "Keys=1"},
        {"Key", [](CStringValue v) { return "[" + v; }, "[Key"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.op(CStringValue(c.text))), c.result) << '"' << c.text << '"';
}

TEST(StringValueTest, ComparePrefixNoCase)
{
    // The result is 0 for equal, 1 when the text sorts before the other and 2 when it sorts after.
    // At most n characters count, and a text that ends sooner sorts first: "ab" against "abc"
    // gives 1 for n = 3, while "abc" against "ab" gives 0 for n = 2. Compared as signed bytes,
    // 0xE4 would be -28 and sort before 'a' (97).
    const struct
    {
        const char* text;
        const char* other;
        WORD n;
        int result;
    } cases[] = {
        {"Version", "VERSION2", 7, 0},
        {"abc", "abd", 3, 1},
        {"abd", "abc", 3, 2},
        {"ab", "abc", 3, 1},
        {"abc", "ab", 3, 2},
        {"abc", "ab", 2, 0},
        {"abc", "xyz", 0, 0},
        {"\xE4", "a", 1, 2},     // bytes compare unsigned
        {"\xC4", "\xE4", 1, 1},  // only ASCII letters are folded
        {"[", "A", 1, 1},        // letters fold to lower case: '[' (0x5B) sorts before 'a'
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStringValue(c.text).ComparePrefixNoCase(c.other, c.n), c.result)
            << '"' << c.text << "\" with \"" << c.other << "\", " << c.n;
}

TEST(StringValueTest, ComparisonIsExact)
{
    const CStringValue key("Key");
    EXPECT_FALSE(key == "key");
    EXPECT_TRUE(key != "key");
    EXPECT_TRUE("Key" == key);
    EXPECT_TRUE(key == CString("Key"));
    EXPECT_TRUE(CString("Key") == key);
    EXPECT_TRUE(key == CStringValue("Key"));
    // A null pointer compares equal to an empty value, just as constructing from null gives empty
    // text.
    EXPECT_TRUE(CStringValue() == static_cast<const char*>(nullptr));
    EXPECT_TRUE(key != "");
}

TEST(StringValueTest, LengthSaturatesAt65535)
{
    EXPECT_EQ(CStringValue("Hello").GetLength(), 5);
    const CStringValue exact(CString(std::string(65535, 'x')));
    EXPECT_EQ(exact.GetLength(), 65535);

    // Cut to 16 bits, 70000 would read as 4464. A build with NDEBUG reports 65535 instead, and one
    // without it ends the process with a message containing that number.
    const CStringValue longer(CString(std::string(70000, 'x')));
#ifdef NDEBUG
    EXPECT_EQ(longer.GetLength(), 65535);
#else
    // This style runs the test binary afresh for the dying child instead of continuing in a bare
    // fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(longer.GetLength(), "65535");
#endif
}

TEST(StringValueTest, ConversionsIgnoreTheUserLocale)
{
    GermanLocale german;
    // Without the locale the checks below would pass and prove nothing, so its absence is a
    // failure.
    ASSERT_TRUE(german.IsActive()) << "locale de_DE.UTF-8 is not installed (scripts/install-deps installs it)";

    // Grouping by the locale would turn this into "-1.234.567".
    EXPECT_EQ(Text(CStringValue(static_cast<LONG>(-1234567))), "-1234567");
    EXPECT_EQ(Text(CStringValue(static_cast<ULONG>(4000000000u))), "4000000000");
    CStringValue v("x");
    v += static_cast<unsigned short>(65535);
    EXPECT_EQ(Text(v), "x65535");
    EXPECT_EQ(CStringValue(" 1234567").ToLong(), 1234567);
    EXPECT_EQ(CStringValue("1.234").ToLong(), 1);  // a "." is never a grouping separator
    EXPECT_EQ(CStringValue("-1").ToULong(), 4294967295u);
}
} // namespace
