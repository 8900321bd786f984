/*
 * Exercises CProfileStore, which keeps INI-style text in an image in memory and brings it to a
 * file later. Two case tables drive the parameterized tests, one for what a lookup finds and one
 * for the exact bytes a series of edits leaves; single tests cover refusals, flushing, sharing and
 * rereading. A write is checked against the disk when it is made but lands in the image, which
 * handles on the same path share. The file follows on Flush, when the last handle goes or at
 * program end, unless DiscardAll drops the image first. Tests therefore end a handle's scope
 * before they check what its destructor wrote, and discard images that must not carry over.
 * Permission cases also run as an ordinary user, because root passes the system's mode checks.
 */
#include "platform/ProfileStore.h"

#include "tests/support/AsUser.h"
#include "tests/support/TempEnvironment.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RegressionInput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct stat StatOf(const std::string& path)
{
    // The braces zero the struct, so a failed stat marks the test as failed and still returns
    // defined values.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Gives the names in the order readdir returns them, unsorted. A folder that can't be opened gives
// an empty list, just like an empty folder.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            // Skips the folder's own two dot entries but keeps hidden names: ".tmp" has a 't' in
            // second place and is listed, so a hidden temporary file left behind shows up too.
            if (entry->d_name[0] != '.' || (entry->d_name[1] != '\0' && entry->d_name[1] != '.'))
                names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    return names;
}

class ProfileStoreTest : public testing::Test
{
protected:
    // Built anew for each test, before its body. Its work folder is the current directory, which
    // is why the tests can use plain names such as "p.ini".
    CTempEnvironment m_env;
};

// ---- Reading ----------------------------------------------------------------------------

struct SReadCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    // An empty string is a different outcome from nullptr: the key is there, with nothing after
    // its equals sign.
    const char* expected;   // nullptr: absent
};

// Lookups ignore case and stop at the first match, for sections as for keys: in
// "LaterDuplicateSectionShadowed" C stands only in the second [s], so it isn't found. Blanks go
// before quotes: from " \t Key \t= \" x \" \t" the value is first cut to "\" x \"", then loses one
// matching pair of quotes and keeps the blanks inside them. The literal "\xB0" "C" is split
// because C is a hex digit and would otherwise be read as part of the escape.
const SReadCase kReadCases[] = {
    {"NamesWithoutCase", "[Scan]\r\nSpeed=5\r\n", "SCAN", "speed", "5"},
    {"FirstDuplicateKeyWins", "[S]\nA=1\na=2\n", "S", "A", "1"},
    {"FirstDuplicateSectionWins", "[S]\nA=1\n[T]\n[s]\nA=2\nC=3\n", "S", "A", "1"},
    {"LaterDuplicateSectionShadowed", "[S]\nA=1\n[T]\n[s]\nA=2\nC=3\n", "S", "C", nullptr},
    {"MissingKey", "[S]\nA=1\n", "S", "B", nullptr},
    {"MissingSection", "[S]\nA=1\n", "T", "A", nullptr},
    {"KeyOfNextSectionNotSeen", "[S]\n[T]\nA=1\n", "S", "A", nullptr},
    {"KeyBeforeFirstSectionIgnored", "A=1\n[S]\n", "S", "A", nullptr},
    {"EmptyValue", "[S]\nA=\n", "S", "A", ""},
    {"BlanksTrimmedThenEnclosingQuotesDropped", "[S]\n \t Key \t= \" x \" \t\n", "S", "key", " x "},
    {"DoubleQuotesDropped", "[S]\nA=\"val2\"\n", "S", "A", "val2"},
    {"SingleQuotesDropped", "[S]\nA='x'\n", "S", "A", "x"},
    {"EmptyQuotedValue", "[S]\nA=''\n", "S", "A", ""},
    {"InnerQuotesKept", "[S]\nA=\"a\"b\"\n", "S", "A", "a\"b"},
    {"OpeningQuoteAloneKept", "[S]\nA=\"a\n", "S", "A", "\"a"},
    {"LoneQuoteKept", "[S]\nA=\"\n", "S", "A", "\""},
    {"UnmatchedQuotesKept", "[S]\nA=\"a'\n", "S", "A", "\"a'"},
    {"QuotesInsideValueKept", "[S]\nA=x \"y\"\n", "S", "A", "x \"y\""},
    {"CrInSectionNameReadsAsBlank", "[a\rb]\nA=1\n", "a\rb", "A", "1"},
    {"CrInKeyNameReadsAsBlank", "[S]\nk\ry=1\n", "S", "k y", "1"},
    {"KeyOfOnlyACrIsNoKey", "[S]\n\r=1\n", "S", "\r", nullptr},
    {"PaddedSectionHeader", "  [ S ]  \nA=1\n", "s", "A", "1"},
    {"CrLfFile", "[S]\r\nA=1\r\nB=2\r\n", "S", "B", "2"},
    {"LfFileWithoutLastLineEnd", "[S]\nA=1\nB=2", "S", "B", "2"},
    {"LineWithoutEqualsIsNoKey", "[S]\nLonely\nA=1\n", "S", "Lonely", nullptr},
    {"ValueKeepsLaterEquals", "[S]\nA=x=y\n", "S", "A", "x=y"},
    {"ValueBytesKept", "[S]\nUnit=\xB0" "C\n", "S", "Unit", "\xB0" "C"},
};

class ProfileReadTest : public ProfileStoreTest, public testing::WithParamInterface<SReadCase> {};

TEST_P(ProfileReadTest, FindsValue)
{
    const SReadCase& c = GetParam();
    WriteFileBytes("p.ini", c.file);
    CProfileStore store("p.ini");
    // A value no case expects, so the check below can tell that a failed lookup leaves its output
    // argument alone.
    CString value("untouched");
    const BOOL found = store.FindValue(c.section, c.key, value);
    if (c.expected) {
        EXPECT_TRUE(found);
        EXPECT_EQ(value.Str(), c.expected);
    }
    else {
        EXPECT_FALSE(found);
        EXPECT_EQ(value.Str(), "untouched");
        // The default stands in only for an absent key. A key with an empty value gives the empty
        // string, which is why the default here isn't empty.
        EXPECT_EQ(store.GetValue(c.section, c.key, "?").Str(), "?");
    }
}

// The whole section at once gives what the key names and their single lookups give.
TEST_P(ProfileReadTest, EntriesAgreeWithKeyNamesAndValues)
{
    const SReadCase& c = GetParam();
    WriteFileBytes("p.ini", c.file);
    CProfileStore store("p.ini");
    // Starts with an entry that is in no file: were it not cleared, also for a missing section,
    // the sizes compared below would differ.
    std::vector<std::pair<CString, CString>> entries{{"stale", "entry"}};
    std::vector<CString> names;
    const BOOL exists = store.GetKeyNames(c.section, names);
    // The results and the sizes are asserted rather than expected, because the loop below indexes
    // entries by the positions of names.
    ASSERT_EQ(store.GetEntries(c.section, entries), exists);
    ASSERT_EQ(entries.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        CString value;
        // A repeated key is listed once, with its first value, which is also the one a single
        // lookup stops at.
        ASSERT_TRUE(store.FindValue(c.section, names[i], value));
        EXPECT_EQ(entries[i].first.Str(), names[i].Str());
        EXPECT_EQ(entries[i].second.Str(), value.Str());
    }
}

// A file's bytes handed to a profile in memory read as the file does, come back as they were,
// and stay off the disk.
TEST_P(ProfileReadTest, BytesHandedOverInMemoryReadAsTheFile)
{
    const SReadCase& c = GetParam();
    WriteFileBytes("p.ini", c.file);
    CProfileStore file("p.ini");
    // The third argument is the profile's whole text. The name "m.ini" serves only to show at the
    // end that no such file came to be.
    CProfileStore memory("m.ini", CProfileStore::kInMemory, c.file);
    std::vector<std::pair<CString, CString>> fromFile, fromMemory;
    ASSERT_EQ(memory.GetEntries(c.section, fromMemory), file.GetEntries(c.section, fromFile));
    ASSERT_EQ(fromMemory.size(), fromFile.size());
    for (size_t i = 0; i < fromFile.size(); ++i) {
        EXPECT_EQ(fromMemory[i].first.Str(), fromFile[i].first.Str());
        EXPECT_EQ(fromMemory[i].second.Str(), fromFile[i].second.Str());
    }
    EXPECT_EQ(memory.GetValue(c.section, c.key, "?").Str(), file.GetValue(c.section, c.key, "?").Str());
    // Compared before the SetValue below, which changes the text. Until then the bytes must be the
    // ones handed over, with their line ends and blanks.
    EXPECT_EQ(memory.GetText(), c.file);
    EXPECT_TRUE(memory.SetValue(c.section, "Added", "1"));
    // Succeeds although it writes nothing to disk, so callers can flush a profile without knowing
    // which kind it is.
    EXPECT_TRUE(memory.Flush());
    EXPECT_FALSE(ReadFileBytes("m.ini").has_value());
}

// Runs each TEST_P of the suite once per table row. The lambda replaces GoogleTest's running
// numbers with the row's name, as in Cases/ProfileReadTest.FindsValue/MissingKey.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileReadTest, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileStoreTest, KeyNamesInFileOrderAndMissingSectionDistinct)
{
    // Section S yields three names from five lines: B repeats b in another case and is dropped,
    // and "noequals" is no key. Section E is there but has no keys, which must stay distinct from
    // a missing section.
    WriteFileBytes("p.ini", "[S]\nb=1\nA=2\nB=3\nc=\nnoequals\n[E]\n[T]\nd=1\n");
    CProfileStore store("p.ini");
    std::vector<CString> names{"stale"};

    EXPECT_TRUE(store.GetKeyNames("s", names));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].Str(), "b");
    EXPECT_EQ(names[1].Str(), "A");
    EXPECT_EQ(names[2].Str(), "c");

    EXPECT_TRUE(store.GetKeyNames("E", names));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(store.HasSection("e"));

    // Filled again because the list is already empty here, so that the check shows the failing
    // call clearing it.
    names.assign(1, "stale");
    EXPECT_FALSE(store.GetKeyNames("Missing", names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(store.HasSection("Missing"));

    // A file that isn't there reads as empty text: opening it is no error, it just has no
    // sections.
    CProfileStore absent("absent.ini");
    EXPECT_FALSE(absent.GetKeyNames("S", names));
}

// ---- Writing: the bytes of the file -----------------------------------------------------

struct SEdit
{
    // Decides which of the other fields count: Set uses all three, DeleteKey the section and the
    // key, DeleteSection the section alone. Unused ones are nullptr in the table.
    enum EKind { Set, DeleteKey, DeleteSection } kind;
    const char* section;
    const char* key;
    const char* value;
};

struct SWriteCase
{
    const char* name;
    const char* initial;   // nullptr: no file
    // Applied in order through one store and flushed once, so later edits see the image the
    // earlier ones left.
    std::vector<SEdit> edits;
    const char* expected;  // nullptr: still no file
};

// Lines an edit doesn't touch keep their bytes, LF ends included, while written lines end in CR
// LF. An update keeps all up to the equals sign: "  Key = old\n" set to "new" becomes "  Key
// =new\r\n". Setting the value already there changes nothing, not even the line end. Characters
// that would break the format turn into blanks, and names are then trimmed: the key " [ [note"
// ends as "note", and "[]" as "]". Values aren't trimmed: "x\ry\nz\r\n" keeps two blanks at its
// end.
const SWriteCase kWriteCases[] = {
    {"NewFile", nullptr, {{SEdit::Set, "S", "A", "1"}}, "[S]\r\nA=1\r\n"},
    {"NewKeyStaysInItsSection", "[S]\r\nA=1\r\n[T]\r\nB=2\r\n", {{SEdit::Set, "S", "C", "3"}},
     "[S]\r\nA=1\r\nC=3\r\n[T]\r\nB=2\r\n"},
    {"UpdateInPlaceKeepsSpelling", "[S]\r\nA=1\r\nB=2\r\n", {{SEdit::Set, "s", "a", "5"}}, "[S]\r\nA=5\r\nB=2\r\n"},
    {"UpdateKeepsKeyPadding", "[S]\n  Key = old\nX=1\n", {{SEdit::Set, "S", "KEY", "new"}}, "[S]\n  Key =new\r\nX=1\n"},
    {"EmptyValueKeepsKey", "[S]\r\nA=1\r\n", {{SEdit::Set, "S", "A", ""}}, "[S]\r\nA=\r\n"},
    {"SameValueKeepsBytes", "[S]\nA=1\n", {{SEdit::Set, "s", "a", "1"}}, "[S]\nA=1\n"},
    {"NewSectionAfterLfLineWithoutEnd", "[S]\nA=1", {{SEdit::Set, "T", "B", "2"}}, "[S]\nA=1\r\n[T]\r\nB=2\r\n"},
    {"NewKeyAfterLastKeyNotAfterBlankLine", "; about\n[S]\nA=1\n\n[T]\nX=1\n", {{SEdit::Set, "S", "B", "2"}},
     "; about\n[S]\nA=1\nB=2\r\n\n[T]\nX=1\n"},
    {"EmptySectionGetsKeyAfterHeader", "[S]\n[T]\n", {{SEdit::Set, "S", "A", "1"}}, "[S]\nA=1\r\n[T]\n"},
    {"WriteGoesToFirstDuplicateSection", "[S]\nA=1\n[s]\nB=2\n", {{SEdit::Set, "S", "B", "3"}},
     "[S]\nA=1\nB=3\r\n[s]\nB=2\n"},
    {"CrAndLfInValueBecomeBlanks", nullptr, {{SEdit::Set, "S", "A", "x\ry\nz\r\n"}}, "[S]\r\nA=x y z  \r\n"},
    {"CrLfAndEqualsInKeyBecomeBlanks", nullptr, {{SEdit::Set, "S", " k=e\ry\n ", "v"}}, "[S]\r\nk e y=v\r\n"},
    {"CrLfInSectionBecomeBlanks", nullptr, {{SEdit::Set, "a\nb", "K", "v"}}, "[a b]\r\nK=v\r\n"},
    {"BracketInSectionBecomesBlank", nullptr, {{SEdit::Set, "a]x", "K", "v"}}, "[a x]\r\nK=v\r\n"},
    {"ClosingBracketAloneAsSection", nullptr, {{SEdit::Set, "]", "t", "v"}}, "[]\r\nt=v\r\n"},
    {"LeadingBracketsInKeyBecomeBlanks", nullptr, {{SEdit::Set, "e", " [ [note", "x]"}, {SEdit::Set, "e", "[]", "y"}},
     "[e]\r\nnote=x]\r\n]=y\r\n"},
    {"QuotedValueWrittenAsGiven", nullptr, {{SEdit::Set, "S", "A", "\"q\""}}, "[S]\r\nA=\"q\"\r\n"},
    {"DeleteKeyRemovesItsLines", "[S]\r\nA=1\r\nB=2\r\na=3\r\n", {{SEdit::DeleteKey, "S", "A", nullptr}},
     "[S]\r\nB=2\r\n"},
    {"DeleteSectionRemovesEveryCopy", "[S]\r\nA=1\r\n[T]\r\nB=2\r\n[s]\r\nC=3\r\n",
     {{SEdit::DeleteSection, "s", nullptr, nullptr}}, "[T]\r\nB=2\r\n"},
    {"DeleteOfAbsentKeyCreatesNoFile", nullptr, {{SEdit::DeleteKey, "S", "A", nullptr}}, nullptr},
    {"WritesInTurn", nullptr,
     {{SEdit::Set, "S", "A", "1"}, {SEdit::Set, "T", "B", "2"}, {SEdit::Set, "s", "C", "3"}, {SEdit::Set, "S", "a", "4"}},
     "[S]\r\nA=4\r\nC=3\r\n[T]\r\nB=2\r\n"},
};

class ProfileWriteTest : public ProfileStoreTest, public testing::WithParamInterface<SWriteCase> {};

TEST_P(ProfileWriteTest, GivesFileBytes)
{
    const SWriteCase& c = GetParam();
    if (c.initial)
        WriteFileBytes("p.ini", c.initial);
    {
        CProfileStore store("p.ini");
        for (const SEdit& edit : c.edits) {
            switch (edit.kind) {
            case SEdit::Set: EXPECT_TRUE(store.SetValue(edit.section, edit.key, edit.value)); break;
            // Also TRUE when the key isn't there: deleting what is absent counts as done and
            // leaves nothing to write.
            case SEdit::DeleteKey: EXPECT_TRUE(store.DeleteKey(edit.section, edit.key)); break;
            case SEdit::DeleteSection: EXPECT_TRUE(store.DeleteSection(edit.section)); break;
            }
        }
        // Flushed explicitly so that its result can be checked; the destructor would write the
        // image too but can't report a failure.
        EXPECT_TRUE(store.Flush());
    }
    const std::optional<std::string> bytes = ReadFileBytes("p.ini");
    if (c.expected) {
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, c.expected);
    }
    else {
        EXPECT_FALSE(bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWriteTest, testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileStoreTest, CleanedNamesAndValuesReadBack)
{
    CProfileStore store("p.ini");
    ASSERT_TRUE(store.SetValue("Sec\ntion", "Ke=y\n", "line1\r\nline2"));
    // The lookup cleans its names the way the write did, so the caller's raw spelling finds "Sec
    // tion" and "Ke y". CR and LF each become a blank, hence two blanks between the lines.
    EXPECT_EQ(store.GetValue("Sec\ntion", "Ke=y\n").Str(), "line1  line2");
    // The refusal comes before the section is made, as the next check shows: a rejected key must
    // not leave an empty [S] behind.
    EXPECT_FALSE(store.SetValue("S", " \r\n= ", "v"));   // nothing left of the key
    EXPECT_FALSE(store.HasSection("S"));
}

// Names holding what the writer replaces read back under the name they were written with, and
// no key line reads back as a section header.
TEST_F(ProfileStoreTest, BracketNamesRoundTripThroughTheFile)
{
    // Each value written below ends in "]" on purpose. If the key "[note" were written as given,
    // its line would begin with "[" and end with "]" and could be taken for a section header.
    const std::pair<const char*, const char*> keys[] = {{"]", "t"}, {"a]x", "k"}, {"e", "[note"}, {"e", "[]"}, {"e", "[x] y"}};
    {
        // The scope ends before the file is opened again, so the destructor writes the image and
        // the second store has to parse the text from disk.
        CProfileStore store("p.ini");
        for (const auto& [section, key] : keys)
            ASSERT_TRUE(store.SetValue(section, key, CString(section) + "|" + key + "]"));
    }
    CProfileStore reopened("p.ini");
    for (const auto& [section, key] : keys)
        EXPECT_EQ(reopened.GetValue(section, key).Str(), std::string(section) + "|" + key + "]") << section << " " << key;
    std::vector<CString> names;
    ASSERT_TRUE(reopened.GetKeyNames("e", names));
    // Three different keys remain after cleaning: "note", "]" and "x] y". Had two of them been
    // cleaned to the same name, one would have overwritten the other.
    EXPECT_EQ(names.size(), 3u);
    EXPECT_FALSE(reopened.HasSection("note=x"));
}

// A file with a CR that came without its LF: the section is listed and found by the listed
// name, through the store as through the text.
TEST_F(ProfileStoreTest, ALoneCrSectionNameIsFoundByItsListedName)
{
    WriteFileBytes("p.ini", RegressionInput("profile/lone-cr-section-name"));
    CProfileStore store("p.ini");
    // A CR in a name reads as a blank and blanks at the ends are trimmed, so "\r" and the empty
    // name mean the same section.
    EXPECT_TRUE(store.HasSection("\r"));
    EXPECT_TRUE(store.HasSection(""));
    ASSERT_TRUE(store.SetValue("\r", "k", "v"));
    ASSERT_TRUE(store.Flush());
    // The key went into the section found, whose header keeps its CR. A second header here would
    // mean the lookup had missed the listed name.
    EXPECT_EQ(ReadFileBytes("p.ini").value_or(""), "[\r]\r\nk=v\r\n");
    EXPECT_EQ(store.GetValue("", "k").Str(), "v");
}

TEST_F(ProfileStoreTest, LongValueRoundTripsThroughTheFile)
{
    std::string value(5000, 'x');
    // Places a changing letter at every seventh position: 'a' at 0, 'h' at 7, 'o' at 14. The
    // pattern repeats after 7 * 26 = 182 characters, so a piece cut off, lost or moved along the
    // way would show up in the comparison.
    for (size_t i = 0; i < value.size(); i += 7)
        value[i] = static_cast<char>('a' + i % 26);
    {
        CProfileStore store("p.ini");
        ASSERT_TRUE(store.SetValue("S", "Long", CString(value)));
    }
    CProfileStore reopened("p.ini");
    EXPECT_EQ(reopened.GetValue("S", "Long").Str(), value);
}

// ---- Failures -----------------------------------------------------------------------------

TEST_F(ProfileStoreTest, WriteIntoMissingFolderFailsAtOnce)
{
    CProfileStore store("no/such/folder/p.ini");
    // The folder is checked at the write and not first at the flush, so the caller learns of the
    // failure while it still has the value at hand.
    EXPECT_FALSE(store.SetValue("S", "A", "1"));
    // Fails although there is no key to delete; in a folder that exists, the same call on an
    // absent file succeeds.
    EXPECT_FALSE(store.DeleteKey("S", "A"));
    EXPECT_FALSE(store.HasUnflushedChanges());
    EXPECT_EQ(store.GetValue("S", "A", "d").Str(), "d");
    EXPECT_TRUE(store.Flush());   // nothing was accepted, so nothing is pending
    EXPECT_FALSE(ReadFileBytes("no/such/folder/p.ini"));
    // Nor may a refused write create the missing folders on its way.
    EXPECT_TRUE(FolderEntries(m_env.GetWorkFolder().Str()).empty());
}

TEST_F(ProfileStoreTest, WriteOntoReadOnlyFileFailsAlsoForRoot)
{
    WriteFileBytes("p.ini", "[S]\nA=1\n");
    // The system lets root write to a file of mode 0444, so for root the refusal has to come from
    // the store looking at the mode itself.
    ASSERT_EQ(::chmod("p.ini", 0444), 0);
    CProfileStore store("p.ini");
    EXPECT_FALSE(store.SetValue("S", "A", "2"));
    EXPECT_FALSE(store.DeleteSection("S"));
    // A refused write leaves the image as it was, so what is read goes on matching the file.
    EXPECT_EQ(store.GetValue("S", "A").Str(), "1");
    EXPECT_EQ(*ReadFileBytes("p.ini"), "[S]\nA=1\n");
}

// A refused write records why, in the system's error of what refused it, and what its text
// names: the folder where the folder refused the file. A folder that takes no new file refuses
// only a user (root writes anywhere), and only a file not there yet: one of the user's own
// there is written in place.
TEST_F(ProfileStoreTest, ARefusedWriteRecordsItsCause)
{
    WriteFileBytes("ro.ini", "[S]\nA=1\n");
    ASSERT_EQ(::chmod("ro.ini", 0444), 0);
    // A regular file, used below as if it were a folder, which gives ENOTDIR where a missing
    // folder gives ENOENT.
    WriteFileBytes("plain", "");
    ASSERT_EQ(::mkdir("folder.ini", 0755), 0);
    ASSERT_EQ(::mkdir("closed", 0755), 0);
    WriteFileBytes("closed/mine.ini", "[S]\r\nA=1\r\n");
    const std::string work = m_env.GetWorkFolder().Str();
    // named: what the failure's text names, "" for the file as given.
    const auto check = [](const char* path, int error, const std::string& named = std::string()) {
        SCOPED_TRACE(path);
        CProfileStore store(path);
        EXPECT_FALSE(store.SetValue("S", "A", "2"));
        EXPECT_EQ(store.GetWriteError(), error);
        EXPECT_EQ(store.GetWriteFailurePath(path).Str(), named.empty() ? std::string(path) : named);
        // A flush with nothing to write keeps the cause.
        EXPECT_TRUE(store.Flush());
        EXPECT_EQ(store.GetWriteError(), error);
        // The image is shared by path and "ro.ini" is checked twice, so each round has to start
        // without the state of the one before.
        CProfileStore::DiscardAll();
    };
    check("no/such/folder/p.ini", ENOENT);
    check("plain/p.ini", ENOTDIR);
    check("ro.ini", EACCES);
    check("folder.ini", CProfileStore::kNotRead);   // a folder gives no text

    const std::optional<STestUser> saver = FindTestUser(kSaverUser);
    ASSERT_TRUE(saver);
    // The user owns all three, so the refusals below come from the modes alone: 0444 on ro.ini,
    // and 0555 on the folder, which denies new entries even to its owner. mine.ini keeps its write
    // permission and can be changed where it is.
    for (const char* path : {"closed/mine.ini", "closed", "ro.ini"})
        ASSERT_EQ(::chown(path, saver->uid, saver->gid), 0) << path;
    ASSERT_EQ(::chmod("closed", 0555), 0);
    // A user needs search permission on each folder of the path. Without it the system would
    // answer EACCES for the way there, and the checks below could pass or fail for the wrong
    // reason.
    ASSERT_TRUE(OpenWayTo(work));
    // Taken before the write. The same inode afterwards shows that the file's content was changed
    // in place, since putting a new file under the name would give another one.
    const ino_t mine = StatOf("closed/mine.ini").st_ino;
    const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string&) {
        // The failure path is the absolute folder although the store was opened by a relative
        // name.
        check("closed/p.ini", EACCES, work + "/closed");
        check("ro.ini", EACCES);
        check("no/such/folder/p.ini", ENOENT);
        CProfileStore store("closed/mine.ini");
        EXPECT_TRUE(store.SetValue("S", "A", "2"));
        EXPECT_TRUE(store.Flush());
        EXPECT_EQ(store.GetWriteError(), 0);
        CProfileStore::DiscardAll();
    });
    EXPECT_TRUE(run.Passed());
    EXPECT_EQ(FolderEntries("closed"), std::vector<std::string>{"mine.ini"});
    EXPECT_EQ(ReadFileBytes("closed/mine.ini"), std::string("[S]\r\nA=2\r\n"));
    EXPECT_EQ(StatOf("closed/mine.ini").st_ino, mine);
}

// A new file whose folder stopped taking new files after the write passed: the flush fails and
// names the folder; a flush that writes again names nothing.
TEST_F(ProfileStoreTest, AFlushRefusedByTheFolderNamesTheFolder)
{
    const std::optional<STestUser> saver = FindTestUser(kSaverUser);
    ASSERT_TRUE(saver);
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    ASSERT_EQ(::chown("sub", saver->uid, saver->gid), 0);
    const std::string folder = m_env.GetWorkFolder().Str() + "/sub";
    ASSERT_TRUE(OpenWayTo(folder));
    const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string&) {
        CProfileStore store("sub/p.ini");
        // Passes while the folder still takes new files; the text is now pending in the image and
        // sub/p.ini doesn't exist yet.
        ASSERT_TRUE(store.SetValue("S", "A", "1"));
        ASSERT_EQ(::chmod("sub", 0555), 0);
        EXPECT_FALSE(store.Flush());
        EXPECT_EQ(store.GetWriteError(), EACCES);
        EXPECT_EQ(store.GetWriteFailurePath("sub/p.ini").Str(), folder);
        ASSERT_EQ(::chmod("sub", 0755), 0);
        // Needs no second SetValue: the failed flush kept the image pending, and this one writes
        // it once the folder allows it.
        EXPECT_TRUE(store.Flush());
        EXPECT_EQ(store.GetWriteError(), 0);
        // With no failure recorded, the path passed in comes back unchanged, relative as it was
        // given.
        EXPECT_EQ(store.GetWriteFailurePath("sub/p.ini").Str(), "sub/p.ini");
        CProfileStore::DiscardAll();
    });
    EXPECT_TRUE(run.Passed());
    EXPECT_EQ(ReadFileBytes("sub/p.ini"), std::string("[S]\r\nA=1\r\n"));
}

// The write error is the last write's or flush's: a write that passes after a refusal, and a
// flush that writes after one that failed, leave none.
TEST_F(ProfileStoreTest, TheWriteErrorIsTheLastWritesOrFlushes)
{
    WriteFileBytes("p.ini", "[S]\nA=1\n");
    ASSERT_EQ(::chmod("p.ini", 0444), 0);
    CProfileStore store("p.ini");
    EXPECT_FALSE(store.SetValue("S", "A", "2"));
    EXPECT_EQ(store.GetWriteError(), EACCES);
    ASSERT_EQ(::chmod("p.ini", 0644), 0);
    // The earlier refusal isn't remembered: the check is made anew, finds the file writable and
    // clears the recorded error.
    EXPECT_TRUE(store.SetValue("S", "A", "3"));
    EXPECT_EQ(store.GetWriteError(), 0);
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(store.GetWriteError(), 0);

    ASSERT_EQ(::mkdir("sub", 0755), 0);
    CProfileStore moved("sub/p.ini");
    ASSERT_TRUE(moved.SetValue("S", "A", "1"));
    // Works only because the accepted write has put nothing on disk yet; rmdir refuses a folder
    // that isn't empty.
    ASSERT_EQ(::rmdir("sub"), 0);
    EXPECT_FALSE(moved.Flush());
    EXPECT_EQ(moved.GetWriteError(), ENOENT);
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    EXPECT_TRUE(moved.Flush());
    EXPECT_EQ(moved.GetWriteError(), 0);
}

// A read-only file is so for every user, another user's file for everyone but its owner and
// root.
TEST_F(ProfileStoreTest, IsWritable)
{
    WriteFileBytes("ro.ini", "");
    WriteFileBytes("rw.ini", "");
    WriteFileBytes("theirs.ini", "");
    ASSERT_EQ(::chmod("ro.ini", 0444), 0);
    ASSERT_EQ(::chmod("rw.ini", 0666), 0);
    ASSERT_EQ(::chmod("theirs.ini", 0644), 0);
    ASSERT_EQ(::mkdir("folder", 0755), 0);
    const std::optional<STestUser> colleague = FindTestUser(kColleagueUser);
    ASSERT_TRUE(colleague);
    ASSERT_EQ(::chown("theirs.ini", colleague->uid, colleague->gid), 0);
    ASSERT_TRUE(OpenWayTo(m_env.GetWorkFolder().Str()));
    // Runs once as root, if the test itself does, and once as an ordinary user. The answers differ
    // for theirs.ini alone: mode 0644 lets its owner write and root passes anyway, while ro.ini is
    // refused to both. A file that isn't there counts as writable, a folder under the name
    // doesn't.
    const auto check = [](bool root) {
        EXPECT_TRUE(CProfileStore::IsWritable("missing.ini"));
        EXPECT_FALSE(CProfileStore::IsWritable("ro.ini"));
        EXPECT_TRUE(CProfileStore::IsWritable("rw.ini"));
        EXPECT_EQ(CProfileStore::IsWritable("theirs.ini"), root ? TRUE : FALSE);
        EXPECT_FALSE(CProfileStore::IsWritable("folder"));
    };
    if (::geteuid() == 0)
        check(true);
    const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string&) { check(false); });
    EXPECT_TRUE(run.Passed());
}

TEST_F(ProfileStoreTest, FailedFlushIsReportedAndKeepsTheChanges)
{
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    CProfileStore store("sub/p.ini");
    ASSERT_TRUE(store.SetValue("S", "A", "1"));
    ASSERT_EQ(::rmdir("sub"), 0);

    EXPECT_FALSE(store.Flush());
    // The image stays marked as changed after the failure, so no value is lost and a later flush
    // can try again.
    EXPECT_TRUE(store.HasUnflushedChanges());
    EXPECT_EQ(store.GetValue("S", "A").Str(), "1");

    ASSERT_EQ(::mkdir("sub", 0755), 0);
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(*ReadFileBytes("sub/p.ini"), "[S]\r\nA=1\r\n");
}

// A file past the limit is refused by its size: no byte of it is read, it takes no write
// (a rewrite would lose it), and a handle that allows it reads it for every handle on it.
TEST_F(ProfileStoreTest, AFilePastTheLimitIsNotReadAndTakesNoWrites)
{
    const std::string head = "[S]\nA=1\n";
    struct SCase
    {
        const char* name;
        uint64_t size;
        uint64_t limit;   // 0: the default
        bool read;
    };
    const SCase cases[] = {
        {"at the limit", 1000, 1000, true},
        {"one byte past it", 1001, 1000, false},
        {"one byte past the default", CProfileStore::kMaxFileBytes + 1, 0, false},
        // Refused by its size alone: reading it first would need that much memory.
        {"a tebibyte", uint64_t{1} << 40, 0, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the image of the previous round, which could otherwise still hold that round's
        // text or limit.
        CProfileStore::DiscardAll();
        WriteFileBytes("p.ini", head);
        // Growing a file with truncate adds zero bytes without writing them, so on a file system
        // with sparse files even the tebibyte takes hardly any space. The text of head stays in
        // front, and A still reads as "1" because its line ends before the zeros.
        ASSERT_EQ(::truncate("p.ini", static_cast<off_t>(c.size)), 0);
        // The limit is inclusive: 1000 bytes pass a limit of 1000, 1001 don't.
        CProfileStore store = c.limit ? CProfileStore("p.ini", c.limit) : CProfileStore("p.ini");
        EXPECT_EQ(store.GetValue("S", "A", "none").Str(), c.read ? "1" : "none");
        EXPECT_EQ(store.GetLoadFailure(), c.read ? CProfileStore::ELoadFailure::None : CProfileStore::ELoadFailure::TooLarge);
        EXPECT_EQ(store.SetValue("S", "B", "2"), c.read ? TRUE : FALSE);
        EXPECT_EQ(store.DeleteSection("S"), c.read ? TRUE : FALSE);
        if (!c.read) {
            // TRUE because the refused writes left nothing pending; the size and the first bytes
            // below show that the file wasn't rewritten.
            EXPECT_TRUE(store.Flush());
            EXPECT_EQ(StatOf("p.ini").st_size, static_cast<off_t>(c.size));
            // Reads back just the eight bytes of head, since loading the whole file is out of the
            // question at these sizes.
            std::string start(head.size(), '\0');
            std::ifstream("p.ini", std::ios::binary).read(start.data(), static_cast<std::streamsize>(start.size()));
            EXPECT_EQ(start, head);
        }
    }

    CProfileStore::DiscardAll();
    ASSERT_EQ(::truncate("p.ini", 1001), 0);
    CProfileStore narrow("p.ini", 1000);
    ASSERT_EQ(narrow.GetLoadFailure(), CProfileStore::ELoadFailure::TooLarge);
    // Both handles share one image. Opening it with the wider limit loads the 1001 bytes, after
    // which the narrow handle, refused a moment ago, finds the value too.
    CProfileStore wide("p.ini", 2000);
    EXPECT_EQ(wide.GetLoadFailure(), CProfileStore::ELoadFailure::None);
    EXPECT_EQ(narrow.GetValue("S", "A").Str(), "1");
}

// What is no regular file reads as no text, without blocking on a FIFO or reading a device
// without end, and takes no writes.
TEST_F(ProfileStoreTest, AFifoOrADeviceIsNotRead)
{
    // Opening a FIFO for reading normally waits until some process opens it for writing. None does
    // here, so a store that simply opened the file would hang the test.
    ASSERT_EQ(::mkfifo("fifo.ini", 0600), 0);
    for (const char* path : {"fifo.ini", "/dev/zero"}) {
        SCOPED_TRACE(path);
        CProfileStore store(path);
        EXPECT_EQ(store.GetLoadFailure(), CProfileStore::ELoadFailure::Unreadable);
        EXPECT_FALSE(store.HasSection("S"));
        EXPECT_FALSE(store.SetValue("S", "A", "1"));
    }
}

// Every write checks the file anew, also after earlier writes passed: as the user who runs the
// test and as a user of the machine in a folder of the user's own, for whom a folder made
// read-only refuses too.
TEST_F(ProfileStoreTest, WriteSeesTheFileOrFolderChangedSinceTheLastWrite)
{
    struct SCase
    {
        const char* name;
        bool fileExists;
        // Run between writes that passed and one that must fail. An ASSERT inside returns from the
        // lambda alone, so the case goes on after such a failure.
        std::function<void()> change;
        bool userOnly = false;   // root writes on
    };
    const SCase cases[] = {
        {"FolderRemoved", false, [] { ASSERT_EQ(::rmdir("sub"), 0); }},
        {"FileMadeReadOnly", true, [] { ASSERT_EQ(::chmod("sub/p.ini", 0444), 0); }},
        {"ReadOnlyFileAppeared", false,
         [] {
             // The first writes went to the image only, so the file made here is new to the store:
             // it must notice a file that appeared as well as one that changed.
             WriteFileBytes("sub/p.ini", "");
             ASSERT_EQ(::chmod("sub/p.ini", 0444), 0);
         }},
        {"FileReplacedByAFolder", true,
         [] {
             ASSERT_EQ(::unlink("sub/p.ini"), 0);
             ASSERT_EQ(::mkdir("sub/p.ini", 0755), 0);
         }},
        {"FolderMadeReadOnly", false, [] { ASSERT_EQ(::chmod("sub", 0555), 0); }, true},
    };
    // The folder "sub" is made and removed in each round, so the cases don't depend on one another
    // and the whole set can run for root and again for the user.
    const auto check = [&](bool user) {
        for (const SCase& c : cases) {
            if (c.userOnly && !user)
                continue;
            SCOPED_TRACE(c.name);
            ASSERT_EQ(::mkdir("sub", 0755), 0);
            if (c.fileExists)
                WriteFileBytes("sub/p.ini", "[S]\r\nA=0\r\n");
            {
                CProfileStore store("sub/p.ini");
                ASSERT_TRUE(store.SetValue("S", "A", "1"));
                ASSERT_TRUE(store.SetValue("S", "B", "2"));
                c.change();
                // Two writes have just passed, so a store that relied on their check would accept
                // this one.
                EXPECT_FALSE(store.SetValue("S", "C", "3"));
                EXPECT_FALSE(store.DeleteKey("S", "A"));
                EXPECT_EQ(store.GetValue("S", "A").Str(), "1");
                // Drops the accepted writes before the handle goes, so that its destructor doesn't
                // try to write them to the changed path. The cleanup then tries both unlink and
                // rmdir on the name, as either a file or a folder may be there.
                CProfileStore::DiscardAll();
            }
            ::chmod("sub", 0755);
            ::unlink("sub/p.ini");
            ::rmdir("sub/p.ini");
            ::rmdir("sub");
        }
    };
    if (::geteuid() == 0)
        check(false);
    const std::optional<STestUser> saver = FindTestUser(kSaverUser);
    ASSERT_TRUE(saver);
    ASSERT_EQ(::mkdir("mine", 0755), 0);
    ASSERT_EQ(::chown("mine", saver->uid, saver->gid), 0);
    ASSERT_TRUE(OpenWayTo(m_env.GetWorkFolder().Str() + "/mine"));
    const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string&) {
        // The relative "sub" in the cases now lies in a folder the user owns, where the user may
        // create and remove it.
        ASSERT_EQ(::chdir("mine"), 0);
        check(true);
    });
    EXPECT_TRUE(run.Passed());
}

// A held check is asked once per burst: not taken over from before the burst, asked again
// after it failed, and answering for the burst once it passed.
TEST_F(ProfileStoreTest, HeldWriteCheckAnswersForTheBurstUntilReleased)
{
    WriteFileBytes("p.ini", "[S]\r\nA=0\r\n");
    CProfileStore store("p.ini");
    ASSERT_TRUE(store.SetValue("S", "A", "1"));
    ASSERT_EQ(::chmod("p.ini", 0444), 0);
    // Begins the burst without an answer: the write above passed, but that result isn't taken
    // over, so the next write asks the disk and is refused.
    store.HoldWriteCheck(TRUE);
    EXPECT_FALSE(store.SetValue("S", "B", "2"));
    ASSERT_EQ(::chmod("p.ini", 0644), 0);
    // A failed check isn't held. This write asks again, passes, and its answer now stands for the
    // rest of the burst.
    EXPECT_TRUE(store.SetValue("S", "B", "2"));
    ASSERT_EQ(::chmod("p.ini", 0444), 0);
    // Accepted although the file is read-only again: the held answer is used and the disk isn't
    // asked.
    EXPECT_TRUE(store.SetValue("S", "C", "3"));
    store.HoldWriteCheck(FALSE);
    // After the release each write is checked by itself again, so the read-only mode counts from
    // here on.
    EXPECT_FALSE(store.SetValue("S", "D", "4"));
    EXPECT_EQ(store.GetValue("S", "C").Str(), "3");
    CProfileStore::DiscardAll();
}

// ---- The shared image and the disk --------------------------------------------------------

TEST_F(ProfileStoreTest, ManyKeysCostOneFileWrite)
{
    // The counter is shared by all stores of the process, so only the difference over the block
    // says anything about this test.
    const ULONG before = CProfileStore::GetFileWriteCount();
    {
        CProfileStore store("lut.ini");
        for (int i = 0; i < 1100; ++i) {
            CString key;
            key.Format("LUT%d", i);
            ASSERT_TRUE(store.SetValue("LUT", key, "1"));
        }
        // Even after 1100 writes no file exists; the single write comes when the handle goes out
        // of scope.
        EXPECT_FALSE(ReadFileBytes("lut.ini"));   // still only in the image
    }
    EXPECT_EQ(CProfileStore::GetFileWriteCount(), before + 1);

    CProfileStore reopened("lut.ini");
    std::vector<CString> names;
    ASSERT_TRUE(reopened.GetKeyNames("LUT", names));
    ASSERT_EQ(names.size(), 1100u);
    for (int i = 0; i < 1100; ++i)
        ASSERT_EQ(names[static_cast<size_t>(i)].Str(), "LUT" + std::to_string(i));
}

TEST_F(ProfileStoreTest, FlushReplacesTheFileWholeAndKeepsItsMode)
{
    WriteFileBytes("p.ini", "[S]\r\nA=1\r\n");
    // An unusual mode, so that a new file created with default permissions would be noticed below.
    ASSERT_EQ(::chmod("p.ini", 0640), 0);
    const ino_t oldInode = StatOf("p.ini").st_ino;
    // A reader holding the old file keeps seeing it whole while the new one takes its place.
    std::ifstream oldReader("p.ini", std::ios::binary);

    CProfileStore store("p.ini");
    ASSERT_TRUE(store.SetValue("S", "B", "2"));
    EXPECT_EQ(*ReadFileBytes("p.ini"), "[S]\r\nA=1\r\n");
    ASSERT_TRUE(store.Flush());

    const struct stat after = StatOf("p.ini");
    // A new inode means a new file took the name. The number can't be a reused one, because
    // oldReader still holds the old file open.
    EXPECT_NE(after.st_ino, oldInode);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(*ReadFileBytes("p.ini"), "[S]\r\nA=1\r\nB=2\r\n");
    EXPECT_EQ(FolderEntries("."), std::vector<std::string>{"p.ini"});   // no temporary file left
    std::ostringstream old;
    old << oldReader.rdbuf();
    EXPECT_EQ(old.str(), "[S]\r\nA=1\r\n");
}

TEST_F(ProfileStoreTest, FlushWritesThroughSymbolicLink)
{
    WriteFileBytes("real.ini", "[S]\n");
    ASSERT_EQ(::symlink("real.ini", "link.ini"), 0);
    CProfileStore store("link.ini");
    ASSERT_TRUE(store.SetValue("S", "A", "1"));
    ASSERT_TRUE(store.Flush());
    struct stat st;
    // lstat looks at the link itself, where stat would follow it. Putting a new file over the name
    // link.ini would have replaced the link and left real.ini with its old text.
    ASSERT_EQ(::lstat("link.ini", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(*ReadFileBytes("real.ini"), "[S]\nA=1\r\n");
}

TEST_F(ProfileStoreTest, HandlesShareOneImageUntilTheLastLetsGo)
{
    // Held by pointers so that the test can end the two handles one at a time and look at the disk
    // in between.
    auto relative = std::make_unique<CProfileStore>("p.ini");
    // The "/./" is there to be normalized away: both spellings must lead to the same path, since
    // that is what makes the handles share an image.
    auto absolute = std::make_unique<CProfileStore>(m_env.GetWorkFolder() + "/./p.ini");
    EXPECT_EQ(absolute->GetPath(), relative->GetPath());

    ASSERT_TRUE(relative->SetValue("S", "A", "1"));
    EXPECT_EQ(absolute->GetValue("S", "A").Str(), "1");
    // Lets go of the handle that made the change. The image lives on with the other one, so
    // nothing is written yet.
    relative.reset();
    EXPECT_FALSE(ReadFileBytes("p.ini"));
    absolute.reset();
    EXPECT_EQ(*ReadFileBytes("p.ini"), "[S]\r\nA=1\r\n");
}

TEST_F(ProfileStoreTest, RelativePathResolvesAgainstCurrentDirectoryAtOpening)
{
    ASSERT_EQ(::mkdir("other", 0755), 0);
    CProfileStore store("p.ini");
    // The path was fixed when the store was opened. Were it resolved at the flush, the file would
    // land in "other", which the last check rules out.
    ASSERT_EQ(::chdir("other"), 0);
    ASSERT_TRUE(store.SetValue("S", "A", "1"));
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(store.GetPath(), m_env.GetWorkFolder() + "/p.ini");
    EXPECT_TRUE(ReadFileBytes(m_env.GetWorkFolder().Str() + "/p.ini"));
    EXPECT_FALSE(ReadFileBytes("p.ini"));
}

TEST_F(ProfileStoreTest, FileChangedOnDiskIsReadAgain)
{
    WriteFileBytes("p.ini", "[S]\nA=1\n");
    CProfileStore store("p.ini");
    EXPECT_EQ(store.GetValue("S", "A").Str(), "1");

    // Changes the file in place, while the rename further down puts another file under the name;
    // an image without pending changes has to follow both.
    std::ofstream("p.ini", std::ios::binary | std::ios::app) << "B=2\n";
    EXPECT_EQ(store.GetValue("S", "B").Str(), "2");

    WriteFileBytes("new.ini", "[S]\nA=33\n");
    ASSERT_EQ(::rename("new.ini", "p.ini"), 0);
    EXPECT_EQ(store.GetValue("S", "A").Str(), "33");
    CString value;
    // The new text replaces the old image as a whole. B was only in the earlier file and must not
    // survive from it.
    EXPECT_FALSE(store.FindValue("S", "B", value));
}

TEST_F(ProfileStoreTest, UnflushedChangesWinOverTheDisk)
{
    WriteFileBytes("p.ini", "[S]\nA=1\n");
    CProfileStore store("p.ini");
    ASSERT_TRUE(store.SetValue("S", "B", "2"));
    // Once the image holds changes it is no longer reread: A keeps the value loaded before, and
    // the other program's text doesn't show through.
    WriteFileBytes("p.ini", "[S]\nA=other\n");
    EXPECT_EQ(store.GetValue("S", "A").Str(), "1");
    EXPECT_EQ(store.GetValue("S", "B").Str(), "2");
}

TEST_F(ProfileStoreTest, ImagesStillOpenAreWrittenAtProgramEnd)
{
    const std::string path = m_env.GetWorkFolder().Str() + "/end.ini";
    // The statement runs in a child process. The store is never deleted there, and std::exit
    // doesn't destroy heap objects, so the write has to come from what the program runs at its
    // end. The parent then finds the file by its absolute path.
    EXPECT_EXIT(
        {
            auto* leaked = new CProfileStore(CString(path));
            leaked->SetValue("S", "A", "1");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(*ReadFileBytes(path), "[S]\r\nA=1\r\n");
}

TEST_F(ProfileStoreTest, DiscardAllForgetsUnflushedImages)
{
    CProfileStore store("p.ini");
    ASSERT_TRUE(store.SetValue("S", "A", "1"));
    // Called while a handle is open: the handle stays usable but no longer has anything to write.
    CProfileStore::DiscardAll();
    EXPECT_FALSE(store.HasUnflushedChanges());
    // Finds no section because neither the dropped image nor the disk has one: the write never
    // reached the file.
    CProfileStore fresh("p.ini");
    EXPECT_FALSE(fresh.HasSection("S"));
    EXPECT_TRUE(CProfileStore::FlushAll());
    EXPECT_FALSE(ReadFileBytes("p.ini"));
}
} // namespace
