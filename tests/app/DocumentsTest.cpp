// Documents in the application: New and Open, titles, Save's folder, the recent files, the
// save question on closing, closes held under a load, and the command line.
#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "app/resources/CommandIds.h"
#include "core/AppServices.h"
#include "core/BaseWnd.h"
#include "core/DataBuffer.h"
#include "core/EventSubscription.h"
#include "core/RegistrySettings.h"
#include "platform/Document.h"
#include "platform/Folders.h"
#include "platform/Menu.h"
#include "platform/RecentFileList.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileDialogResponder.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/SwitchRecorder.h"
#include "tests/support/app/TessaroTest.h"
#include "views/DataSetView.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Reads the file anew on each call. A failed read gives an empty string instead of stopping the
// test, so PlaceFixture would then write an empty file.
std::string FixtureBytes()
{
    const auto bytes = ReadFileBytes(std::string(TESSARO_APP_DATA_DIR) + "/fixture.tqd");
    return bytes ? *bytes : std::string();
}

// The tests drive the running application as a user would: commands and window messages to the
// main frame, answers queued in dialog and message box responders, then checks on documents,
// frames and stored settings. Data files are copies in the work folder, so saving or deleting one
// leaves the fixture as it was.
class DocumentsTest : public TessaroTest
{
protected:
    // Both settings belong to the application, not to the test. Clearing them here covers a test
    // that an ASSERT ended early: its pump handler captures locals by reference and must not run
    // once they are gone.
    void TearDown() override
    {
        GetTessaroTestApp()->SetPumpHandler({});
        App().SetCommandLine({});
        TessaroTest::TearDown();
    }

    CString Work(const std::string& name) { return Environment().GetWorkFolder() + "/" + CString(name); }

    // Returns the full path, which tests compare with the document's own path name.
    CString PlaceFixture(const std::string& name)
    {
        const CString path = Work(name);
        WriteFileBytes(path.Str(), FixtureBytes());
        return path;
    }

    // Null when the file did not open and also when the document is of another class, so callers
    // assert the result before using it.
    TessaroDoc* Open(const CString& path) { return dynamic_cast<TessaroDoc*>(App().OpenDocumentFile(path)); }

    // Takes the first of the document's frames. The document must have at least one, since front()
    // on an empty list is undefined.
    static CMDIChildWnd* FrameOf(CDocument* doc) { return doc->GetFrames().front(); }

    // OnFileNew hands nothing back, so the document is found as the last in the application's
    // list. This relies on new documents being appended.
    TessaroDoc* NewDocument()
    {
        App().OnFileNew();
        return App().GetDocument(App().GetDocumentCount() - 1);
    }
};

TEST_F(DocumentsTest, NewDocumentsAreNumberedAndShrinkToTheForm)
{
    TessaroDoc* first = NewDocument();
    TessaroDoc* second = NewDocument();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetTitle(), "tqData1");
    EXPECT_EQ(second->GetTitle(), "tqData2");
    EXPECT_EQ(FrameOf(second)->GetWindowText(), "tqData2");
    // The main window's title carries the active document's title, here the one made last.
    EXPECT_EQ(MainFrame()->GetWindowText(), "Veltrion Tessaro DFM - tqData2");
    for (TessaroDoc* doc : {first, second}) {
        EXPECT_EQ(GetClientSize(FrameOf(doc)), CSize(TessaroView::kFormWidth, TessaroView::kFormHeight));
        EXPECT_FALSE(doc->IsModified());
        EXPECT_TRUE(doc->GetPathName().IsEmpty());
    }
    // Activation fits only a window that applies a loaded layout.
    const CSize before = GetWindowSize(FrameOf(first));
    FrameOf(first)->MDIActivate();
    EXPECT_EQ(GetWindowSize(FrameOf(first)), before);

    // A second window on a document numbers both.
    FrameOf(second)->MDIActivate();
    ASSERT_TRUE(MainFrame()->ExecuteCommand(Cmd::WindowNew));
    ASSERT_EQ(second->GetFrames().size(), 2u);
    EXPECT_EQ(second->GetFrames()[0]->GetWindowText(), "tqData2:1");
    EXPECT_EQ(second->GetFrames()[1]->GetWindowText(), "tqData2:2");
    // Closing one of them asks nothing and leaves the document.
    second->SetModifiedFlag(TRUE);
    // SendMessage returns only after the close was handled, so the frame list can be checked on
    // the next line.
    second->GetFrames()[1]->SendMessage(WM_CLOSE);
    ASSERT_EQ(second->GetFrames().size(), 1u);
    EXPECT_EQ(FrameOf(second)->GetWindowText(), "tqData2");
    // Clears the flag set above, so that a later close of the document has no save question to
    // ask.
    second->SetModifiedFlag(FALSE);
}

TEST_F(DocumentsTest, SaveProposesTheTitleInTheDocumentsFolder)
{
    ASSERT_EQ(::mkdir(Work("a").GetString(), 0700), 0);
    ASSERT_EQ(::mkdir(Work("b").GetString(), 0700), 0);
    CRegistrySettings settings(CAppServices::kCompany, CAppServices::kProduct);
    // Stored before the documents are made, as they take their save folder from it. The older one
    // still reports a/ after the setting has become b/, which shows that each document keeps its
    // own folder.
    settings.SetString("Directories", "FileSavePath", Work("a/"));
    TessaroDoc* older = NewDocument();
    TessaroDoc* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(TRUE);

    CFileDialogResponder dialog;
    // The answer lies in another folder than the proposal, so the checks below can tell the
    // proposed path from the chosen one.
    dialog.Choose(Work("b/tqData2.tqd"));
    ASSERT_TRUE(MainFrame()->ExecuteCommand(Cmd::FileSave));
    ASSERT_EQ(dialog.GetCount(), 1);
    // The proposal is the save folder, the title and the extension: a/ with tqData2 and .tqd.
    EXPECT_EQ(dialog.GetRequests()[0].fileName, Work("a/tqData2.tqd"));
    EXPECT_FALSE(dialog.GetRequests()[0].open);
    EXPECT_EQ(doc->GetTitle(), "tqData2.tqd");
    EXPECT_EQ(doc->GetPathName(), Work("b/tqData2.tqd"));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetFileSavePath(), Work("b/"));
    EXPECT_EQ(settings.GetString("Directories", "FileSavePath", ""), Work("b/"));
    EXPECT_EQ(older->GetFileSavePath(), Work("a/"));
    EXPECT_EQ(App().GetRecentFileList()->GetPath(0), Work("b/tqData2.tqd"));

    // A second Save writes without asking.
    doc->SetModifiedFlag(TRUE);
    ASSERT_TRUE(MainFrame()->ExecuteCommand(Cmd::FileSave));
    EXPECT_EQ(dialog.GetCount(), 1);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(DocumentsTest, AnOpenFileIsActivatedWhateverThePathSays)
{
    const CString path = PlaceFixture("fixture.tqd");
    TessaroDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    // A second document takes the front, so that activating the first one again can be seen.
    NewDocument();
    ASSERT_EQ(::symlink(path.GetString(), Work("link.tqd").GetString()), 0);
    // A symbolic link and a path with a dot in it. Both are relative, so they reach the fixture
    // only while the work folder is the current directory.
    for (const char* other : {"link.tqd", "./fixture.tqd"}) {
        // Brings the new document's window to the front before each round. Without it the second
        // round would find the fixture's window already active and prove nothing.
        MainFrame()->MDIActivate(FrameOf(App().GetDocument(1)));
        EXPECT_EQ(App().OpenDocumentFile(other), doc) << other;
        EXPECT_EQ(App().GetDocumentCount(), 2) << other;
        EXPECT_EQ(MainFrame()->MDIGetActive(), FrameOf(doc)) << other;
    }
}

TEST_F(DocumentsTest, OpenTakesSeveralFilesAndRemembersTheirFolder)
{
    const CString first = PlaceFixture("one.tqd");
    const CString second = PlaceFixture("two.tqd");
    CFileDialogResponder dialog;
    dialog.ChooseFiles({first, second});
    ASSERT_TRUE(MainFrame()->ExecuteCommand(Cmd::FileOpen));
    ASSERT_EQ(dialog.GetCount(), 1);
    const SFileDialogRequest& request = dialog.GetRequests()[0];
    EXPECT_TRUE(request.open);
    EXPECT_NE(request.flags & OFN_ALLOWMULTISELECT, 0u);
    EXPECT_EQ(request.fileName, "*.tqd");
    EXPECT_EQ(request.defaultExt, "tqd");
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].pattern, "*.tqd");
    EXPECT_EQ(App().GetDocumentCount(), 2);
    EXPECT_EQ(App().GetRememberedFolder(TessaroApp::FileOpenFolder), Environment().GetWorkFolder() + "/");

    // The next dialog starts there.
    dialog.Cancel();
    ASSERT_TRUE(MainFrame()->ExecuteCommand(Cmd::FileOpen));
    // A cancelled dialog is recorded too, so its request is the second one, at index 1.
    EXPECT_EQ(dialog.GetRequests()[1].fileName, Environment().GetWorkFolder() + "/*.tqd");
}

TEST_F(DocumentsTest, TheRecentFilesKeepSixAndDropOneThatDoesNotOpen)
{
    std::vector<CString> paths;
    // Seven files for a list of six: scan0, the oldest, has to fall out.
    for (int i = 0; i < 7; ++i) {
        paths.push_back(PlaceFixture("scan" + std::to_string(i) + ".tqd"));
        TessaroDoc* doc = Open(paths.back());
        ASSERT_NE(doc, nullptr);
        // Closed at once, so that the recent file commands below have to open the file and not
        // just activate a window.
        doc->OnCloseDocument();
    }
    // Entry i is expected to be paths[6 - i]: entry 0 is scan6 and entry 5 is scan1. The lambda
    // sees later edits of paths, which must keep seven elements for the indexes to hold. A failing
    // ASSERT in it leaves only the lambda, not the test.
    const auto expectNewestFirst = [&](int count) {
        CRecentFileList* list = App().GetRecentFileList();
        ASSERT_EQ(list->GetCount(), count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(list->GetPath(i), paths[6 - i]) << i;
    };
    expectNewestFirst(6);
    // The list has to survive the end of the application, so it is checked again after a fresh
    // start.
    RestartApplication();
    expectNewestFirst(6);

    // The menu lists them.
    ASSERT_TRUE(MainFrame()->OpenMenuPopup(CMainFrame::kFilePopup));
    CMenu* menu = MainFrame()->GetMenu();
    EXPECT_EQ(menu->GetMenuString(Cmd::FileRecent), App().GetRecentFileList()->GetMenuText(0));
    // The six entries have consecutive command ids. State 0 means present, enabled and unchecked,
    // so this is the sixth entry.
    EXPECT_EQ(menu->GetMenuState(Cmd::FileRecent + 5), 0u);
    MainFrame()->CloseMenuPopup();

    // A file gone since: its message, and it leaves the list.
    ::unlink(paths[4].GetString());
    CMessageBoxResponder box;
    // Offset 2 is the third entry, paths[4], the file just deleted.
    ASSERT_TRUE(MainFrame()->ExecuteCommand(Cmd::FileRecent + 2));
    ASSERT_EQ(box.GetCount(), 1);
    EXPECT_EQ(box.GetRecords()[0].text, "File not found - " + paths[4]);
    // Brings paths in line with the shortened list. Removing scan4 and putting an empty string in
    // front keeps seven elements, with scan6, scan5, scan3, scan2 and scan1 at indexes 6 down to
    // 2. The empty string is never compared, as only five entries are checked.
    paths.erase(paths.begin() + 4);
    paths.insert(paths.begin(), CString());
    expectNewestFirst(5);
    // A good one moves to the top.
    ASSERT_TRUE(MainFrame()->ExecuteCommand(Cmd::FileRecent + 4));
    // Offset 4 was the last of the five entries, scan1, which now stands at paths[2].
    EXPECT_EQ(App().GetRecentFileList()->GetPath(0), paths[2]);
}

TEST_F(DocumentsTest, AnEmptyRecentListIsOneDisabledItem)
{
    ASSERT_TRUE(MainFrame()->OpenMenuPopup(CMainFrame::kFilePopup));
    CMenu* menu = MainFrame()->GetMenu();
    EXPECT_EQ(menu->GetMenuString(Cmd::FileRecent), "Recent File");
    EXPECT_EQ(menu->GetMenuState(Cmd::FileRecent), MF_GRAYED);
    // Only the first id is in the menu; the id after it has no item at all, not even a disabled
    // one.
    EXPECT_EQ(menu->GetMenuState(Cmd::FileRecent + 1), kMenuItemMissing);
}

TEST_F(DocumentsTest, AModifiedDocumentAsksBeforeItsWindowCloses)
{
    TessaroDoc* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(TRUE);
    // The handle is kept because the frame object may not be used once its window is closed, while
    // IsWindow can still be asked about the handle.
    const HWND frame = FrameOf(doc)->GetSafeHwnd();
    {
        CMessageBoxResponder box(IDCANCEL);
        ::SendMessage(frame, WM_CLOSE, 0, 0);
        ASSERT_EQ(box.GetCount(), 1);
        EXPECT_EQ(box.GetRecords()[0].text, "Save changes to tqData1?");
        // The mask leaves only the button set, so icon and default button bits do not matter.
        EXPECT_EQ(box.GetRecords()[0].type & MB_TYPEMASK, MB_YESNOCANCEL);
        EXPECT_TRUE(IsWindow(frame));
    }
    {
        // Yes: Save As, cancelled, keeps it too.
        CMessageBoxResponder box(IDYES);
        CFileDialogResponder dialog;
        dialog.Cancel();
        ::SendMessage(frame, WM_CLOSE, 0, 0);
        // The save question was answered Yes, but cancelling the file dialog stops the close as
        // well.
        EXPECT_EQ(dialog.GetCount(), 1);
        EXPECT_EQ(dialog.GetRequests()[0].fileName, "tqData1.tqd");
        EXPECT_TRUE(IsWindow(frame));
        // Yes and a file: written, then closed.
        dialog.Choose(Work("saved.tqd"));
        ::SendMessage(frame, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(frame));
        EXPECT_TRUE(ReadFileBytes(Work("saved.tqd").Str()).has_value());
    }
    doc = NewDocument();
    doc->SetModifiedFlag(TRUE);
    const HWND other = FrameOf(doc)->GetSafeHwnd();
    CMessageBoxResponder box(IDNO);
    ::SendMessage(other, WM_CLOSE, 0, 0);
    EXPECT_EQ(box.GetCount(), 1);
    EXPECT_FALSE(IsWindow(other));
    EXPECT_EQ(App().GetDocumentCount(), 0);
    EXPECT_FALSE(ReadFileBytes(Work("tqData2.tqd").Str()).has_value());
}

TEST_F(DocumentsTest, CloseAsksOnceForEveryWindowOfTheDocument)
{
    TessaroDoc* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(MainFrame()->ExecuteCommand(Cmd::WindowNew));
    ASSERT_EQ(doc->GetFrames().size(), 2u);
    doc->SetModifiedFlag(TRUE);
    CMessageBoxResponder box(IDNO);
    // This command closes the document with both its windows, so there is one question. WM_CLOSE
    // to one of two frames closes just that window and asks nothing.
    ASSERT_TRUE(MainFrame()->ExecuteCommand(Cmd::FileClose));
    EXPECT_EQ(box.GetCount(), 1);
    EXPECT_EQ(App().GetDocumentCount(), 0);
    EXPECT_TRUE(MainFrame()->GetChildren().empty());
}

TEST_F(DocumentsTest, CancelAtTheMainWindowsCloseKeepsEverything)
{
    TessaroDoc* first = NewDocument();
    TessaroDoc* second = NewDocument();
    first->SetModifiedFlag(TRUE);
    second->SetModifiedFlag(TRUE);
    {
        CMessageBoxResponder box(IDCANCEL);
        MainFrame()->SendMessage(WM_CLOSE);
        // One question for two modified documents: Cancel at the first ends the close before the
        // second is asked about.
        EXPECT_EQ(box.GetCount(), 1);
    }
    ASSERT_NE(MainFrame(), nullptr);
    EXPECT_TRUE(IsWindow(MainFrame()->GetSafeHwnd()));
    EXPECT_EQ(App().GetDocumentCount(), 2);
    // No to both: the program closes.
    CMessageBoxResponder box(IDNO);
    MainFrame()->SendMessage(WM_CLOSE);
    EXPECT_EQ(box.GetCount(), 2);
    EXPECT_EQ(App().GetDocumentCount(), 0);
    // The close ended the program, so it is started again before the fixture's teardown.
    RestartApplication();
}

TEST_F(DocumentsTest, ACloseDuringALoadRunsAfterIt)
{
    // 1024 rows of 1024 samples: the load pumps messages between its rows.
    const std::string fixture = FixtureBytes();
    std::string text = MegaSampleScanFile();
    WriteFileBytes(Work("large.tqd").Str(), text);
    TessaroDoc* open = NewDocument();
    ASSERT_NE(open, nullptr);
    const HWND openFrame = FrameOf(open)->GetSafeHwnd();

    // Counts the calls of the handler. The closes are posted once, at the tenth call, which puts
    // them in the middle of the load. PostMessage only queues them, so the handler itself closes
    // nothing.
    int pumps = 0;
    const HWND main = MainFrame()->GetSafeHwnd();
    GetTessaroTestApp()->SetPumpHandler([&] {
        if (++pumps == 10) {
            ::PostMessage(openFrame, WM_CLOSE, 0, 0);
            ::PostMessage(main, WM_CLOSE, 0, 0);
        }
    });
    TessaroDoc* loaded = Open(Work("large.tqd"));
    GetTessaroTestApp()->SetPumpHandler({});
    // Proves that the closes really were posted during the load; otherwise the windows below would
    // still exist for want of any close.
    ASSERT_GE(pumps, 10);
    ASSERT_NE(loaded, nullptr);
    // The last sample of the last row, so the load ran to its end with two closes waiting.
    EXPECT_EQ(loaded->GetDataSet()->GetBuffer(0, 0)->GetLine(1023)[1023], 5);
    EXPECT_TRUE(IsWindow(openFrame));
    EXPECT_TRUE(IsWindow(main));
    // The top-level loop then closes the document window and the program.
    EXPECT_TRUE(App().DeliverHeldCloses());
    EXPECT_FALSE(IsWindow(openFrame));
    EXPECT_FALSE(IsWindow(main));
    RestartApplication();
}

TEST_F(DocumentsTest, TwoDroppedFilesOpenTwoDocuments)
{
    const CString first = PlaceFixture("one.tqd");
    const CString second = PlaceFixture("two.tqd");
    ASSERT_TRUE(CWnd::SimulateDropFiles(MainFrame(), {first, second}));
    ASSERT_EQ(App().GetDocumentCount(), 2);
    EXPECT_EQ(App().GetDocument(0)->GetPathName(), first);
    EXPECT_EQ(App().GetDocument(1)->GetPathName(), second);
}

TEST_F(DocumentsTest, ASecondStartHandsItsFileToTheRunningProgram)
{
    PlaceFixture("scan.tqd");
    // The built program, started in the work folder with a relative name, while this one runs.
    CChildProcess child(TESSARO_PROGRAM, {"Tessaro", "scan.tqd"});
    ASSERT_TRUE(child.Started());
    // This program takes the offer in its event loop; the other one ends at the answer.
    ASSERT_TRUE(WaitFor([&] { return child.HasEnded(); }, 20000));
    EXPECT_EQ(child.GetExitCode(), 0);
    // The file opens from the top-level loop, under the name the other start made absolute.
    EXPECT_EQ(App().GetDocumentCount(), 0);
    // The offer is only noted when the other program is answered; opening needs further turns of
    // the loop, hence a zero count first and then a wait.
    ASSERT_TRUE(WaitForDocumentCount(1));
    EXPECT_EQ(App().GetDocument(0)->GetPathName(), Work("scan.tqd"));
}

TEST_F(DocumentsTest, TheCommandLineTakesSwitchesThenTheFile)
{
    struct SCase
    {
        std::vector<CString> arguments;
        int command;
        const char* file;           // relative to the work folder; NULL: none
        int ignored;                // lines on standard error
    };
    // In the fourth case two unknown switches give two lines, the first file is taken and the
    // second is dropped without a line. After "--" an argument that starts with a dash is a file
    // name.
    const SCase cases[] = {
        {{}, TessaroApp::FileNew, nullptr, 0},
        {{"scan1.tqd"}, TessaroApp::FileOpen, "scan1.tqd", 0},
        {{"-Embedding"}, TessaroApp::FileNew, nullptr, 1},
        {{"-Automation", "-x", "scan1.tqd", "scan2.tqd"}, TessaroApp::FileOpen, "scan1.tqd", 2},
        {{"--", "-x.tqd"}, TessaroApp::FileOpen, "-x.tqd", 0},
    };
    for (const SCase& c : cases) {
        CString file;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(TessaroApp::ParseCommandLine(c.arguments, &file), c.command);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        // The parser returns the name as an absolute path, and leaves it empty when no file was
        // given.
        EXPECT_EQ(file, c.file ? Work(c.file) : CString());
        EXPECT_EQ(static_cast<int>(std::count(errors.begin(), errors.end(), '\n')), c.ignored) << errors;
    }
}

TEST_F(DocumentsTest, AStartWithIgnoredSwitchesSaysSoOnceAndStartsNormally)
{
    // As the program's main runs it: the offer to a running program first (none runs), then
    // the start.
    App().SetCommandLine({"-Embedding", "-Automation"});
    ShutDownApplication();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(App().ForwardToRunningInstance());
    // The result is held until the captured output has been taken back; an ASSERT here would leave
    // the test with the capture still running.
    const BOOL started = App().StartUp(SW_HIDE);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    App().DiscardMessages();
    ASSERT_TRUE(started);
    // The exact text shows that each switch is reported once, although both the offer and the
    // start have run with the same arguments.
    EXPECT_EQ(errors, "Tessaro: the switch -Embedding is ignored\nTessaro: the switch -Automation is ignored\n");
    // ParseCommandLine gives FileNew when there is no file, but the start itself ends with
    // FileNothing and opens no document.
    EXPECT_EQ(App().GetShellCommand(), TessaroApp::FileNothing);
    EXPECT_EQ(App().GetDocumentCount(), 0);
    EXPECT_NE(App().GetMainFrame(), nullptr);
}

TEST_F(DocumentsTest, AStartWithAFileOpensItAndAFailingOneEndsTheStart)
{
    const CString path = PlaceFixture("fixture.tqd");
    App().SetCommandLine({"fixture.tqd"});
    CSwitchRecorder recorder;
    // Subscribed before the restart, because the switch happens while the application starts.
    CEventSubscription switches(&App(), CEventListener(&recorder, &CSwitchRecorder::OnAppEvent));
    RestartApplication();
    EXPECT_EQ(App().GetShellCommand(), TessaroApp::FileOpen);
    ASSERT_EQ(App().GetDocumentCount(), 1);
    // On the simulator before the file opened.
    ASSERT_EQ(recorder.documentsAtSwitch.size(), 1u);
    // The recorder holds the number of open documents at the time of the switch: none yet, though
    // one is open after the start.
    EXPECT_EQ(recorder.documentsAtSwitch[0], 0);
    switches.Reset();
    EXPECT_EQ(App().GetDocument(0)->GetPathName(), path);

    App().SetCommandLine({"missing.tqd"});
    // Shut down and started by hand, as the result of StartUp is what is tested here.
    ShutDownApplication();
    {
        CMessageBoxResponder box;
        EXPECT_FALSE(App().StartUp(SW_HIDE));
        ASSERT_EQ(box.GetCount(), 1);
        EXPECT_EQ(box.GetRecords()[0].text, "File not found - " + GetAbsolutePath("missing.tqd"));
    }
    // The failed start left no running application. Without the missing file on the command line
    // the next one succeeds.
    App().SetCommandLine({});
    RestartApplication();
    EXPECT_EQ(App().GetShellCommand(), TessaroApp::FileNothing);
    EXPECT_EQ(App().GetDocumentCount(), 0);
}
} // namespace
