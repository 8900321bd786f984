// The data file: the hand-typed fixture read, shown and written back byte for byte, the
// delimiter, load errors, and saves that fail at every step leaving the old file whole.
#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "app/resources/CommandIds.h"
#include "core/BaseWnd.h"
#include "core/RegistrySettings.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Signals.h"
#include "tests/app/FailingNew.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileDialogResponder.h"
#include "tests/support/FullDisk.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/TessaroTest.h"
#include "tests/support/app/UnopenablePaths.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string FixtureBytes()
{
    const auto bytes = ReadFileBytes(std::string(TESSARO_APP_DATA_DIR) + "/fixture.tqd");
    return bytes ? *bytes : std::string();
}

// Everything a load puts into a data set, as one text.
std::string Contents(const CDataSet& set)
{
    std::string text;
    for (int i = 0; i < set.GetEntryCount(); ++i)
        text += set.GetEntryName(i).Str() + "=" + set.GetEntryValue(i).GetString() + "\n";
    for (int channel = 0; channel < set.GetChannelCount(); ++channel) {
        text += set.GetChannelName(channel).Str() + " " + std::to_string(set.GetChannelId(channel)) + "\n";
        for (int frame = 0; frame < set.GetFrameCount(channel); ++frame) {
            const CDataBuffer* buffer = set.GetBuffer(channel, frame);
            if (!buffer) {
                text += "-\n";
                continue;
            }
            text += buffer->GetName().Str() + " ";
            for (WORD line = 0; line < buffer->GetLines(); ++line)
                text.append(reinterpret_cast<const char*>(buffer->GetLine(line)), buffer->GetPoints());
            text += "\n";
        }
    }
    return text;
}

class TessaroDocTest : public TessaroTest
{
protected:
    void TearDown() override
    {
        CAtomicFile::SetFault(std::nullopt);
        TessaroTest::TearDown();
    }

    CString Work(const char* name) { return Environment().GetWorkFolder() + "/" + name; }

    // The fixture's bytes as a file of the work folder.
    CString PlaceFixture(const char* name = "fixture.tqd")
    {
        const CString path = Work(name);
        WriteFileBytes(path.Str(), FixtureBytes());
        return path;
    }

    TessaroDoc* Open(const CString& path) { return dynamic_cast<TessaroDoc*>(App().OpenDocumentFile(path)); }

    static CChildFrame* FrameOf(TessaroDoc* doc) { return dynamic_cast<CChildFrame*>(doc->GetFrames().front()); }

    bool TempFolderEmpty() { return FolderEntries(Environment().GetTempFolder().GetString()).empty(); }
};

TEST_F(TessaroDocTest, TheFixtureOpensWithItsChannelsLayoutAndWindow)
{
    ASSERT_FALSE(FixtureBytes().empty());
    const CString path = PlaceFixture();
    TessaroDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    CDataSet* set = doc->GetDataSet();

    ASSERT_EQ(set->GetChannelCount(), 2);
    EXPECT_EQ(set->GetChannelName(0), "ForwardScan");
    EXPECT_EQ(set->GetChannelName(1), "BackwardScan");
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_EQ(set->GetChannelId(channel), 0);
        EXPECT_EQ(set->GetFrameCount(channel), 2);
    }
    EXPECT_EQ(set->GetBuffer(1, 0), nullptr);
    const signed char expected[3][12] = {
        {-128, -1, 0, 1, 127, 13, 10, 26, 35, 33, 35, 33},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
        {-12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1},
    };
    const std::pair<int, int> slots[3] = {{0, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 3; ++i) {
        CDataBuffer* buffer = set->GetBuffer(slots[i].first, slots[i].second);
        ASSERT_NE(buffer, nullptr) << i;
        EXPECT_EQ(buffer->GetPoints(), 4);
        EXPECT_EQ(buffer->GetLines(), 3);
        EXPECT_EQ(buffer->GetCurLine(), 2);
        EXPECT_EQ(buffer->GetName(), i == 2 ? "BackwardScan" : "ForwardScan");
        EXPECT_EQ(buffer->GetDimName(1), "Y");
        EXPECT_EQ(buffer->GetDimUnit(2), "nm");
        EXPECT_DOUBLE_EQ(buffer->GetDimRange(1), 7.5);
        EXPECT_DOUBLE_EQ(buffer->GetDimMin(2), -127.0);
        for (WORD line = 0; line < 3; ++line) {
            for (WORD point = 0; point < 4; ++point)
                EXPECT_EQ(buffer->GetLine(line)[point], expected[i][line * 4 + point]) << i << " " << line << " " << point;
        }
    }
    EXPECT_STREQ(set->GetGroupInfo("Global", "ScanHead").GetString(), "DFM");
    EXPECT_STREQ(set->GetGroupInfo("Scan", "ScanRange").GetString(), "10um");

    // The layout: a TopView and a LineView as stored, in a window fitted to the stored size.
    TessaroView* view = doc->GetView();
    ASSERT_NE(view, nullptr);
    CDataSetView* shown = view->GetDataSetView();
    ASSERT_EQ(shown->GetViewCount(), 2);
    EXPECT_EQ(shown->GetViewAt(0)->GetViewKind(), 1);
    EXPECT_EQ(shown->GetViewAt(0)->GetFrame(), 0);
    EXPECT_EQ(shown->GetViewAt(1)->GetViewKind(), 0);
    EXPECT_EQ(shown->GetViewAt(1)->GetFrame(), 1);
    EXPECT_EQ(shown->GetViewAt(1)->GetChannel(), 1);
    EXPECT_EQ(GetWindowSize(shown), CSize(400, 300));
    CChildFrame* frame = FrameOf(doc);
    CRect outer(0, 0, 400, 300);
    AdjustWindowRectEx(&outer, frame->GetStyle(), FALSE, frame->GetExStyle());
    EXPECT_EQ(GetWindowSize(frame), CSize(outer.Width() + 6, outer.Height() + 6));
    // Once: activating it again changes nothing.
    MainFrame()->MDIActivate(nullptr);
    frame->MDIActivate();
    EXPECT_EQ(GetWindowSize(frame), CSize(outer.Width() + 6, outer.Height() + 6));

    EXPECT_FALSE(doc->HasTempFile());
    EXPECT_TRUE(TempFolderEmpty());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetTitle(), "fixture.tqd");
    EXPECT_EQ(doc->GetPathName(), path);

    // Save As writes exactly the fixture's bytes, and the document takes the new name.
    CFileDialogResponder dialog;
    dialog.Choose(Work("copy.tqd"));
    ASSERT_TRUE(doc->OnFileSaveAs());
    EXPECT_EQ(ReadFileBytes(Work("copy.tqd").Str()), FixtureBytes());
    EXPECT_EQ(doc->GetTitle(), "copy.tqd");
    EXPECT_EQ(doc->GetFileSavePath(), Environment().GetWorkFolder() + "/");
    EXPECT_EQ(FolderEntries(Environment().GetWorkFolder().GetString()).size(), 2u);
}

TEST_F(TessaroDocTest, TheTextPartEndsAtTheFirstHashBang)
{
    using E = TessaroDoc::ETextPart;
    struct SCase
    {
        std::string bytes;
        E found;
        std::string text;
        uint64_t binary;
        size_t maxText = TessaroDoc::kMaxTextPartBytes;
    };
    // A '#' ending one piece of the reading and the '!' beginning the next: the first piece,
    // then one of the later ones.
    const std::string split(TessaroDoc::kFirstReadBytes - 1, 'a');
    const std::string laterSplit(TessaroDoc::kFirstReadBytes + TessaroDoc::kReadChunkBytes - 1, 'a');
    const SCase cases[] = {
        {"ab#!xy", E::Found, "ab", 4},
        {"a##!x", E::Found, "a#", 4},
        {"#!", E::Found, "", 2},
        {"a#b#!", E::Found, "a#b", 5},
        {"a\r\n#!", E::Found, "a\r\n", 5},
        {split + "#!z", E::Found, split, split.size() + 2},
        {laterSplit + "#!z", E::Found, laterSplit, laterSplit.size() + 2},
        {"a#", E::NoDelimiter, "", 0},
        {"", E::NoDelimiter, "", 0},
        // The text part may be as long as the limit, not longer; a file without a delimiter is
        // read no further than that.
        {"abcd#!", E::Found, "abcd", 6, 4},
        {"abcde#!", E::TooLarge, "", 0, 4},
        {"abcd#", E::NoDelimiter, "", 0, 4},
        {"abcde", E::TooLarge, "", 0, 4},
        {split + "#!", E::Found, split, split.size() + 2, split.size()},
        {split + "a#!", E::TooLarge, "", 0, split.size()},
        {split + "#", E::NoDelimiter, "", 0, split.size()},
    };
    for (const SCase& c : cases) {
        std::istringstream in(c.bytes);
        std::string text;
        uint64_t binary = 0;
        const std::string shown = c.bytes.substr(0, 12);
        ASSERT_EQ(TessaroDoc::FindTextPart(in, &text, &binary, c.maxText), c.found) << shown;
        if (c.found == E::Found) {
            EXPECT_EQ(text, c.text) << shown;
            EXPECT_EQ(binary, c.binary) << shown;
        }
    }
    // A stream that fails while it is read.
    std::istringstream failing("ab");
    failing.setstate(std::ios::badbit);
    std::string text;
    uint64_t binary = 0;
    EXPECT_EQ(TessaroDoc::FindTextPart(failing, &text, &binary), E::ReadFailed);
}

// The load reads the text part from memory: the copy the form view reads its layout from must
// still hold that text byte for byte, whatever lines it has.
TEST_F(TessaroDocTest, TheTemporaryCopyHoldsTheTextPartAsTheFileHasIt)
{
    const std::string fixture = FixtureBytes();
    const size_t delimiter = fixture.find("#!");
    ASSERT_NE(delimiter, std::string::npos);
    // LF-only lines, a line of blanks and one without "=" change nothing of what is copied.
    std::string lf = fixture.substr(0, delimiter);
    for (size_t at = 0; (at = lf.find("\r\n", at)) != std::string::npos;)
        lf.erase(at, 1);
    const std::string texts[] = {fixture.substr(0, delimiter), " \t\nno key here\n" + lf};
    for (const std::string& text : texts) {
        const CString path = Work("copy.tqd");
        WriteFileBytes(path.Str(), text + fixture.substr(delimiter));
        TessaroDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path));
        ASSERT_TRUE(doc.HasTempFile());
        EXPECT_EQ(ReadFileBytes(doc.GetTempFileName().Str()), text);
        EXPECT_EQ(doc.GetDataSet()->GetChannelCount(), 2);
        doc.DeleteTempFile();
        EXPECT_TRUE(TempFolderEmpty());
    }
}

TEST_F(TessaroDocTest, AFileThatDoesNotLoadOpensNothingAndLeavesNoTemporaryFile)
{
    const std::string fixture = FixtureBytes();
    const size_t text = fixture.find("#!");
    std::string newer = fixture;
    newer.replace(newer.find("Version=2"), 9, "Version=3");
    struct SCase
    {
        const char* name;
        std::string bytes;
        const char* message;    // the start of the message
    };
    const SCase cases[] = {
        {"nodelimiter.tqd", fixture.substr(0, text), "Bad File: Delimiter of datas not found!"},
        {"empty.tqd", std::string(), "Bad File: Delimiter of datas not found!"},
        {"nosamples.tqd", fixture.substr(0, text + 2), "Error while loading datas!"},
        {"short.tqd", fixture.substr(0, fixture.size() - 1), "Error while loading datas!"},
        {"newer.tqd", newer, "Sorry. The file version 3 for [DataSet]"},
    };
    for (const SCase& c : cases) {
        WriteFileBytes(Work(c.name).Str(), c.bytes);
        CMessageBoxResponder box;
        EXPECT_EQ(Open(Work(c.name)), nullptr) << c.name;
        ASSERT_EQ(box.GetCount(), 1) << c.name;
        EXPECT_EQ(box.GetRecords()[0].text.Find(c.message), 0) << c.name << ": " << box.GetRecords()[0].text.Str();
        EXPECT_EQ(App().GetDocumentCount(), 0) << c.name;
        EXPECT_TRUE(MainFrame()->GetChildren().empty()) << c.name;
        EXPECT_TRUE(TempFolderEmpty()) << c.name;
    }
}

// What is no data file is refused before it is opened (a FIFO would hold the program for
// good), and the message names the file and why.
TEST_F(TessaroDocTest, APathThatNamesNoReadableFileIsRefusedWithItsOwnMessage)
{
    for (const SUnopenablePath& c : MakeUnopenablePaths(Environment().GetWorkFolder())) {
        CMessageBoxResponder box;
        EXPECT_EQ(Open(c.path), nullptr) << c.path.Str();
        ASSERT_EQ(box.GetCount(), 1) << c.path.Str();
        EXPECT_EQ(box.GetRecords()[0].text, c.message);
        EXPECT_EQ(App().GetDocumentCount(), 0) << c.path.Str();
        EXPECT_TRUE(TempFolderEmpty()) << c.path.Str();
    }
}

// The temporary copy of the text part cannot be made: the message names the folder and the
// cause, not the file, and the file still opens once there is room.
TEST_F(TessaroDocTest, ATemporaryCopyThatCannotBeMadeBlamesItsFolder)
{
    const CString path = PlaceFixture();
    const CString temp = Environment().GetTempFolder();
    {
        const CString missing = temp + "/gone";
        ::setenv("TMPDIR", missing.GetString(), 1);
        CMessageBoxResponder box;
        EXPECT_EQ(Open(path), nullptr);
        ::setenv("TMPDIR", temp.GetString(), 1);
        ASSERT_EQ(box.GetCount(), 1);
        EXPECT_EQ(box.GetRecords()[0].text, "No temporary folder " + missing + " - " + path);
    }
    // A full disk, as a file size limit shows it (the signal would end the program).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        CMessageBoxResponder box;
        const bool refused = Open(path) == nullptr;
        const bool told = box.GetCount() == 1
                          && box.GetRecords()[0].text == "No room for the temporary copy in " + temp + " - " + path;
        ::_exit(refused && told && TempFolderEmpty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(Open(path), nullptr);
}

// A file without "#!" in its first 256 MiB: refused once that much is read, and the document
// already open stays as it was.
TEST_F(TessaroDocTest, ATextPartPastTheLimitFailsItsLoadAlone)
{
    TessaroDoc* other = Open(PlaceFixture());
    ASSERT_NE(other, nullptr);
    const std::string before = Contents(*other->GetDataSet());
    const CString path = Work("large.tqd");
    {
        const int fd = ::open(path.GetString(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(TessaroDoc::kMaxTextPartBytes + 3)), 0);
        ::close(fd);
    }
    CMessageBoxResponder box;
    EXPECT_EQ(Open(path), nullptr);
    ASSERT_EQ(box.GetCount(), 1);
    EXPECT_EQ(box.GetRecords()[0].text, "Text part larger than 256 MiB - " + path);
    ASSERT_EQ(App().GetDocumentCount(), 1);
    EXPECT_EQ(App().GetDocument(0), other);
    EXPECT_EQ(Contents(*other->GetDataSet()), before);
    EXPECT_EQ(MainFrame()->GetChildren().size(), 1u);
}

// Memory that runs out at any one allocation of a load: that load fails with a message (or,
// where the reader can do without, loads the same data as ever), leaves no temporary file, and
// the program with its other document goes on.
TEST_F(TessaroDocTest, AnAllocationFailingAnywhereInALoadFailsThatLoadAlone)
{
    TessaroDoc* other = Open(PlaceFixture());
    ASSERT_NE(other, nullptr);
    const std::string otherContents = Contents(*other->GetDataSet());
    const CString path = PlaceFixture("second.tqd");
    std::string loaded;
    {
        TessaroDoc doc;
        ASSERT_TRUE(doc.LoadSaveDataFile(path, FALSE));
        loaded = Contents(*doc.GetDataSet());
    }
    // The n-th allocation fails, for n = 0, 1, ... until the load needs no more than n.
    constexpr size_t kMostAllocations = 100000;
    std::vector<CString> messages;
    size_t n = 0;
    for (; n < kMostAllocations; ++n) {
        SCOPED_TRACE(n);
        TessaroDoc doc;
        CMessageBoxResponder box;
        BOOL result = FALSE;
        bool failed = false;
        {
            const CFailingNew failing(n);
            result = doc.LoadSaveDataFile(path, FALSE);
            failed = failing.HasFailed();
        }
        if (result) {
            EXPECT_EQ(box.GetCount(), 0);
            EXPECT_EQ(Contents(*doc.GetDataSet()), loaded);
            if (!failed)
                break;
            continue;
        }
        ASSERT_TRUE(failed);
        ASSERT_EQ(box.GetCount(), 1);
        messages.push_back(box.GetRecords()[0].text);
        EXPECT_FALSE(doc.HasTempFile());
        EXPECT_TRUE(TempFolderEmpty());
    }
    EXPECT_GT(n, 10u);
    EXPECT_LT(n, kMostAllocations);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Not enough memory to load - " + path), messages.end());
    ASSERT_EQ(App().GetDocumentCount(), 1);
    EXPECT_EQ(Contents(*other->GetDataSet()), otherContents);
    TessaroDoc* again = Open(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Contents(*again->GetDataSet()), loaded);
}

// A save that fails at one step: the old file, the folder, the document's name and its
// modified flag all stay, and one message says why.
struct SWriteFault
{
    CAtomicFile::EStep step;
    uint64_t afterBytes;       // of the delimiter and the samples, after the text part
    const char* message;       // the start of the message; the path follows where it ends in "- "
    bool inText = false;       // afterBytes counts from the file's start instead
    bool caused = true;        // the system's cause follows on a line of its own
    int error = ENOSPC;        // the system's error of the step
};

class TessaroDocWriteFaultTest : public TessaroDocTest, public ::testing::WithParamInterface<SWriteFault>
{
};

TEST_P(TessaroDocWriteFaultTest, LeavesTheOldFileAndTheDocumentModified)
{
    const CString path = PlaceFixture();
    TessaroDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(TRUE);
    // The folder Save As remembers is remembered already, so the settings have nothing to write
    // and the fault meets the data file alone.
    const CString folder = Environment().GetWorkFolder();
    ASSERT_TRUE(CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct)
                    .SetString("Directories", TessaroDoc::kFileSavePathKey, folder == "/" ? folder : folder + "/"));
    const SWriteFault fault = GetParam();
    // The file begins with the text part as the fixture has it (before the delimiter's CR LF).
    const uint64_t text = FixtureBytes().find("#!") - 2;
    CAtomicFile::SetFault(CAtomicFile::SFault{fault.step, fault.afterBytes + (fault.inText ? 0 : text), fault.error});
    CString expected = fault.message;
    if (expected.Right(2) == "- ")
        expected += path;
    if (fault.caused)
        expected += "\nDisk full - " + path;
    {
        CMessageBoxResponder box;
        EXPECT_FALSE(doc->DoFileSave());
        ASSERT_EQ(box.GetCount(), 1);
        EXPECT_EQ(box.GetRecords()[0].text, expected);
    }
    EXPECT_EQ(ReadFileBytes(path.Str()), FixtureBytes());
    EXPECT_EQ(FolderEntries(Environment().GetWorkFolder().GetString()), std::vector<std::string>{"fixture.tqd"});
    EXPECT_TRUE(doc->IsModified());

    // Save As to a new name fails the same way and keeps the document's name.
    CFileDialogResponder dialog;
    dialog.Choose(Work("other.tqd"));
    {
        CMessageBoxResponder box;
        EXPECT_FALSE(doc->OnFileSaveAs());
        EXPECT_EQ(box.GetCount(), 1);
    }
    EXPECT_FALSE(ReadFileBytes(Work("other.tqd").Str()).has_value());
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(doc->GetTitle(), "fixture.tqd");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(TempFolderEmpty());
}

INSTANTIATE_TEST_SUITE_P(Steps, TessaroDocWriteFaultTest,
                         ::testing::Values(SWriteFault{CAtomicFile::kCreate, 0, "Error while writing!"},
                                           SWriteFault{CAtomicFile::kCheckpoint, 0, "Error while writing!", false, false},
                                           SWriteFault{CAtomicFile::kWrite, 0, "Error while writing!", true},
                                           SWriteFault{CAtomicFile::kWrite, 100, "Error while writing!", true},
                                           SWriteFault{CAtomicFile::kWrite, 0, "Can't write to destination file - "},
                                           SWriteFault{CAtomicFile::kWrite, 4 + 13, "Error while saving datas!"},
                                           SWriteFault{CAtomicFile::kSync, 0, "Can't write to destination file - "},
                                           SWriteFault{CAtomicFile::kRename, 0, "Can't write to destination file - "},
                                           // An error without words of its own reads as the line
                                           // before it: said once.
                                           SWriteFault{CAtomicFile::kSync, 0, "Can't write to destination file - ", false,
                                                       false, EIO},
                                           SWriteFault{CAtomicFile::kRename, 0, "Can't write to destination file - ", false,
                                                       false, EXDEV},
                                           SWriteFault{CAtomicFile::kCreate, 0, "Error while writing!\nCan't write to "
                                                       "destination file - ", false, false, EIO}));

TEST_F(TessaroDocTest, ASaveBeyondTheFileSizeLimitLeavesTheOldFile)
{
    const CString path = PlaceFixture();
    TessaroDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(TRUE);
    const std::string fixture = FixtureBytes();
    const rlim_t limit = fixture.find("#!") + 8;
    // As the program does at its start: a file growing past the limit fails its write instead of
    // ending the program.
    ASSERT_TRUE(InstallSignalHandling());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        CMessageBoxResponder box;
        const BOOL saved = doc->OnSaveDocument(path);
        const bool told = box.GetCount() == 1 && box.GetRecords()[0].text == "Can't write to destination file - " + path + "\nDisk full - " + path;
        ::_exit(!saved && told && doc->IsModified() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFileBytes(path.Str()), fixture);
    EXPECT_EQ(FolderEntries(Environment().GetWorkFolder().GetString()), std::vector<std::string>{"fixture.tqd"});
}

TEST_F(TessaroDocTest, SavingKeepsModesAndLinksAndRefusesReadOnlyFiles)
{
    const CString path = PlaceFixture();
    TessaroDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    struct stat st;

    ::chmod(path.GetString(), 0640);
    doc->SetModifiedFlag(TRUE);
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_FALSE(doc->IsModified());
    ASSERT_EQ(::stat(path.GetString(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFileBytes(path.Str()), FixtureBytes());

    // Through a link: the link stays and its file is replaced.
    const CString link = Work("link.tqd");
    ASSERT_EQ(::symlink(path.GetString(), link.GetString()), 0);
    ASSERT_TRUE(doc->DoSave(link, FALSE));
    ASSERT_EQ(::lstat(link.GetString(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFileBytes(path.Str()), FixtureBytes());

    ::chmod(path.GetString(), 0444);
    WriteFileBytes(Work("marker").Str(), "");
    doc->SetModifiedFlag(TRUE);
    {
        CMessageBoxResponder box;
        EXPECT_FALSE(doc->DoFileSave());
        ASSERT_EQ(box.GetCount(), 1);
        EXPECT_EQ(box.GetRecords()[0].text, "Error while writing!\nAccess denied - " + path);
    }
    ASSERT_EQ(::stat(path.GetString(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(ReadFileBytes(path.Str()), FixtureBytes());
    EXPECT_TRUE(doc->IsModified());
    doc->SetModifiedFlag(FALSE);
}
// Save As on a disk that is full: the save's own text, then the cause on a line of its own; the
// older file and the document's name stay.
TEST_F(TessaroDocTest, SaveAsOnAFullDiskSaysTheDiskIsFull)
{
    TessaroDoc* doc = Open(PlaceFixture());
    ASSERT_NE(doc, nullptr);
    const CString path = Work("disk/scan2.tqd");
    const std::string older = "an older scan";
    BOOL saved = TRUE;
    std::vector<CString> told;
    SFullDiskSteps steps;
    steps.prepare = [&] { WriteFileBytes(path.Str(), older); };
    steps.act = [&] {
        CFileDialogResponder dialog;
        dialog.Choose(path);
        CMessageBoxResponder boxes(IDYES);
        saved = doc->OnFileSaveAs();
        for (const CMessageBoxResponder::SRecord& box : boxes.GetRecords())
            if (box.text.Find("Do you want to replace it?") < 0)
                told.push_back(box.text);
    };
    steps.verify = [&] {
        EXPECT_FALSE(saved);
        ASSERT_EQ(told.size(), 1u);
        // Where the disk refuses depends on the medium: the new file, or its bytes.
        const CString cause = "\nDisk full - " + path;
        EXPECT_TRUE(told[0] == "Can't write to destination file - " + path + cause || told[0] == "Error while writing!" + cause)
            << told[0].GetString();
        EXPECT_EQ(ReadFileBytes(path.Str()), older);
        EXPECT_EQ(FolderEntries(Work("disk").Str()), std::vector<std::string>{"scan2.tqd"});
        EXPECT_EQ(doc->GetPathName(), Work("fixture.tqd"));
    };
    ASSERT_EQ(::mkdir(Work("disk").GetString(), 0755), 0);
    std::string medium;
    EXPECT_TRUE(RunOnFullDisk(Work("disk").Str(), steps, &medium)) << "on a " << medium;
    doc->SetModifiedFlag(FALSE);
}

// Opening and saving name the same cause in the same words: a folder, a FIFO.
TEST_F(TessaroDocTest, OpeningAndSavingTellACauseInTheSameWords)
{
    TessaroDoc* doc = Open(PlaceFixture());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(::mkdir(Work("folder.tqd").GetString(), 0755), 0);
    ASSERT_EQ(::mkfifo(Work("fifo.tqd").GetString(), 0644), 0);
    const std::pair<CString, const char*> cases[] = {{Work("folder.tqd"), "A folder, not a file - "},
                                                     {Work("fifo.tqd"), "Not an ordinary file - "}};
    for (const auto& [path, cause] : cases) {
        SCOPED_TRACE(path.GetString());
        CMessageBoxResponder boxes;
        TessaroDoc reader;
        EXPECT_FALSE(reader.LoadSaveDataFile(path, FALSE));
        EXPECT_FALSE(doc->LoadSaveDataFile(path, TRUE));
        ASSERT_EQ(boxes.GetCount(), 2);
        EXPECT_EQ(boxes.GetRecords()[0].text, cause + path);
        EXPECT_EQ(boxes.GetRecords()[1].text, "Error while writing!\n" + CString(cause) + path);
    }
}

TEST_F(TessaroDocTest, ADocumentWithoutAViewWritesNoLayout)
{
    TessaroDoc* shown = Open(PlaceFixture());
    ASSERT_NE(shown, nullptr);
    TessaroDoc bare;
    bare.CopyDataSet(shown->GetDataSet(), TRUE, TRUE);
    const CString path = Work("bare.tqd");
    ASSERT_TRUE(bare.OnSaveDocument(path));
    const auto bytes = ReadFileBytes(path.Str());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->find("[SetView]"), std::string::npos);
    // The rest is the fixture's: its data sections, the delimiter and the samples.
    const std::string fixture = FixtureBytes();
    const size_t layout = fixture.find("[SetView]");
    EXPECT_EQ(*bytes, fixture.substr(0, layout) + "\r\n" + fixture.substr(fixture.find("#!")));
    bare.DeleteTempFile();

    // Opened, it gets the data-set view's default layout: a LineView and a TopView (the
    // fixture stores them the other way round).
    TessaroDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetDataSet()->GetChannelCount(), 2);
    EXPECT_FALSE(doc->HasTempFile());
    CDataSetView* shownView = doc->GetView()->GetDataSetView();
    ASSERT_EQ(shownView->GetViewCount(), 2);
    EXPECT_EQ(shownView->GetViewAt(0)->GetViewKind(), 0);
    EXPECT_EQ(shownView->GetViewAt(1)->GetViewKind(), 1);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(TessaroDocTest, StoredWindowSizesAreLimited)
{
    const std::string fixture = FixtureBytes();
    struct SCase
    {
        const char* width;
        const char* height;
    };
    for (const SCase& c : {SCase{"3", "3"}, SCase{"70000", "70000"}}) {
        std::string bytes = fixture;
        bytes.replace(bytes.find("ViewWidth=407"), 13, std::string("ViewWidth=") + c.width);
        bytes.replace(bytes.find("ViewHeight=296"), 14, std::string("ViewHeight=") + c.height);
        const CString path = Work("sized.tqd");
        WriteFileBytes(path.Str(), bytes);
        TessaroDoc* doc = Open(path);
        ASSERT_NE(doc, nullptr) << c.width;
        const CSize outer = GetWindowSize(doc->GetView()->GetDataSetView());
        EXPECT_LE(outer.cx, CDataSetView::kMaxOuterSide) << c.width;
        EXPECT_LE(outer.cy, CDataSetView::kMaxOuterSide) << c.width;
        const CSize frame = GetWindowSize(FrameOf(doc));
        EXPECT_LE(frame.cx, CDataSetView::kMaxOuterSide + 100) << c.width;
        EXPECT_LE(frame.cy, CDataSetView::kMaxOuterSide + 100) << c.width;
        EXPECT_FALSE(doc->IsModified()) << c.width;
        doc->OnCloseDocument();
    }

    // Without the size keys the window keeps the form's size before the layout is read.
    std::string bytes = fixture;
    bytes.erase(bytes.find("ViewWidth=407\r\n"), 15);
    bytes.erase(bytes.find("ViewHeight=296\r\n"), 16);
    WriteFileBytes(Work("unsized.tqd").Str(), bytes);
    TessaroDoc* doc = Open(Work("unsized.tqd"));
    ASSERT_NE(doc, nullptr);
    CRect outer(0, 0, TessaroView::kFormWidth, TessaroView::kFormHeight);
    AdjustWindowRectEx(&outer, FrameOf(doc)->GetStyle(), FALSE, FrameOf(doc)->GetExStyle());
    EXPECT_EQ(GetWindowSize(FrameOf(doc)), CSize(outer.Width() + 6, outer.Height() + 6));
    EXPECT_EQ(doc->GetView()->GetDataSetView()->GetViewCount(), 2);
}

TEST_F(TessaroDocTest, APressOnATitleBarActivatesItsDataSetViewFirst)
{
    TessaroDoc* first = Open(PlaceFixture("one.tqd"));
    TessaroDoc* second = Open(PlaceFixture("two.tqd"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CDataSetView::GetActive(), second->GetView()->GetDataSetView());
    CChildFrame* frame = FrameOf(first);
    CRect rect;
    frame->GetWindowRect(&rect);
    MainFrame()->GetMDIClient()->ScreenToClient(&rect);
    const CPoint caption(rect.left + 30, rect.top + 8);
    ASSERT_TRUE(CMDIChildWnd::SimulateNcDrag(frame, caption, caption));
    EXPECT_EQ(CDataSetView::GetActive(), first->GetView()->GetDataSetView());
    EXPECT_EQ(MainFrame()->MDIGetActive(), frame);
}

TEST_F(TessaroDocTest, TheExportCommandsRunOnTheActiveWindow)
{
    TessaroDoc* doc = Open(PlaceFixture());
    ASSERT_NE(doc, nullptr);
    CFileDialogResponder dialog;
    dialog.Cancel();
    dialog.Cancel();
    EXPECT_TRUE(MainFrame()->ExecuteCommand(Cmd::ExportView));
    EXPECT_TRUE(MainFrame()->ExecuteCommand(Cmd::ExportDocument));
    EXPECT_EQ(dialog.GetCount(), 2);
    EXPECT_EQ(FolderEntries(Environment().GetWorkFolder().GetString()).size(), 1u);
    EXPECT_FALSE(doc->IsModified());
}
} // namespace
