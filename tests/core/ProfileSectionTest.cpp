/*
 * Exercises CProfileSection against files on disk, comparing the bytes there, the entries in its
 * cache and its error flag. A typical test lays down a file, builds a section object on a relative
 * path, selects a section with SetSection and then reads or writes keys. Writes show in the cache
 * at once and are on disk after Flush or the object's end, so byte checks come after one of these.
 * Keys in the file are matched without case while cache lookups respect it, which is why several
 * tests switch sections and return, to see the cache rebuilt from the file.
 */
#include "core/ProfileSection.h"

#include "tests/support/PlatformTest.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
std::string Text(const CStringValue& value)
{
    return value.GetCString().Str();
}

class ProfileSectionTest : public PlatformTest
{
};

// ---- Writes as file bytes ---------------------------------------------------------------

struct SWriteCase
{
    const char* name;
    const char* before;   // nullptr: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;    // nullptr: still no file
};

// Googletest finds this overload by argument-dependent lookup and prints the case name in
// failures, where it would otherwise dump the struct's bytes, which here are just pointers.
void PrintTo(const SWriteCase& c, std::ostream* os) { *os << c.name; }

// Lines the object writes end in CRLF and others stay as they are: in UntouchedLinesKeepTheirBytes
// A=1 keeps its bare LF while the updated B=3 gets CRLF. In KeyAndValueReplacements the equals
// sign, CR and LF of the key become one space each, which puts two spaces before the c. In a value
// the equals sign may stay, since a line is split at its first one. An empty value for an absent
// key writes nothing, not even a new file.
const SWriteCase kWriteCases[] = {
    {"NewFile", nullptr, "S", "A", "1", "[S]\r\nA=1\r\n"},
    {"KeyLandsInItsSectionBeforeNext", "[S]\r\nA=1\r\n[T]\r\nB=2\r\n", "S", "C", "3",
     "[S]\r\nA=1\r\nC=3\r\n[T]\r\nB=2\r\n"},
    {"OtherCaseUpdatesInPlace", "[S]\r\nA=1\r\nB=2\r\n", "S", "a", "5", "[S]\r\nA=5\r\nB=2\r\n"},
    {"DeleteKeepsEmptyKey", "[S]\r\nK=1\r\nL=2\r\n", "S", "K", "", "[S]\r\nK=\r\nL=2\r\n"},
    {"NewSectionAtEnd", "[S]\r\nA=1\r\n", "T", "X", "1", "[S]\r\nA=1\r\n[T]\r\nX=1\r\n"},
    {"UntouchedLinesKeepTheirBytes", "[S]\nA=1\nB=2\n", "S", "B", "3", "[S]\nA=1\nB=3\r\n"},
    {"AbsentKeyEmptyValueNoFile", nullptr, "S", "A", "", nullptr},
    {"AbsentKeyEmptyValueFileUnchanged", "[S]\nA=1\n", "S", "B", "", "[S]\nA=1\n"},
    {"KeyAndValueReplacements", nullptr, "S", "a=b\r\nc", "x\ry\nz", "[S]\r\na b  c=x y z\r\n"},
    {"ValueMayHoldEquals", nullptr, "S", "K", "a=b", "[S]\r\nK=a=b\r\n"},
};

class ProfileSectionWriteTest : public ProfileSectionTest, public testing::WithParamInterface<SWriteCase>
{
};

TEST_P(ProfileSectionWriteTest, FileHoldsExactBytes)
{
    const SWriteCase& c = GetParam();
    const std::string path = "file.ini";
    if (c.before)
        WriteFileBytes(path, c.before);
    {
        CProfileSection profile(path.c_str());
        profile.SetSection(c.section);
        EXPECT_TRUE(profile.SetValue(c.key, c.value));
        // Flush puts the text on disk while the section is still open.
        EXPECT_TRUE(profile.Flush());
        // A missing file reads as nullopt, which differs from an empty one. The null test is
        // needed because a std::string must not be built from a null pointer.
        EXPECT_EQ(ReadFileBytes(path), c.after ? std::optional<std::string>(c.after) : std::nullopt);
        EXPECT_FALSE(profile.HasWriteError());
    }
    // The destructor has run by now. With nothing pending after Flush it must leave the bytes
    // alone, and must not create a file in the nullptr cases.
    EXPECT_EQ(ReadFileBytes(path), c.after ? std::optional<std::string>(c.after) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileSectionWriteTest, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<SWriteCase>& info) { return info.param.name; });

// ---- Many keys at once ----------------------------------------------------------------

struct SBatchCase
{
    const char* name;
    const char* before;   // nullptr: no file
    std::vector<std::pair<const char*, const char*>> entries;
};

void PrintTo(const SBatchCase& c, std::ostream* os) { *os << c.name; }

// No expected bytes are given, because the one-by-one run supplies them. RepeatedKeyAndOtherCase
// makes later pairs meet earlier ones of the same batch: k=2 and K=4 address the line that K=1
// added, and a=3 the file's A line. Matching keys against the initial file alone would add lines
// too many.
const SBatchCase kBatchCases[] = {
    {"NewFile", nullptr, {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
    {"AfterTheSectionsLastKey", "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n", {{"C", "3"}, {"A", "4"}, {"D", "5"}}},
    {"RepeatedKeyAndOtherCase", "[S]\nA=1\n", {{"K", "1"}, {"k", "2"}, {"a", "3"}, {"K", "4"}}},
    {"CleanedAndRefusedKeys", nullptr, {{" [x=y ", "1\r\n2"}, {"\r\n", "3"}, {"Z", "4"}}},
    {"EmptyValuesOneByOne", "[S]\r\nK=1\r\n", {{"K", ""}, {"L", ""}, {"K", "2"}, {"M", "3"}}},
    {"LastLineWithoutEnd", "[S]\r\nA=1", {{"B", "2"}}},
};

class ProfileSectionBatchTest : public ProfileSectionTest, public testing::WithParamInterface<SBatchCase>
{
};

// SetValues leaves file, cache and error flag as SetValue of each pair in turn does.
TEST_P(ProfileSectionBatchTest, WritesAsSetValueInTurn)
{
    const SBatchCase& c = GetParam();
    struct SResult
    {
        std::optional<std::string> bytes;
        std::vector<std::pair<std::string, std::string>> cache;
        BOOL error;
    };
    // Runs the case on a file of its own, so that neither way of writing sees what the other left.
    auto run = [&](const char* path, bool batch) {
        if (c.before)
            WriteFileBytes(path, c.before);
        SResult result;
        {
            CProfileSection profile(path);
            profile.SetSection("S");
            if (batch) {
                std::vector<std::pair<CStringValue, CStringValue>> entries;
                for (const auto& [key, value] : c.entries)
                    entries.emplace_back(key, value);
                profile.SetValues(entries);
            }
            else {
                // Return values are ignored; a difference between the two ways shows in the bytes,
                // the cache or the flag.
                for (const auto& [key, value] : c.entries)
                    profile.SetValue(key, value);
            }
            for (int i = 0; i < profile.GetEntryCount(); ++i)
                result.cache.emplace_back(Text(profile.GetKeyAt(static_cast<WORD>(i))), Text(profile.GetValueAt(static_cast<WORD>(i))));
            result.error = profile.HasWriteError();
        }
        // Read after the inner scope because no Flush was called: the destructor has to bring
        // pending text to disk first.
        result.bytes = ReadFileBytes(path);
        return result;
    };
    const SResult single = run("single.ini", false);
    const SResult batch = run("batch.ini", true);
    EXPECT_EQ(batch.bytes, single.bytes);
    EXPECT_EQ(batch.cache, single.cache);
    EXPECT_EQ(batch.error, single.error);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileSectionBatchTest, testing::ValuesIn(kBatchCases),
                         [](const testing::TestParamInfo<SBatchCase>& info) { return info.param.name; });

// The entry count of 0 shows that pairs which cannot be written are kept out of the cache, which
// would otherwise offer values a reload cannot find.
TEST_F(ProfileSectionTest, BatchIntoMissingFolderWritesAndCachesNothing)
{
    CProfileSection profile("missing/file.ini");
    profile.SetSection("S");
    profile.SetValues({{"A", "1"}, {"B", "2"}});
    EXPECT_TRUE(profile.HasWriteError());
    EXPECT_EQ(profile.GetEntryCount(), 0);
    EXPECT_FALSE(profile.Flush());
    EXPECT_FALSE(ReadFileBytes("missing/file.ini"));
}

TEST_F(ProfileSectionTest, DeletingTheSectionWritesTheFile)
{
    {
        CProfileSection profile("new.tqs");
        profile.SetSection("S");
        profile.SetValue("A", "1");
    }
    EXPECT_EQ(ReadFileBytes("new.tqs"), "[S]\r\nA=1\r\n");
}

// The cache holds the names and values as the file got them, so it agrees with a reload.
TEST_F(ProfileSectionTest, ReplacementsReachTheCacheAsInTheFile)
{
    CProfileSection profile("file.ini");
    profile.SetSection("S");
    ASSERT_TRUE(profile.SetValue("a=b\r\nc", "x\ry\nz"));
    EXPECT_EQ(Text(profile.GetKeyAt(0)), "a b  c");
    EXPECT_EQ(Text(profile.GetValue("a b  c")), "x y z");

    // The first object is still alive and was not flushed, so its change must be visible to
    // another object on the same file before that.
    CProfileSection reread("file.ini");
    reread.SetSection("S");
    ASSERT_EQ(reread.GetEntryCount(), 1);
    EXPECT_EQ(Text(reread.GetKeyAt(0)), "a b  c");
    EXPECT_EQ(Text(reread.GetValueAt(0)), "x y z");
}

// ---- Reading a hand-written file ----------------------------------------------------------

const char kFixture[] =
    "; written by hand\n"
    "Top=0\n"
    "[Scan]\n"
    "Version=2\n"
    "  Speed  =  12.5  \n"
    "Empty=\n"
    "no equals sign here\n"
    "speed=99\n"
    "Name=a=b\n"
    "[Other]\n"
    "X=1\n"
    "[SCAN]\n"
    "Extra=7\n";

// Selecting scan takes the first section whose name matches without case, so [SCAN] and its Extra
// key stay hidden. [Scan] gives four entries: the line without an equals sign is skipped, and
// speed=99 repeats Speed in other case, so the first one wins. Top=0 stands before any section
// header and belongs to none. Spaces around keys and values are dropped.
TEST_F(ProfileSectionTest, HandWrittenFileReadsAsTheProfileFunctionsDo)
{
    WriteFileBytes("fixture.ini", kFixture);
    CProfileSection profile("fixture.ini");
    profile.SetSection("scan");

    const char* const keys[] = {"Version", "Speed", "Empty", "Name"};
    const char* const values[] = {"2", "12.5", "", "a=b"};
    ASSERT_EQ(profile.GetEntryCount(), 4);
    for (WORD i = 0; i < 4; ++i) {
        EXPECT_EQ(Text(profile.GetKeyAt(i)), keys[i]) << i;
        EXPECT_EQ(Text(profile.GetValueAt(i)), values[i]) << i;
    }
    // Index 4 is one past the last entry; reading there gives empty text.
    EXPECT_EQ(Text(profile.GetKeyAt(4)), "");
    EXPECT_EQ(Text(profile.GetValueAt(4)), "");
    // A key present with an empty value does not fall back to the default.
    EXPECT_EQ(Text(profile.GetValue("Empty", "d")), "");
    // The cache compares with case; the shadowed duplicate section adds nothing.
    EXPECT_EQ(Text(profile.GetValue("speed", "d")), "d");
    EXPECT_EQ(Text(profile.GetValue("version", "1")), "1");
    EXPECT_EQ(Text(profile.GetValue("Extra", "d")), "d");
    EXPECT_EQ(Text(profile.GetValue("Top", "d")), "d");
    EXPECT_EQ(Text(profile.GetValue("Missing")), "");

    // Selecting a section the file lacks empties the cache, so nothing of the previous section
    // shows through.
    profile.SetSection("Missing");
    EXPECT_EQ(profile.GetEntryCount(), 0);
    EXPECT_EQ(Text(profile.GetValue("X", "d")), "d");
    profile.SetSection("OTHER");
    EXPECT_EQ(Text(profile.GetValue("X", "d")), "1");
}

TEST_F(ProfileSectionTest, WritingIntoHandWrittenFileKeepsOtherLines)
{
    WriteFileBytes("fixture.ini", kFixture);
    {
        CProfileSection profile("fixture.ini");
        profile.SetSection("Scan");
        EXPECT_TRUE(profile.SetValue("Speed", "13"));
        EXPECT_TRUE(profile.SetValue("Added", "n"));
        EXPECT_TRUE(profile.DeleteKey("Empty"));   // already "Empty=": no change
    }
    std::string expected = kFixture;
    // The 19 characters are the old line with its LF. The text up to the equals sign is kept,
    // spaces too, while the value is replaced without padding and the line end becomes CRLF. The
    // later speed=99 stays untouched.
    expected.replace(expected.find("  Speed  =  12.5  \n"), 19, "  Speed  =13\r\n");
    // A new key goes behind the last line of the first matching section, here after Name=a=b, and
    // not into [SCAN] further down.
    expected.insert(expected.find("[Other]"), "Added=n\r\n");
    EXPECT_EQ(ReadFileBytes("fixture.ini"), expected);
}

// ---- Sizes ----------------------------------------------------------------------------------

TEST_F(ProfileSectionTest, LongValuesAndManyKeysRoundTripWholeAndInOrder)
{
    std::string longValue;
    for (int i = 0; longValue.size() < 5000; ++i)
        longValue += static_cast<char>('a' + i % 26);
    // Builds three numbers from the index, so 1099 gives 1099,2198,3297, and a value attached to
    // the wrong key is noticed.
    auto lutValue = [](int i) {
        CStringValue v(i);
        v += ",";
        v += 2 * i;
        v += ",";
        v += 3 * i;
        return v;
    };
    {
        CProfileSection profile("table.lut");
        profile.SetSection("ColorLUT");
        EXPECT_TRUE(profile.SetValue("Long", longValue.c_str()));
        for (int i = 0; i < 1100; ++i)
            EXPECT_TRUE(profile.SetValue(CStringValue("LUT") + CStringValue(i), lutValue(i)));
    }
    const std::optional<std::string> bytes = ReadFileBytes("table.lut");
    ASSERT_TRUE(bytes);
    // One search checks that the long value was written whole and that LUT0 follows it directly,
    // in the order of the calls.
    EXPECT_NE(bytes->find("Long=" + longValue + "\r\nLUT0=0,0,0\r\n"), std::string::npos);

    CProfileSection profile("table.lut");
    profile.SetSection("colorlut");
    ASSERT_EQ(profile.GetEntryCount(), 1101);
    EXPECT_EQ(Text(profile.GetKeyAt(0)), "Long");
    EXPECT_EQ(Text(profile.GetValueAt(0)), longValue);
    for (int i = 0; i < 1100; ++i) {
        // Long holds index 0, so LUT number i sits at i + 1. The asserts stop at the first
        // mismatch instead of reporting up to 1100 of them.
        const WORD index = static_cast<WORD>(i + 1);
        ASSERT_EQ(Text(profile.GetKeyAt(index)), Text(CStringValue("LUT") + CStringValue(i)));
        ASSERT_EQ(Text(profile.GetValueAt(index)), Text(lutValue(i)));
    }
    EXPECT_EQ(Text(profile.GetValue("LUT1099")), "1099,2198,3297");
}

// ---- The cache ------------------------------------------------------------------------------

TEST_F(ProfileSectionTest, FirstSectionIsThePathWithoutExtension)
{
    // No SetSection is called: the object starts in the section named like the file without .ini,
    // so K comes from [setup] although [other] stands first.
    WriteFileBytes("setup.ini", "[other]\r\nK=0\r\n[setup]\r\nK=1\r\n");
    CProfileSection profile("setup.ini");
    EXPECT_EQ(Text(profile.GetFileName()), "setup.ini");
    EXPECT_EQ(Text(profile.GetValue("K")), "1");
}

TEST_F(ProfileSectionTest, EmptyValuedKeysLoadWithEmptyValues)
{
    WriteFileBytes("file.ini", "[S]\r\nA=\r\nB=\r\n");
    CProfileSection profile("file.ini");
    profile.SetSection("S");
    ASSERT_EQ(profile.GetEntryCount(), 2);
    EXPECT_EQ(Text(profile.GetKeyAt(1)), "B");
    EXPECT_EQ(Text(profile.GetValue("A", "d")), "");
}

TEST_F(ProfileSectionTest, AddedKeysFollowLoadedOnesAndOtherCaseIsANewCacheEntry)
{
    WriteFileBytes("file.ini", "[S]\r\nB=1\r\nA=2\r\n");
    CProfileSection profile("file.ini");
    profile.SetSection("S");
    profile.SetValue("C", "3");
    profile.SetValue("a", "4");   // the file's "A" line, but a new entry of the cache
    const char* const keys[] = {"B", "A", "C", "a"};
    const char* const values[] = {"1", "2", "3", "4"};
    ASSERT_EQ(profile.GetEntryCount(), 4);
    for (WORD i = 0; i < 4; ++i) {
        EXPECT_EQ(Text(profile.GetKeyAt(i)), keys[i]);
        EXPECT_EQ(Text(profile.GetValueAt(i)), values[i]);
    }

    // Leaving S and coming back rebuilds the cache from the file. There the write to a had updated
    // the A line, so the four entries become three: B=1, A=4 and C=3.
    profile.SetSection("T");
    profile.SetSection("S");
    ASSERT_EQ(profile.GetEntryCount(), 3);
    EXPECT_EQ(Text(profile.GetValue("A")), "4");
    EXPECT_EQ(Text(profile.GetKeyAt(2)), "C");
}

// Results come in order of number though the file lists P3 first. The count is an exclusive upper
// limit: 4 asks for P0 to P3, and of these P1 is empty and P2 exists just in lower case or in
// [Other], which leaves 0 and 3. The largest count a WORD can hold, 65535, still reaches P65534
// but not P65535.
TEST_F(ProfileSectionTest, NumberedValuesAreTheCurrentSectionsNonEmptyOnesInOrder)
{
    WriteFileBytes("list.ini", "[Other]\r\nP0=elsewhere\r\nP2=elsewhere\r\n"
                               "[List]\r\nP3= d \r\nP0=a\r\nP1=\r\np2=lower\r\nP4=e\r\nP10=ten\r\nP65534=last\r\n"
                               "P65535=past\r\n");
    CProfileSection profile("list.ini");
    profile.SetSection("List");
    using Values = std::vector<std::pair<WORD, std::string>>;
    const struct
    {
        WORD count;
        Values values;
    } cases[] = {
        {0, {}},
        {1, {{0, "a"}}},
        // An empty value and a key of other case (as GetValue finds them) are no entries.
        {4, {{0, "a"}, {3, "d"}}},
        {65535, {{0, "a"}, {3, "d"}, {4, "e"}, {10, "ten"}, {65534, "last"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Values read;
        for (const auto& [number, value] : profile.GetNumberedValues("P", c.count))
            read.emplace_back(number, Text(value));
        EXPECT_EQ(read, c.values);
    }
}

TEST_F(ProfileSectionTest, DeleteKeyDropsFromCacheWhileFileKeepsEmptyKey)
{
    WriteFileBytes("file.ini", "[S]\r\nK=1\r\nL=2\r\n");
    CProfileSection profile("file.ini");
    profile.SetSection("S");
    // Writes K= to the file but removes K from the cache, so GetValue falls back to the default
    // until the section is loaded again.
    EXPECT_TRUE(profile.DeleteKey("K"));
    EXPECT_EQ(profile.GetEntryCount(), 1);
    EXPECT_EQ(Text(profile.GetValue("K", "d")), "d");
    EXPECT_EQ(Text(profile.GetKeyAt(0)), "L");
    // Deleting a key that does not exist counts as success and changes nothing.
    EXPECT_TRUE(profile.DeleteKey("Absent"));
    EXPECT_EQ(profile.GetEntryCount(), 1);

    // The reload finds the K= line and makes an entry of it, back in its place before L. The same
    // GetValue call now gives empty text instead of the default.
    profile.SetSection("T");
    profile.SetSection("S");
    EXPECT_EQ(profile.GetEntryCount(), 2);
    EXPECT_EQ(Text(profile.GetKeyAt(0)), "K");
    EXPECT_EQ(Text(profile.GetValue("K", "d")), "");
}

TEST_F(ProfileSectionTest, OtherInstanceWritesAreSeenAtTheNextSectionLoad)
{
    WriteFileBytes("file.ini", "[S]\r\nK=old\r\n");
    CProfileSection reader("file.ini");
    reader.SetSection("S");
    {
        CProfileSection writer("file.ini");
        writer.SetSection("S");
        writer.SetValue("K", "new");
    }
    reader.SetSection("s");   // the current section in other case: no reload
    EXPECT_EQ(Text(reader.GetValue("K")), "old");
    reader.SetSection("T");
    reader.SetSection("s");
    EXPECT_EQ(Text(reader.GetValue("K")), "new");
}

// A long section is kept while another is current; coming back to it must still give what a
// fresh read gives, whatever changed the file in between.
TEST_F(ProfileSectionTest, ALongSectionComeBackToReadsAsTheFileHoldsIt)
{
    std::string list = "[List]\r\n";
    for (int i = 0; i < 100; ++i)
        list += "K" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    // Value, entry count and first key together tell a stale copy from a fresh read: after
    // ChangedOnDisk a kept copy would still give 5, 100 and K0 instead of disk, 1 and K5.
    const struct
    {
        const char* name;
        std::function<void(CProfileSection&)> between;   // while [T] is current
        const char* k5;
        int entries;
        const char* firstKey;
    } cases[] = {
        {"NothingChanged", [](CProfileSection&) {}, "5", 100, "K0"},
        {"WrittenThroughAnotherSection",
         [](CProfileSection&) {
             CProfileSection writer("list.ini");
             writer.SetSection("List");
             writer.SetValue("K5", "other");
         },
         "other", 100, "K0"},
        {"ChangedOnDisk",
         [](CProfileSection&) {
             WriteFileBytes("list.ini", "[List]\r\nK5=disk\r\n");   // of another size
         },
         "disk", 1, "K5"},
        {"OwnWriteIntoTheOtherSection", [](CProfileSection& p) { p.SetValue("X", "1"); }, "5", 100, "K0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse list.ini, and the object of the case before is already gone here. The
        // call comes before the file is rewritten, so that nothing held for the old text meets the
        // new one.
        CProfileStore::DiscardAll();
        WriteFileBytes("list.ini", list + "[T]\r\nX=0\r\n");
        CProfileSection profile("list.ini");
        profile.SetSection("List");
        ASSERT_EQ(profile.GetEntryCount(), 100);
        profile.SetSection("T");
        c.between(profile);
        profile.SetSection("list");
        EXPECT_EQ(Text(profile.GetValue("K5")), c.k5);
        EXPECT_EQ(profile.GetEntryCount(), c.entries);
        EXPECT_EQ(Text(profile.GetKeyAt(0)), c.firstKey);
    }
}

// Written through while current, a long section reads afresh when come back to: the file's
// line took the write, not a second entry of another case.
TEST_F(ProfileSectionTest, ALongSectionWrittenThroughIsReadAgainWhenComeBackTo)
{
    std::string list = "[List]\r\n";
    for (int i = 0; i < 100; ++i)
        list += "K" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    WriteFileBytes("list.ini", list);
    CProfileSection profile("list.ini");
    profile.SetSection("List");
    // The cache has no k5, so it grows to 101 entries, while in the file the K5 line takes the
    // value. After the return there are 100 again, K5 reads five and k5 is not found.
    profile.SetValue("k5", "five");
    EXPECT_EQ(profile.GetEntryCount(), 101);
    profile.SetSection("T");
    profile.SetSection("List");
    EXPECT_EQ(profile.GetEntryCount(), 100);
    EXPECT_EQ(Text(profile.GetValue("K5")), "five");
    EXPECT_EQ(Text(profile.GetValue("k5", "none")), "none");
}

TEST_F(ProfileSectionTest, FileAppendedByOtherMeansIsReadFreshByANewSection)
{
    WriteFileBytes("file.ini", "[S]\r\nA=1\r\n");
    CProfileSection first("file.ini");
    first.SetSection("S");
    AppendFileBytes("file.ini", "B=2\r\n");

    CProfileSection second("file.ini");
    second.SetSection("S");
    EXPECT_EQ(second.GetEntryCount(), 2);
    EXPECT_EQ(Text(second.GetValue("B")), "2");
}

// The data file's way: text through the section, flushed, then a tail appended by a stream.
TEST_F(ProfileSectionTest, BytesAppendedAfterAFlushSurviveTheSectionsEnd)
{
    {
        CProfileSection profile("data.tqd");
        profile.SetSection("DataSet");
        profile.SetValue("Version", "2");
        ASSERT_TRUE(profile.Flush());
        AppendFileBytes("data.tqd", std::string("\r\n#!\x01\x02", 6));
        EXPECT_EQ(Text(profile.GetValue("Version")), "2");
    }
    // The two text lines take 11 bytes each and the tail 6, which makes 28. Since Flush left
    // nothing pending, the destructor must not rewrite the file from its own text, or the tail
    // would be lost.
    EXPECT_EQ(ReadFileBytes("data.tqd"), std::string("[DataSet]\r\nVersion=2\r\n\r\n#!\x01\x02", 28));
}

// ---- Failures -------------------------------------------------------------------------------

TEST_F(ProfileSectionTest, MissingFolderFailsTheWriteAndEveryFlush)
{
    CProfileSection profile("missing/file.ini");
    profile.SetSection("S");
    EXPECT_TRUE(profile.IsWritable());   // the file itself is missing
    // The missing folder is noticed in SetValue itself and not first in Flush, and the refused
    // value is not cached.
    EXPECT_FALSE(profile.SetValue("A", "1"));
    EXPECT_TRUE(profile.HasWriteError());
    EXPECT_EQ(profile.GetEntryCount(), 0);
    EXPECT_EQ(Text(profile.GetValue("A", "d")), "d");
    // Nothing is pending, yet the failed write must not be reported as flushed.
    EXPECT_FALSE(profile.Flush());
    EXPECT_FALSE(ReadFileBytes("missing/file.ini"));
}

TEST_F(ProfileSectionTest, FailedFlushIsStickyAndLosesNothing)
{
    ASSERT_EQ(::mkdir("folder", 0755), 0);
    CProfileSection profile("folder/file.ini");
    profile.SetSection("S");
    ASSERT_TRUE(profile.SetValue("A", "1"));
    // rmdir removes empty folders only, so its success also shows that SetValue has not put the
    // file on disk yet and the text is still pending.
    ASSERT_EQ(::rmdir("folder"), 0);
    EXPECT_FALSE(profile.Flush());
    EXPECT_TRUE(profile.HasWriteError());

    // The change is kept for another try; the section still reports its earlier failure.
    ASSERT_EQ(::mkdir("folder", 0755), 0);
    // This flush writes the pending text, as the bytes below show, yet returns false because a
    // later success does not clear the earlier failure.
    EXPECT_FALSE(profile.Flush());
    EXPECT_EQ(ReadFileBytes("folder/file.ini"), "[S]\r\nA=1\r\n");
    EXPECT_TRUE(profile.SetValue("B", "2"));
    EXPECT_TRUE(profile.HasWriteError());
    // Told as it failed.
    EXPECT_EQ(Text(profile.GetWriteError()), "Folder not found - folder/file.ini");
}

TEST_F(ProfileSectionTest, ReadOnlyFileRefusesWrites)
{
    WriteFileBytes("file.ini", "[S]\r\nA=1\r\n");
    ASSERT_EQ(::chmod("file.ini", 0444), 0);
    CProfileSection profile("file.ini");
    profile.SetSection("S");
    EXPECT_FALSE(profile.SetValue("A", "2"));
    EXPECT_TRUE(profile.HasWriteError());
    EXPECT_EQ(Text(profile.GetValue("A")), "1");
    EXPECT_FALSE(profile.Flush());
    EXPECT_EQ(ReadFileBytes("file.ini"), "[S]\r\nA=1\r\n");

    // Writes that pass afterwards reach the file; the section still tells why it failed.
    ASSERT_EQ(::chmod("file.ini", 0644), 0);
    EXPECT_TRUE(profile.SetValue("B", "3"));
    EXPECT_FALSE(profile.Flush());
    // A is still 1: unlike the change kept after a failed flush, a refused SetValue is not tried
    // again later.
    EXPECT_EQ(ReadFileBytes("file.ini"), "[S]\r\nA=1\r\nB=3\r\n");
    EXPECT_EQ(Text(profile.GetWriteError()), "Access denied - file.ini");
}

struct SWritableCase
{
    const char* name;
    int mode;   // -1: no file
    BOOL writable;
};

void PrintTo(const SWritableCase& c, std::ostream* os) { *os << c.name; }

class ProfileSectionWritableTest : public ProfileSectionTest, public testing::WithParamInterface<SWritableCase>
{
};

// Read-only counts also for root, who could write the file anyway.
TEST_P(ProfileSectionWritableTest, IsWritable)
{
    const SWritableCase& c = GetParam();
    if (c.mode >= 0) {
        WriteFileBytes("file.ini", "[S]\r\n");
        ASSERT_EQ(::chmod("file.ini", static_cast<mode_t>(c.mode)), 0);
    }
    CProfileSection profile("file.ini");
    EXPECT_EQ(profile.IsWritable(), c.writable);
    // Moving elsewhere does not change which file is asked about.
    ASSERT_EQ(::chdir(".."), 0);
    // Mode0444 is the telling case: if the relative name were looked up again from the parent
    // folder, the file would seem missing there, and a missing file counts as writable.
    EXPECT_EQ(profile.IsWritable(), c.writable);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileSectionWritableTest,
                         testing::Values(SWritableCase{"Missing", -1, TRUE}, SWritableCase{"Mode0444", 0444, FALSE},
                                         SWritableCase{"Mode0644", 0644, TRUE}),
                         [](const testing::TestParamInfo<SWritableCase>& info) { return info.param.name; });
} // namespace
