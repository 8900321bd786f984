#include "platform/IniText.h"

#include "tests/platform/AllocationCount.h"
#include "tests/support/RegressionInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using Names = std::vector<std::string>;

// Every section and key the text lists is found by the listed name, and writing a listed key
// changes that key's line instead of adding one.
void ExpectListingsFound(const std::string& bytes)
{
    CIniText text(bytes);
    const Names sections = text.GetSectionNames();
    for (const std::string& section : sections) {
        SCOPED_TRACE("section '" + section + "'");
        EXPECT_TRUE(text.HasSection(section));
        Names keys;
        ASSERT_TRUE(text.GetKeyNames(section, keys));
        for (const std::string& key : keys) {
            SCOPED_TRACE("key '" + key + "'");
            std::string value;
            EXPECT_TRUE(text.GetValue(section, key, value));
            CIniText edited(text.ToBytes());
            EXPECT_TRUE(edited.SetValue(section, key, "written") || value == "written");
            ASSERT_TRUE(edited.GetValue(section, key, value));
            EXPECT_EQ(value, "written");
            Names after;
            edited.GetKeyNames(section, after);
            EXPECT_EQ(after, keys);
            EXPECT_EQ(edited.GetSectionNames(), sections);
        }
    }
}

TEST(IniTextTest, ListedNamesAreFoundWhateverTheFileHolds)
{
    const std::string inputs[] = {
        RegressionInput("initext/lone-cr-section-name"),
        RegressionInput("initext/lone-cr-key-name"),
        "[a\rb]\r\nk\rey=1\r\n",
        "[ \r ]\nx=1\n[S]\n\r\r=2\n \r k =3\n",
        "\r[s]\n[t]\n\r[u=1\n",
    };
    for (const std::string& bytes : inputs) {
        SCOPED_TRACE(bytes);
        ExpectListingsFound(bytes);
    }
}

TEST(IniTextTest, ACrSectionNameIsListedAsItIsLookedUp)
{
    CIniText text(RegressionInput("initext/lone-cr-section-name"));
    EXPECT_EQ(text.GetSectionNames(), Names{""});
    EXPECT_TRUE(text.HasSection("\r"));

    // A key of nothing but a CR cleans to empty: it is no key, as the writer refuses it.
    CIniText keyText(RegressionInput("initext/lone-cr-key-name"));
    Names keys{"stale"};
    ASSERT_TRUE(keyText.GetKeyNames("", keys));
    EXPECT_TRUE(keys.empty());
    std::string value;
    EXPECT_FALSE(keyText.GetValue("", "\r", value));
    EXPECT_FALSE(keyText.SetValue("", "\r", "x"));
}

std::string Repeated(const std::string& unit, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += unit;
    return text;
}

// A key name loses every "[" and blank before its first other character, CR, LF and "=" counting
// as blanks, so no key line can read as a header; brackets after that stay. Looked up, written
// and read from the file alike.
TEST(IniTextTest, KeyNamesLoseTheirLeadingBracketsAndBlanks)
{
    struct SCase
    {
        std::string key;
        std::string cleaned;
    };
    const SCase cases[] = {
        {"[a", "a"},
        {"[[[[a", "a"},
        {"[ [ [a", "a"},
        {" \t[\t[ a b \t", "a b"},
        {"[a[b]", "a[b]"},
        {"[]a", "]a"},
        {"a[[", "a[["},
        {"[a [b", "a [b"},
        {"\r[[a", "a"},
        {"=[a", "a"},
        {"[=[\n[a\r", "a"},
        {"[a\r\n[b=", "a  [b"},
        {"[[[", ""},
        {"[ [ \t", ""},
        {"[\r\n=", ""},
        {"", ""},
        {Repeated("[", 5000) + "a", "a"},
        {Repeated("[ \t", 5000) + "a b" + Repeated(" ", 5000), "a b"},
        {Repeated("[", 5000), ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE("key '" + c.key.substr(0, 40) + "'");
        EXPECT_EQ(CIniText::CleanKeyName(c.key), c.cleaned);
        EXPECT_EQ(CIniText::IsEmptyKeyName(c.key), c.cleaned.empty());
        CIniText text("[s]\r\nlast=1\r\n");
        EXPECT_EQ(text.SetValue("s", c.key, "v"), !c.cleaned.empty());
        std::string value;
        if (c.cleaned.empty()) {
            EXPECT_EQ(text.ToBytes(), "[s]\r\nlast=1\r\n");
            continue;
        }
        EXPECT_EQ(text.ToBytes(), "[s]\r\nlast=1\r\n" + c.cleaned + "=v\r\n");
        EXPECT_TRUE(text.GetValue("s", c.cleaned, value));
        EXPECT_EQ(value, "v");
    }

    // Key lines whose names open with brackets (a line opening with "[" is a header, so a CR or
    // a blank comes first): listed by the cleaned name, found by it and by the name as the file
    // spells it, and written in place keeping that spelling.
    struct SLineCase
    {
        std::string line;
        std::string listed;   // empty: no key
    };
    const SLineCase lines[] = {
        {"\r[[[[a=x", "a"},
        {"\r[ [ [a=x", "a"},
        {" \r[\t[ a b =x", "a b"},
        {"\r\r[[a[b]=x", "a[b]"},
        {"\r[a\r[b=x", "a [b"},
        {"\r[[ a\r=x", "a"},
        {"\t\r[ [[A=x", "A"},
        {"\r[[[=x", ""},
        {"\r[ [ \t=x", ""},
        {"\r" + Repeated("[", 5000) + "a=x", "a"},
        {"\r" + Repeated("[ ", 5000) + "a=x", "a"},
        {"\r" + Repeated("[\t", 5000) + "=x", ""},
    };
    for (const SLineCase& c : lines) {
        SCOPED_TRACE("line '" + c.line.substr(0, 40) + "'");
        const std::string bytes = "[s]\r\n" + c.line + "\r\nlast=1\r\n";
        CIniText text(bytes);
        Names keys;
        ASSERT_TRUE(text.GetKeyNames("s", keys));
        EXPECT_EQ(keys, c.listed.empty() ? Names{"last"} : (Names{c.listed, "last"}));
        ExpectListingsFound(bytes);
        if (c.listed.empty())
            continue;
        const std::string spelled = c.line.substr(0, c.line.find('='));
        std::string value;
        EXPECT_TRUE(text.GetValue("s", spelled, value));
        EXPECT_EQ(value, "x");
        EXPECT_TRUE(text.SetValue("s", "[ [" + c.listed, "y"));
        EXPECT_EQ(text.ToBytes(), "[s]\r\n" + spelled + "=y\r\nlast=1\r\n");
    }

    // A section's name keeps its brackets: only the first "[" opens the header.
    CIniText sections("[[[a]\r\nk=1\r\n[ [ b ]\r\nk=2\r\n");
    EXPECT_EQ(sections.GetSectionNames(), (Names{"[[a", "[ b"}));
    std::string value;
    EXPECT_TRUE(sections.GetValue("[ b", "k", value));
    EXPECT_EQ(value, "2");
}
// Lookups stay right through edits that add, remove and shadow lines: the first section and
// key of a name win, keys before any header belong to none, and the bytes are what a walk over
// the lines would have written.
TEST(IniTextTest, EditsKeepTheFirstSectionAndKeyOfANameInCharge)
{
    CIniText text("k=0\r\n[a]\r\nk=1\r\nK=2\r\n;c\r\n[b]\r\nk=3\r\n[A]\r\nk=4\r\nj=5");
    std::string value;
    EXPECT_TRUE(text.GetValue("A", "K", value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(text.DeleteKey("a", "k"));
    EXPECT_FALSE(text.GetValue("a", "k", value)) << "the later [A] stays shadowed";
    EXPECT_FALSE(text.GetValue("a", "j", value));
    EXPECT_TRUE(text.SetValue("a", "k", "6"));
    EXPECT_TRUE(text.SetValue("a", "m", "7"));
    EXPECT_TRUE(text.SetValue("A", "j", "8"));
    EXPECT_EQ(text.ToBytes(), "k=0\r\n[a]\r\nk=6\r\nm=7\r\nj=8\r\n;c\r\n[b]\r\nk=3\r\n[A]\r\nk=4\r\nj=5");

    EXPECT_TRUE(text.DeleteSection("a"));
    EXPECT_EQ(text.GetSectionNames(), Names{"b"});
    EXPECT_TRUE(text.GetValue("b", "k", value));
    EXPECT_EQ(value, "3");
    EXPECT_TRUE(text.SetValue("a", "k", "9"));
    EXPECT_TRUE(text.SetValue("b", "n", "1"));
    EXPECT_EQ(text.ToBytes(), "k=0\r\n[b]\r\nk=3\r\nn=1\r\n[a]\r\nk=9\r\n");
    EXPECT_EQ(text.GetSectionNames(), (Names{"b", "a"}));
}

// Far more sections than the index is made ahead of: each found with its own value, and a name
// repeated (in another case) shadowed by its first section, as read, as appended and after a
// deletion rebuilt the index.
TEST(IniTextTest, EverySectionOfALargeTextIsFoundByItsName)
{
    constexpr int kSections = 1000;
    std::string bytes;
    for (int i = 0; i < kSections; ++i)
        bytes += "[Set" + std::to_string(i) + "]\r\nv=" + std::to_string(i) + "\r\n";
    for (int i = 0; i < kSections; i += 7)
        bytes += "[SET" + std::to_string(i) + "]\r\nv=shadowed\r\n";
    CIniText text(bytes);
    const auto expectFound = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            std::string value;
            ASSERT_TRUE(text.GetValue("set" + std::to_string(i), "v", value)) << i;
            EXPECT_EQ(value, std::to_string(i));
        }
    };
    expectFound(0, kSections);
    for (int i = kSections; i < 2 * kSections; ++i)
        ASSERT_TRUE(text.SetValue("Set" + std::to_string(i), "v", std::to_string(i)));
    expectFound(0, 2 * kSections);
    ASSERT_TRUE(text.DeleteSection("set0"));
    EXPECT_FALSE(text.HasSection("Set0"));
    expectFound(1, 2 * kSections);
}

// A section appended after a last line without its line end starts on a line of its own, so
// the text read again has it: whatever kind of line the text ends in.
TEST(IniTextTest, AnAppendedSectionStartsOnALineOfItsOwn)
{
    const struct
    {
        const char* bytes;
        const char* written;
    } cases[] = {
        {"[a]\nk=1\n;c", "[a]\nk=1\n;c\r\n[b]\r\nx=1\r\n"},
        {"[a]\nk=1\n;c\n;d", "[a]\nk=1\n;c\n;d\r\n[b]\r\nx=1\r\n"},
        {"[a]\nk=1", "[a]\nk=1\r\n[b]\r\nx=1\r\n"},
        {"[a]", "[a]\r\n[b]\r\nx=1\r\n"},
        {";head", ";head\r\n[b]\r\nx=1\r\n"},
        {"[a]\n  ", "[a]\n  \r\n[b]\r\nx=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        CIniText text{std::string(c.bytes)};
        ASSERT_TRUE(text.SetValue("b", "x", "1"));
        EXPECT_EQ(text.ToBytes(), c.written);
        const CIniText reread(text.ToBytes());
        std::string value;
        EXPECT_TRUE(reread.GetValue("b", "x", value));
        EXPECT_EQ(value, "1");
    }
}

// Names of any length are cleaned, read, found and written with copies of them a few times
// over at most: no step copies what is left of the name.
TEST(IniTextTest, ALongNameIsCleanedWithoutCopyingItAgainAndAgain)
{
    constexpr size_t kLength = 20000;
    const std::string brackets = Repeated("[", kLength) + "a";
    const std::string blanks = Repeated("[ \t", kLength / 3) + "b" + Repeated(" ", kLength);
    const std::string section = Repeated(" \t", kLength / 2) + "s" + Repeated("\t", kLength);
    const std::string file = "[s]\r\n\r" + brackets + "=x\r\n\r" + blanks + "=y\r\n";
    // Each step may copy the name, or the file, a few times.
    const size_t budget = 8 * (file.size() + section.size()) + 65536;
    const struct
    {
        const char* step;
        std::function<void()> run;
    } steps[] = {
        {"CleanKeyName", [&] { EXPECT_EQ(CIniText::CleanKeyName(brackets), "a"); EXPECT_EQ(CIniText::CleanKeyName(blanks), "b"); }},
        {"IsEmptyKeyName", [&] { EXPECT_FALSE(CIniText::IsEmptyKeyName(brackets)); EXPECT_TRUE(CIniText::IsEmptyKeyName(Repeated("[ ", kLength))); }},
        {"CleanSectionName", [&] { EXPECT_EQ(CIniText::CleanSectionName(section), "s"); }},
        {"read and looked up", [&] {
             CIniText text(file);
             std::string value;
             EXPECT_TRUE(text.GetValue(section, brackets, value));
             EXPECT_EQ(value, "x");
             EXPECT_TRUE(text.GetValue("s", blanks, value));
             EXPECT_EQ(value, "y");
             Names keys;
             EXPECT_TRUE(text.GetKeyNames("s", keys));
             EXPECT_EQ(keys, (Names{"a", "b"}));
         }},
        {"written", [&] {
             CIniText text("[s]\r\n");
             EXPECT_TRUE(text.SetValue(section, brackets, "1"));
             EXPECT_TRUE(text.SetValue("s", blanks, "2"));
             EXPECT_EQ(text.ToBytes(), "[s]\r\na=1\r\nb=2\r\n");
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        size_t bytes = 0;
        {
            const CAllocationCount count;
            step.run();
            bytes = count.GetBytes();
        }
        EXPECT_LE(bytes, budget);
    }
}

// New keys go in after a section's last key, and new sections at the end, in whatever order
// the sections are written to, with keys removed between, and the text reads back as written.
TEST(IniTextTest, KeysAddedToEarlySectionsInTurnKeepTheFileInOrder)
{
    CIniText text("[a]\r\nk=1\r\n;after a\r\n[b]\r\nk=2\r\n[c]\r\nk=3\r\n;end");
    std::string a = "[a]\r\nk=1\r\n";
    std::string b = "[b]\r\nk=2\r\n";
    std::string c = "[c]\r\nk=3\r\n";
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_TRUE(text.SetValue(i % 3 == 0 ? "B" : "a", "x" + n, n));
        (i % 3 == 0 ? b : a) += "x" + n + "=" + n + "\r\n";
        if (i % 7 == 0) {
            ASSERT_TRUE(text.SetValue("c", "y" + n, n));
            c += "y" + n + "=" + n + "\r\n";
        }
    }
    // The keys go in before the comment that followed the last key.
    EXPECT_EQ(text.ToBytes(), a + ";after a\r\n" + b + c + ";end");

    // Keys removed leave room that later keys take; a section removed takes its keys along.
    for (int i = 0; i < 300; ++i) {
        if (i % 3 != 0 && i % 2 == 0) {
            ASSERT_TRUE(text.DeleteKey("A", "X" + std::to_string(i)));
        }
    }
    ASSERT_TRUE(text.SetValue("a", "z", "1"));
    ASSERT_TRUE(text.DeleteSection("b"));
    ASSERT_TRUE(text.SetValue("d", "k", "4"));
    ASSERT_TRUE(text.SetValue("c", "z", "2"));
    std::string expected = "[a]\r\nk=1\r\n";
    for (int i = 0; i < 300; ++i) {
        if (i % 3 != 0 && i % 2 != 0)
            expected += "x" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    }
    expected += "z=1\r\n;after a\r\n";
    expected += c + "z=2\r\n;end\r\n[d]\r\nk=4\r\n";
    EXPECT_EQ(text.ToBytes(), expected);
    EXPECT_EQ(text.GetSectionNames(), (Names{"a", "c", "d"}));
    std::string value;
    EXPECT_TRUE(text.GetValue("A", "X299", value));
    EXPECT_EQ(value, "299");
    EXPECT_FALSE(text.GetValue("a", "x298", value));
    EXPECT_FALSE(text.GetValue("b", "k", value));
    EXPECT_TRUE(text.GetValue("C", "Y294", value));
    EXPECT_EQ(value, "294");
    const CIniText reread(text.ToBytes());
    EXPECT_EQ(reread.ToBytes(), expected);
}

// A path is there when a section bears its name, or a section's name goes on from it with
// "\": as the rule over the listed names tells, through edits too.
TEST(IniTextTest, ASectionPathIsFoundByItselfOrByASectionBelowIt)
{
    CIniText text("[Software\\Maker\\Product]\r\nk=1\r\n[A\\\\B]\r\n[\\lead]\r\n[ x ]\r\n[Other\\Leaf]\r\n[a\\b\\c\\d]\r\n");
    const auto rule = [&text](const std::string& path) {
        const std::string key = CIniText::CleanSectionName(path);
        for (const std::string& section : text.GetSectionNames()) {
            if (CIniText::NamesEqual(section, key)
                || (section.size() > key.size() && section[key.size()] == '\\'
                    && CIniText::NamesEqual(section.substr(0, key.size()), key)))
                return true;
        }
        return false;
    };
    const std::vector<std::string> paths = {
        "Software", "software\\MAKER", "Software\\Maker\\Product", "Software\\Maker\\Product\\More",
        "Software\\Maker\\", "Software\\Mak", "Soft", "A", "A\\", "A\\\\", "A\\\\B", "a\\\\b\\", "", "\\",
        "\\lead", "x", " X ", "x\\", "Other", "Leaf", "a\\b", "A\\B\\C", "a\\b\\c\\d\\", "New", "New\\Sub",
    };
    const auto check = [&] {
        for (const std::string& path : paths) {
            SCOPED_TRACE("path '" + path + "'");
            EXPECT_EQ(text.HasSectionPath(path), rule(path));
        }
    };
    check();
    EXPECT_TRUE(text.HasSectionPath("software\\maker"));
    EXPECT_FALSE(text.HasSectionPath("Software\\Maker\\"));
    ASSERT_TRUE(text.SetValue("New\\Sub\\Leaf", "k", "1"));
    EXPECT_TRUE(text.HasSectionPath("new\\sub"));
    check();
    ASSERT_TRUE(text.DeleteSection("software\\maker\\product"));
    EXPECT_FALSE(text.HasSectionPath("Software"));
    check();
}
} // namespace
