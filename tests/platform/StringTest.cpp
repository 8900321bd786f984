/*
 * Pins down how CString searches, cuts, compares, edits and formats text, with attention to
 * positions and counts out of range, null pointers and arguments that point into the string being
 * changed. Wide input ranges are laid out as tables whose rows pair the input or a finished result
 * with the expected value, and a loop checks them row by row. The editing tests instead change one
 * string step by step, so each expectation rests on the calls before it.
 */
#include "platform/String.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace
{
// The expected position counts from the beginning of the text, not from start: "b" in "abcabc"
// searched from 2 is found at 4.
struct FindCase
{
    const char* text;
    const char* sub;
    int start;
    int expected;
};

TEST(StringTest, FindClampsStartAndReportsMissing)
{
    const FindCase cases[] = {
        {"abcabc", "b", 0, 1},
        {"abcabc", "b", 2, 4},
        {"abcabc", "b", -5, 1},      // a negative start searches from the beginning
        {"abcabc", "b", 6, -1},
        {"abcabc", "b", 100, -1},
        {"abcabc", "ca", 0, 2},
        {"abcabc", "", 3, 3},        // the empty text is found where the search starts
        {"abcabc", "", 6, 6},
        {"abcabc", "", 7, -1},
        {"abcabc", "x", 0, -1},
        {"", "a", 0, -1},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" find \"" << c.sub << "\" from " << c.start);
        EXPECT_EQ(CString(c.text).Find(c.sub, c.start), c.expected);
        // A search text of one character must give the same answer through the overload that takes
        // a char. Testing the first byte before the second keeps the empty text from being read
        // past its end.
        if (c.sub[0] != '\0' && c.sub[1] == '\0') {
            EXPECT_EQ(CString(c.text).Find(c.sub[0], c.start), c.expected);
        }
    }
    // A null search text is never found, unlike the empty one, which matches at the start
    // position.
    EXPECT_EQ(CString("abc").Find(static_cast<const char*>(nullptr)), -1);
}

TEST(StringTest, ReverseFindAndFindOneOf)
{
    const CString path("dir/sub/file.tqd");
    EXPECT_EQ(path.ReverseFind('/'), 7);
    EXPECT_EQ(path.ReverseFind('\\'), -1);
    // The position in the text decides, not the order of the set: the slash at 3 comes before the
    // dot at 12.
    EXPECT_EQ(path.FindOneOf("\\/."), 3);
    EXPECT_EQ(path.FindOneOf("xyz"), -1);
    EXPECT_EQ(CString("").ReverseFind('a'), -1);
}

// The results are computed while the table is built; the label tells which call a failure belongs
// to.
struct ExtractCase
{
    const char* what;
    CString actual;
    const char* expected;
};

TEST(StringTest, ExtractionClampsCountsAndPositions)
{
    const CString s("Hello");
    // A negative start for Mid becomes 0 without shortening the count, so Mid(-2,3) gives three
    // characters, not one. With INT_MAX as the count, start plus count does not fit an int, so the
    // clamping must not depend on that sum.
    const ExtractCase cases[] = {
        {"Left(2)", s.Left(2), "He"},
        {"Left(0)", s.Left(0), ""},
        {"Left(-1)", s.Left(-1), ""},
        {"Left(99)", s.Left(99), "Hello"},
        {"Right(2)", s.Right(2), "lo"},
        {"Right(-3)", s.Right(-3), ""},
        {"Right(99)", s.Right(99), "Hello"},
        {"Mid(1)", s.Mid(1), "ello"},
        {"Mid(-2)", s.Mid(-2), "Hello"},
        {"Mid(5)", s.Mid(5), ""},
        {"Mid(9)", s.Mid(9), ""},
        {"Mid(1,3)", s.Mid(1, 3), "ell"},
        {"Mid(-2,3)", s.Mid(-2, 3), "Hel"},
        {"Mid(3,99)", s.Mid(3, 99), "lo"},
        {"Mid(3,INT_MAX)", s.Mid(3, INT_MAX), "lo"},
        {"Mid(2,-1)", s.Mid(2, -1), ""},
        {"Mid(9,2)", s.Mid(9, 2), ""},
        {"SpanIncluding", CString("1234abc").SpanIncluding("0123456789"), "1234"},
        {"SpanIncluding none", CString("abc").SpanIncluding("0123456789"), ""},
        {"SpanExcluding", CString("key=value").SpanExcluding("="), "key"},
        {"SpanExcluding none", CString("key").SpanExcluding("="), "key"},
    };
    for (const ExtractCase& c : cases)
        EXPECT_EQ(c.actual.Str(), c.expected) << c.what;
}

// The results are compared for equality, so the sign alone is not enough: they must be exactly -1,
// 0 or 1.
struct CompareCase
{
    const char* a;
    const char* b;
    int exact;
    int noCase;
};

TEST(StringTest, CompareIsUnsignedAndFoldsAsciiOnly)
{
    // The underscore row shows the direction of folding: '_' is 0x5F, above 'A' at 0x41 but below
    // 'a' at 0x61, so the sign flips once case is ignored.
    const CompareCase cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "ABC", 1, 0},
        {"Section", "sECTION", -1, 0},
        {"abc", "abd", -1, -1},
        {"ab", "abc", -1, -1},
        {"abc", "ab", 1, 1},
        {"", "", 0, 0},
        {"\xB0", "a", 1, 1},         // bytes above 0x7F sort after ASCII
        {"a", "\xE9", -1, -1},
        {"\xE9", "\xC9", 1, 1},      // é and É are different bytes, not folded
        {"_", "A", 1, -1},           // letters fold to lower case, as the C runtime does
        {"[", "a", -1, -1},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << '"');
        EXPECT_EQ(CString(c.a).Compare(c.b), c.exact);
        EXPECT_EQ(CString(c.a).CompareNoCase(c.b), c.noCase);
    }
    // Null compares like the empty text: equal to "" and less than "a".
    EXPECT_EQ(CString("").Compare(nullptr), 0);
    EXPECT_EQ(CString("a").CompareNoCase(nullptr), 1);
}

TEST(StringTest, EmbeddedNulBytesTakePart)
{
    CString s("a", 1);
    // Appending single characters is what gets the NUL into the text here; the constructor with a
    // length, checked last, stops at the first NUL instead.
    s += '\0';
    s += 'b';
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.Find('b'), 2);
    EXPECT_EQ(s.Compare("a"), 1);
    EXPECT_EQ(CString("abc\0def", 7).GetLength(), 3); // a NUL ends the counted text
}

TEST(StringTest, TrimRemovesWhiteSpaceOrGivenCharacters)
{
    CString s(" \t\r\n\v\fvalue  x \r\n");
    s.Trim();
    EXPECT_EQ(s, "value  x");

    CString quoted("\"\"text\"");
    // The whole run of the character goes, here both leading quotes, while the other end stays
    // untouched.
    quoted.TrimLeft('"');
    EXPECT_EQ(quoted, "text\"");
    quoted.TrimRight('"');
    EXPECT_EQ(quoted, "text");

    CString digits("0012300");
    digits.TrimRight("0");
    EXPECT_EQ(digits, "00123");
    digits.TrimLeft("0");
    EXPECT_EQ(digits, "123");

    CString blank("   ");
    blank.Trim();
    EXPECT_TRUE(blank.IsEmpty());
    CString inner("a b");
    inner.Trim();
    EXPECT_EQ(inner, "a b");
}

struct ReplaceCase
{
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
    // Number of replacements made, as Replace returns it.
    int count;
};

TEST(StringTest, ReplaceCountsNonOverlappingMatches)
{
    // An empty search text replaces nothing, although Find does find it. A null replacement acts
    // as an empty one, so the matches are deleted.
    const ReplaceCase cases[] = {
        {"a\\b\\c", "\\", "/", "a/b/c", 2},
        {"aaaa", "aa", "b", "bb", 2},
        {"aaa", "aa", "aaa", "aaaa", 1},   // the replacement is not searched again
        {"abc", "x", "y", "abc", 0},
        {"abc", "", "y", "abc", 0},
        {"abcb", "b", "", "ac", 2},
        {"abc", "b", nullptr, "ac", 1},
    };
    for (const ReplaceCase& c : cases) {
        CString s(c.text);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count) << c.text << " " << c.from;
        EXPECT_EQ(s.Str(), c.expected) << c.text << " " << c.from;
    }

    CString chars("1,5,7");
    EXPECT_EQ(chars.Replace(',', '.'), 2);
    EXPECT_EQ(chars, "1.5.7");
    // Replacing a character by itself counts as no change, even though the text holds two dots.
    EXPECT_EQ(chars.Replace('.', '.'), 0);

    // The arguments may point into the string itself.
    CString self("abab");
    // The search text is the "ab" at offset 2, inside the text being rewritten. It must keep its
    // value until both matches are replaced.
    EXPECT_EQ(self.Replace(self.GetString() + 2, "x"), 2);
    EXPECT_EQ(self, "xx");
    // Here the replacement is the whole text "xx", so each of the two x becomes two.
    EXPECT_EQ(self.Replace("x", self.GetString()), 2);
    EXPECT_EQ(self, "xxxx");
}

TEST(StringTest, InsertDeleteRemoveClampPositions)
{
    CString s("ace");
    // Insert returns the new length. A position past the end appends, and a negative one puts the
    // text in front.
    EXPECT_EQ(s.Insert(1, 'b'), 4);
    EXPECT_EQ(s.Insert(99, "f"), 5);
    EXPECT_EQ(s.Insert(-3, "_"), 6);
    EXPECT_EQ(s, "_abcef");
    // The six characters "_abcef" go into themselves after the first four, giving "_abc", "_abcef"
    // and "ef": twelve in all.
    EXPECT_EQ(s.Insert(4, s.GetString()), 12);
    EXPECT_EQ(s, "_abc_abcefef");

    CString d("abcdef");
    // Delete returns the length that is left. A count past the end stops there, and a negative
    // position counts as 0.
    EXPECT_EQ(d.Delete(4, 99), 4);
    EXPECT_EQ(d, "abcd");
    EXPECT_EQ(d.Delete(-1, 1), 3);
    EXPECT_EQ(d, "bcd");
    // A position past the end or a count of 0 removes nothing; without a count, one character
    // goes.
    EXPECT_EQ(d.Delete(9, 1), 3);
    EXPECT_EQ(d.Delete(1, 0), 3);
    EXPECT_EQ(d.Delete(1), 2);
    EXPECT_EQ(d, "bd");

    CString r("a-b-c-");
    EXPECT_EQ(r.Remove('-'), 3);
    EXPECT_EQ(r, "abc");
}

TEST(StringTest, CaseChangesLeaveBytesAboveAsciiAlone)
{
    CString s("Grad \xB0 \xE9t\xE9 Zz");
    s.MakeUpper();
    EXPECT_EQ(s, "GRAD \xB0 \xE9T\xE9 ZZ");
    s.MakeLower();
    EXPECT_EQ(s, "grad \xB0 \xE9t\xE9 zz");
    EXPECT_EQ(CString("abc").MakeReverse(), "cba");
}

TEST(StringTest, AccessOutsideTheTextIsHarmless)
{
    CString s("ab");
    EXPECT_EQ(s.GetAt(-1), '\0');
    EXPECT_EQ(s.GetAt(2), '\0');
    EXPECT_EQ(s[1], 'b');
    // Writing past the end is ignored and does not lengthen the text.
    s.SetAt(5, 'x');
    s.SetAt(0, 'A');
    EXPECT_EQ(s, "Ab");
    EXPECT_EQ(CString(static_cast<const char*>(nullptr)).GetLength(), 0);
    EXPECT_EQ(CString('-', 3), "---");
    EXPECT_EQ(CString('-', -1), "");
}

TEST(StringTest, ConcatenationForms)
{
    const CString a("ab");
    EXPECT_EQ(a + CString("cd"), "abcd");
    EXPECT_EQ(a + "cd", "abcd");
    EXPECT_EQ("cd" + a, "cdab");
    EXPECT_EQ(a + 'c', "abc");
    EXPECT_EQ('c' + a, "cab");
    CString s = a;
    // Null appends nothing, so the next line doubles "ab" from the string's own buffer.
    s += static_cast<const char*>(nullptr);
    s += s.GetString();
    EXPECT_EQ(s, "abab");
}

struct FormatCase
{
    CString actual;
    const char* expected;
};

// The attribute lets the compiler check the arguments against the format. It sits on a separate
// declaration because GCC does not accept it in this place on a definition.
CString Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
CString Fmt(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CString s;
    s.FormatV(format, args);
    va_end(args);
    return s;
}

TEST(StringTest, FormatHasPrintfSemantics)
{
    // The width is a minimum, so -12.50 keeps its six characters under %5.2f. The literal "\xB0"
    // "C" is split because C is a hex digit and would otherwise join the escape.
    const FormatCase cases[] = {
        {Fmt("%5.2f", 3.14159), " 3.14"},
        {Fmt("%5.2f", -12.5), "-12.50"},
        {Fmt("%d", INT32_MIN), "-2147483648"},
        {Fmt("%u", static_cast<DWORD>(0xFFFFFFFFu)), "4294967295"},
        {Fmt("%ld", static_cast<long>(LONG(-7))), "-7"},
        {Fmt("%s|%-4s|%4s", "a", "b", "c"), "a|b   |   c"},
        {Fmt("%s", "\xB0" "C"), "\xB0" "C"},
        {Fmt("%g %g %g", 0.5, 1e-5, 123456789.0), "0.5 1e-05 1.23457e+08"},
        {Fmt("%04X %c %%", 0xBEEFu, 'z'), "BEEF z %"},
        {Fmt("%s", ""), ""},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(c.actual.Str(), c.expected);
}

TEST(StringTest, FormatLongOutputAndSelfReference)
{
    const std::string longText(1000, 'x');
    CString s;
    s.Format("[%s]", longText.c_str());
    EXPECT_EQ(s.Str(), "[" + longText + "]");

    // The text being formatted may be an argument of its own Format.
    s.Format("<%s>", s.GetString());
    EXPECT_EQ(s.Str(), "<[" + longText + "]>");

    CString t("n=");
    t.AppendFormat("%d;", 4);
    // The argument is the text about to grow, "n=4;", and must be read as it was before the
    // append.
    t.AppendFormat("%s", t.GetString());
    EXPECT_EQ(t, "n=4;n=4;");
}
} // namespace
