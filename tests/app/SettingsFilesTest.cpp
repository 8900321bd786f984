// The workspace and parameter files as the operator meets them: the file dialogs with their
// remembered folders, the six File commands, what a written workspace holds, failed saves, and
// the per-user default files.
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/resources/CommandIds.h"
#include "core/Panel.h"
#include "core/PanelManager.h"
#include "control/FxNet.h"
#include "core/RegistrySettings.h"
#include "panels/ErrorDlg.h"
#include "platform/AtomicFile.h"
#include "platform/FileDialog.h"
#include "platform/Menu.h"
#include "platform/ProfileStore.h"
#include "platform/Messages.h"
#include "platform/SystemMetrics.h"
#include "platform/Wnd.h"
#include "tests/core/DataEventRecorder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileDialogResponder.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/AppSession.h"
#include "tests/support/app/ScreenLayout.h"
#include "tests/support/app/TessaroTest.h"
#include "views/ColorPalette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
const char* const kWorkspaceError =
    "Error: Could not save workspace file.\n\nPossible reasons:\n-Drive or file is write protected.\n-No disk space.";
const char* const kParameterError =
    "Error: Could not save parameter file.\n\nPossible reasons:\n-Drive or file is write protected.\n-No disk space.";

// Built anew for each query from the application's own company and product constants, so the tests
// ask for the keys under the same names the application class declares.
CRegistrySettings Registry()
{
    return CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct);
}

// True for a folder or any other entry as well as for a plain file. Any failure of stat gives
// false, not only a missing entry.
bool Exists(const CString& path)
{
    struct stat st;
    return ::stat(path.GetString(), &st) == 0;
}

// A file that cannot be read gives the text "(none)", so a comparison with expected bytes fails in
// the ordinary way and shows that text instead of touching an empty result.
std::string Bytes(const CString& path)
{
    return ReadFileBytes(path.GetString()).value_or("(none)");
}

// What the two kinds of settings file differ in, as the operator sees them.
struct SKind
{
    const char* name;
    const char* extension;
    const char* filter;
    const char* openKey;
    const char* saveKey;
    TessaroApp::ERememberedFolder saveFolder;
    UINT load, save, saveAs;
    // Index of the status bar pane that shows the file's name. It also tells the kinds apart:
    // Name, SetName and Write take 2 as the workspace and any other value as the parameters, so a
    // change of the pane order has to reach those helpers too.
    int pane;
    const char* error;
    const char* content;      // a file of the kind that loads without a message
};

// The initialisers are positional and must follow SKind's order. The three command ids share one
// type, so swapping two of them would still compile and would drive the wrong command.
const SKind kWorkspace{"Workspace", "tqw", "Tessaro Workspace (*.tqw)", "WorkspaceOpenPath", "WorkspaceSavePath",
                       TessaroApp::WorkspaceSaveFolder, Cmd::WorkspaceLoad, Cmd::WorkspaceSave, Cmd::WorkspaceSaveAs, 2, kWorkspaceError,
                       "[Workspace]\r\n"};
const SKind kParameters{"Parameters", "tqs", "Tessaro Parameter (*.tqs)", "ParameterOpenPath", "ParameterSavePath",
                        TessaroApp::ParameterSaveFolder, Cmd::ParametersLoad, Cmd::ParametersSave, Cmd::ParametersSaveAs, 3, kParameterError,
                        "[ScanConfig]\r\nFxNetwork=StandartFxNet\r\n"};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in SKind's
// namespace. Without it a failing parameterised test would print the struct as raw bytes.
void PrintTo(const SKind& kind, std::ostream* out)
{
    *out << kind.name;
}

// Helpers shared by the tests of this program area. Those taking an SKind pick the workspace or
// the parameter call of the application, so that one test body serves both kinds.
class SettingsFilesTest : public TessaroTest
{
protected:
    CString Path(const char* name) { return Environment().GetWorkFolder() + "/" + name; }
    CString Folder(const char* name)
    {
        // Returns the path without a trailing slash, while the folders the program remembers end
        // in one; the tests add it where they compare. The result of mkdir is not looked at, so an
        // existing folder is returned just the same.
        const CString folder = Path(name);
        ::mkdir(folder.GetString(), 0755);
        return folder;
    }
    // The message is sent, not posted: the handler has finished, with any dialog or message box it
    // opened, before this returns. Answers and injected errors must therefore be in place before
    // the call.
    static void Command(UINT id) { MainFrame()->SendMessage(WM_COMMAND, id, 0); }
    // The program's whole start anew, as the next session's, until its system is ready.
    static bool StartAgainUntilReady()
    {
        // The running application has to be shut down before InitInstance builds the next one. If
        // InitInstance fails, the short-circuit skips the wait; otherwise the start counts as done
        // only when the FX network is ready and the progress window has gone.
        ShutDownApplication();
        return App().InitInstance() &&
               RunUntil([] { return App().GetFxNet()->IsReady() && App().GetProgressWindow() == nullptr; }, 20000);
    }
    static CString Pane(int index) { return MainFrame()->GetStatusBarControl().GetPaneText(index); }
    static CString Name(const SKind& kind)
    {
        return kind.pane == 2 ? App().GetWorkspaceName() : App().GetParameterName();
    }
    // Sets the current name only and touches no file. The name may belong to a file that does not
    // exist, which the tests of failed saves use.
    static void SetName(const SKind& kind, const CString& path)
    {
        if (kind.pane == 2)
            App().SetWorkspaceName(path);
        else
            App().SetParameterName(path);
    }
    // Goes straight to the application's write call, past the menu command, and so gives the bare
    // result that the command would turn into a message.
    static BOOL Write(const SKind& kind, const CString& path)
    {
        return kind.pane == 2 ? App().WriteWorkspace(path) : App().WriteParameters(path);
    }
};

class SettingsKindTest : public SettingsFilesTest, public testing::WithParamInterface<SKind>
{
};

// Four dialogs are cancelled: two opened by the commands, then two opened by calling load and
// write directly with an empty path. Neither the name nor the remembered folders may move.
TEST_P(SettingsKindTest, CancelledDialogsChangeNothingAndShowNoError)
{
    const SKind& kind = GetParam();
    const CString before = Name(kind);
    // The slash belongs to the remembered form. The program appends the proposed name directly, so
    // the Save As request reads the folder, the slash and then "unknown".
    const CString saveFolder = Folder("saved") + "/";
    // As a choice of an earlier start would have left it.
    App().SetRememberedFolder(kind.saveFolder, saveFolder);
    CFileDialogResponder dialogs;
    for (UINT command : {kind.load, kind.saveAs}) {
        SCOPED_TRACE(command);
        // Answers are queued ahead of the dialogs and used one per dialog, which is why the two
        // direct calls further down need two Cancel calls before them.
        dialogs.Cancel();
        Command(command);    // the failing message-box responder catches any error shown
    }
    // Asserted rather than expected, because the next check reads request 1, the Save As one;
    // request 0 came from the load command.
    ASSERT_EQ(dialogs.GetCount(), 2);
    // Before any file was loaded or saved, Save As proposes "unknown" in the save folder.
    EXPECT_EQ(dialogs.GetRequests()[1].fileName, saveFolder + "unknown");
    EXPECT_EQ(Name(kind), before);
    // The two keys are checked differently on purpose: nothing ever set the open folder, so its
    // key must stay absent, while the save folder was set above and must keep that value.
    EXPECT_FALSE(Registry().Exists("Directories", kind.openKey));
    EXPECT_EQ(Registry().GetString("Directories", kind.saveKey, ""), saveFolder);
    EXPECT_EQ(Pane(kind.pane), "unknown");

    // Empty paths ask too; Cancel is success.
    dialogs.Cancel();
    dialogs.Cancel();
    EXPECT_TRUE(kind.pane == 2 ? App().LoadWorkspace(CString(), TRUE) : App().LoadParameters(CString()));
    EXPECT_TRUE(Write(kind, CString()));
    EXPECT_EQ(dialogs.GetCount(), 4);
    EXPECT_EQ(Name(kind), before);
}

// Runs load, save as, load, save as. The first two dialogs are answered with a file and must store
// its folder; the last two are cancelled and only show what was stored. The recorded requests are
// compared at the end.
TEST_P(SettingsKindTest, DialogsStartInTheRememberedFoldersAndRememberTheChosenOnes)
{
    const SKind& kind = GetParam();
    // Two different folders, so that a choice stored under the wrong key would show up.
    const CString in = Folder("in"), out = Folder("out");
    const CString extension = kind.extension;
    WriteFileBytes((in + "/a." + extension).GetString(), kind.content);
    CFileDialogResponder dialogs;

    // Nothing remembered: the open form starts filtered in the current directory.
    dialogs.Choose(in + "/a." + extension);
    Command(kind.load);
    EXPECT_EQ(Name(kind), in + "/a." + extension);
    // The pane shows the file name alone, while the current name keeps the whole path.
    EXPECT_EQ(Pane(kind.pane), "a." + extension);
    EXPECT_EQ(Registry().GetString("Directories", kind.openKey, ""), in + "/");
    // The save form proposes the current file's name in the remembered save folder.
    dialogs.Choose(out + "/b." + extension);
    Command(kind.saveAs);
    EXPECT_EQ(Name(kind), out + "/b." + extension);
    EXPECT_EQ(Pane(kind.pane), "b." + extension);
    EXPECT_EQ(Registry().GetString("Directories", kind.saveKey, ""), out + "/");
    // Saving to the other folder must leave the open folder as the load stored it.
    EXPECT_EQ(Registry().GetString("Directories", kind.openKey, ""), in + "/");
    // Remembered folders.
    dialogs.Cancel();
    Command(kind.load);
    dialogs.Cancel();
    Command(kind.saveAs);

    ASSERT_EQ(dialogs.GetCount(), 4);
    const auto& requests = dialogs.GetRequests();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const SFileDialogRequest& r = requests[static_cast<size_t>(i)];
        // The commands alternate, so requests 0 and 2 are open dialogs and 1 and 3 are save
        // dialogs.
        const bool open = i % 2 == 0;
        EXPECT_EQ(r.open, open ? TRUE : FALSE);
        EXPECT_EQ(r.title, open ? "Open" : "Save As");
        ASSERT_EQ(r.filters.size(), 1u);
        EXPECT_EQ(r.filters[0].name, kind.filter);
        EXPECT_EQ(r.filters[0].pattern, "*." + extension);
        EXPECT_EQ(r.defaultExt, extension);
        const DWORD common = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_LONGNAMES;
        EXPECT_EQ(r.flags, open ? common | OFN_FILEMUSTEXIST
                                : common | OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN | OFN_PATHMUSTEXIST);
    }
    EXPECT_EQ(requests[0].fileName, "*." + extension);
    // With no save folder remembered yet, the bare name is proposed and the initial folder is
    // empty, although the current file lies in the "in" folder. Request 3 shows the other case:
    // after the save to "out" it proposes the full path of b there.
    EXPECT_EQ(requests[1].fileName, "a." + extension);
    EXPECT_EQ(requests[1].initialDir, "");
    EXPECT_EQ(requests[2].fileName, in + "/*." + extension);
    // The open form passes its folder without the trailing slash and the save form passes it with
    // one. Both are compared exactly.
    EXPECT_EQ(requests[2].initialDir, in);
    EXPECT_EQ(requests[3].fileName, out + "/b." + extension);
    EXPECT_EQ(requests[3].initialDir, out + "/");
}

TEST_P(SettingsKindTest, FailedSavesKeepTheNameAndTheFileAndShowTheMessage)
{
    const SKind& kind = GetParam();
    // A plain file used as if it were a folder: a path such as plain-file/x.tqw cannot be created
    // for any user, and the program reports that as a folder not found.
    const CString blocker = Path("plain-file");
    WriteFileBytes(blocker.GetString(), "x");
    const CString locked = Path((std::string("locked.") + kind.extension).c_str());
    WriteFileBytes(locked.GetString(), kind.content);
    // Mode 0444 would not by itself stop a rename over the file, since POSIX asks only for write
    // permission on the folder. The save is expected to respect the file's own mode all the same.
    ASSERT_EQ(::chmod(locked.GetString(), 0444), 0);
    // This file is never created. It only serves as a current name that a failed write must not
    // replace.
    const CString kept = Path((std::string("kept.") + kind.extension).c_str());

    const std::pair<CString, const char*> targets[] = {{blocker + "/x." + kind.extension, "Folder not found - "},
                                                       {locked, "Access denied - "}};
    for (const auto& [target, cause] : targets) {
        SCOPED_TRACE(target.GetString());
        // Needed in each round, because the round before ended with its target as the current
        // name.
        SetName(kind, kept);
        // The direct write reports failure by its result alone. No responder accepts a message box
        // at this point, so one shown here would fail the test.
        EXPECT_FALSE(Write(kind, target));
        EXPECT_EQ(Name(kind), kept);

        // The save command on such a current file says so, once.
        SetName(kind, target);
        // Lives for one round, so the count of 1 covers this target's save only.
        CMessageBoxResponder boxes;
        Command(kind.save);
        ASSERT_EQ(boxes.GetCount(), 1);
        EXPECT_EQ(boxes.GetRecords()[0].text, kind.error + CString("\n\n") + cause + target);
        EXPECT_EQ(Name(kind), target);
    }
    EXPECT_EQ(Bytes(locked), kind.content);
    EXPECT_EQ(Bytes(blocker), "x");
}

// One test for both kinds: they write the same file.
// A FIFO named as a workspace or parameter file is no file: refused without a word and without
// being opened (nobody writes it, so an open for reading would wait for good).
TEST_F(SettingsFilesTest, AFifoIsNoSettingsFile)
{
    const CString fifo = Path("settings.tqw");
    ASSERT_EQ(::mkfifo(fifo.GetString(), 0600), 0);
    EXPECT_FALSE(App().LoadWorkspace(fifo, TRUE));
    EXPECT_FALSE(App().LoadParameters(fifo));
}

TEST_F(SettingsFilesTest, SaveBeforeAnyLoadWritesUnknownInTheApplicationDirectory)
{
    // Both kinds start out with this same path as their current name, so the file is removed
    // before and after each save; otherwise the first kind's file could pass for the second's.
    const CString unknown = App().GetAppDirectory() + "/unknown";
    for (const SKind* kind : {&kWorkspace, &kParameters}) {
        SCOPED_TRACE(kind->name);
        ::unlink(unknown.GetString());
        // Checked before the save, since with another current name the command would write to some
        // other file.
        ASSERT_EQ(Name(*kind), unknown);
        Command(kind->save);
        // The result is kept and the file removed before anything is expected, so that no check
        // stands between the save and the clean-up of the application directory.
        const bool written = Exists(unknown);
        ::unlink(unknown.GetString());
        EXPECT_TRUE(written);
        EXPECT_EQ(Name(*kind), unknown);
    }
}

// A save whose write fails at any step of replacing the file, a folder that refuses the new
// file among them: the old file keeps its bytes, nothing is left beside it, the name stays, and
// the save's message says which file and why, as the failing call told it.
TEST_P(SettingsKindTest, AFailedWriteKeepsTheOldFileAndNamesIt)
{
    const SKind& kind = GetParam();
    const CString folder = Folder("saved");
    const CString path = folder + "/current." + kind.extension;
    // Values either kind's save writes otherwise.
    const std::string before = "[Workspace]\r\nFxPanels=x\r\n[ScanConfig]\r\nFxNetwork=x\r\n";
    WriteFileBytes(path.GetString(), before);
    // Taken after the old file is written. Comparing the listing after each failed save reveals a
    // temporary file left in the folder.
    const std::vector<std::string> entries = FolderEntries(folder.GetString());
    // Several errors share one cause in the message: ENOSPC and EDQUOT read as a full disk,
    // EACCES, EROFS and EPERM as denied access, and ENOENT as a missing folder. EIO has no wording
    // of its own and gets the general one. The row with 7 bytes fails a write that has already
    // begun, the case most likely to leave part of a file behind.
    const struct
    {
        CAtomicFile::EStep step;
        uint64_t afterBytes;
        int error;
        const char* cause;
    } faults[] = {
        {CAtomicFile::kCreate, 0, ENOSPC, "Disk full - "},      {CAtomicFile::kCreate, 0, EACCES, "Access denied - "},
        {CAtomicFile::kCreate, 0, EROFS, "Access denied - "},   {CAtomicFile::kCreate, 0, ENOENT, "Folder not found - "},
        {CAtomicFile::kAccess, 0, EACCES, "Access denied - "},  {CAtomicFile::kWrite, 0, ENOSPC, "Disk full - "},
        {CAtomicFile::kWrite, 7, EDQUOT, "Disk full - "},       {CAtomicFile::kSync, 0, ENOSPC, "Disk full - "},
        {CAtomicFile::kRename, 0, EPERM, "Access denied - "},   {CAtomicFile::kSync, 0, EIO, "Can't write to destination file - "},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(testing::Message() << "step " << fault.step << " after " << fault.afterBytes << " errno " << fault.error);
        SetName(kind, path);
        CMessageBoxResponder boxes;
        CAtomicFile::SetFault(CAtomicFile::SFault{fault.step, fault.afterBytes, fault.error});
        Command(kind.save);
        // The injected error is static state of CAtomicFile. It is cleared before the ASSERT
        // below, because a failing ASSERT leaves the test at once and would carry the error into
        // later saves.
        CAtomicFile::SetFault(std::nullopt);
        ASSERT_EQ(boxes.GetCount(), 1);
        EXPECT_EQ(boxes.GetRecords()[0].text, CString(kind.error) + "\n\n" + fault.cause + path);
        EXPECT_EQ(Bytes(path), before);
        EXPECT_EQ(FolderEntries(folder.GetString()), entries);
        EXPECT_EQ(Name(kind), path);
    }
    // Without the fault the same save goes through, silently.
    Command(kind.save);
    // Also shows that the comparisons in the loop mean something: an undisturbed save does change
    // these bytes.
    EXPECT_NE(Bytes(path), before);
}

// A settings file above the size limit is never read, so no save may replace it: the message
// says so, whatever error an earlier call left behind.
TEST_P(SettingsKindTest, ASaveOverAFileAboveTheSizeLimitNamesTheLimit)
{
    const SKind& kind = GetParam();
    const CString path = Path((std::string("large.") + kind.extension).c_str());
    WriteFileBytes(path.GetString(), kind.content);
    // Grows the file to one byte above the limit. POSIX fills the added part with zeros, so the
    // valid content stays at the front, and size is the only reason left to refuse the file.
    ASSERT_EQ(::truncate(path.GetString(), static_cast<off_t>(CProfileStore::kMaxFileBytes + 1)), 0);
    SetName(kind, path);
    CMessageBoxResponder boxes;
    // A message built from a stale errno would say "Disk full - " here. The size check makes no
    // failing system call of its own, so the limit has to be reported separately.
    errno = ENOSPC;
    Command(kind.save);
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_EQ(boxes.GetRecords()[0].text, CString(kind.error) + "\n\nFile larger than 64 MiB - " + path);
    struct stat st;
    ASSERT_EQ(::stat(path.GetString(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), CProfileStore::kMaxFileBytes + 1);
    EXPECT_EQ(ReadFileBytes(path.GetString())->substr(0, std::string(kind.content).size()), kind.content);
}

// Runs the tests of SettingsKindTest once per kind. The names become the end of the test names, so
// they must be unique and hold only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Kinds, SettingsKindTest, testing::Values(kWorkspace, kParameters),
                         [](const testing::TestParamInfo<SKind>& info) { return std::string(info.param.name); });

TEST_F(SettingsFilesTest, ANewWorkspaceNamesItsSectionsAndReloadsThePanelsAndThePalette)
{
    const CString path = Path("new.tqw");
    CPanel* view = App().GetViewPanels()->FindPanel(CPanelManager::kViewPanel);
    ASSERT_NE(view, nullptr);
    view->SetWindowPos(nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    view->ShowWindow(SW_SHOW);
    CRect placed;
    // The place is read back instead of assuming 120, 90, so the later comparison is with where
    // the window really stood when the workspace was written.
    view->GetWindowRect(&placed);
    App().GetColorPalette()->SetColor(200.0);

    ASSERT_TRUE(App().WriteWorkspace(path));
    const std::string text = Bytes(path);
    // A search backwards from position 0 can match only at 0, so this asks whether the text starts
    // with these lines. The same form is used for the other workspace files below.
    EXPECT_EQ(text.rfind("[Workspace]\r\nFxPanels=FxPanels\r\nViewPanels=ViewPanels\r\nViewColors=ViewColors\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("\r\n[ViewPanels]\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n[ViewColors]\r\n"), std::string::npos);
    EXPECT_EQ(App().GetWorkspaceName(), path);
    EXPECT_EQ(Pane(2), "new.tqw");

    // Place, visibility and colour are all changed after the save, so that a load which restored
    // nothing could not pass.
    view->SetWindowPos(nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    view->ShowWindow(SW_HIDE);
    App().GetColorPalette()->SetColor(30.0);
    // Attached after the colour change, so that the log holds only what the load sends: exactly
    // one event, for the replaced palette.
    CDataEventRecorder log(App());
    ASSERT_TRUE(App().LoadWorkspace(path, TRUE));
    EXPECT_EQ(log.ids, std::vector<int>{TessaroApp::kPaletteReplaced});
    CRect back;
    view->GetWindowRect(&back);
    EXPECT_EQ(back.TopLeft(), placed.TopLeft());
    EXPECT_TRUE(view->IsWindowVisible());
    EXPECT_EQ(App().GetColorPalette()->GetColor(), 200.0);
}

TEST_F(SettingsFilesTest, SavingIntoAnExistingFileKeepsItsOtherSections)
{
    const CString path = Path("old.tqw");
    WriteFileBytes(path.GetString(), "[Workspace]\r\nVersion=1\r\nFxPanels=Old\r\n[Notes]\r\nKeep=me\r\n");
    ASSERT_TRUE(App().WriteWorkspace(path));
    const std::string text = Bytes(path);
    // FxPanels changes from Old to FxPanels on its own line and Version stays above it. The two
    // missing keys are added at the end of the section, before [Notes], and the new sections
    // follow after the foreign one.
    EXPECT_EQ(text.rfind("[Workspace]\r\nVersion=1\r\nFxPanels=FxPanels\r\nViewPanels=ViewPanels\r\nViewColors=ViewColors\r\n"
                         "[Notes]\r\nKeep=me\r\n",
                         0),
              0u)
        << text;
}

// The per-user default files: the bare file of the current directory, then its registered copy.
struct SDefaultKind
{
    const char* name;
    const char* section;       // the registry's list of defaults
    const char* file;
    const char* content;
    // Plain function pointers, filled by lambdas without captures. They fetch the application at
    // the time of the call and so hold no pointer to it.
    void (*load)();
    CString (*current)();
};

const SDefaultKind kDefaultKinds[] = {
    {"Workspace", "DefaultWorkspace", "Default_DFM.tqw", "[Workspace]\r\n",
     [] { GetTessaroApp()->LoadDefaultWorkspace(TRUE, "DFM"); }, [] { return GetTessaroApp()->GetWorkspaceName(); }},
    {"Parameters", "DefaultParameters", "Default_DFM.tqs", "[ScanConfig]\r\nFxNetwork=StandartFxNet\r\n",
     [] { GetTessaroApp()->LoadDefaultParameters("DFM"); }, [] { return GetTessaroApp()->GetParameterName(); }},
};

void PrintTo(const SDefaultKind& kind, std::ostream* out)
{
    *out << kind.name;
}

class DefaultFilesTest : public SettingsFilesTest, public testing::WithParamInterface<SDefaultKind>
{
protected:
    // Only names the folder; a test that needs it beforehand creates it.
    CString UserFolder() { return Environment().GetDataHome() + "/Veltrion/Tessaro DFM"; }
};

TEST_P(DefaultFilesTest, AnUnreachableUserFolderSaysSoLoadsTheBareFileAndRegistersNothing)
{
    const SDefaultKind& kind = GetParam();
    const CString blocker = Environment().GetRoot() + "/data-is-a-file";
    WriteFileBytes(blocker.GetString(), "");
    // The data home is now a plain file, so no folder can be made below it. This must be set
    // before the load looks for the user folder.
    ASSERT_EQ(::setenv("XDG_DATA_HOME", blocker.GetString(), 1), 0);
    WriteFileBytes(Path(kind.file).GetString(), kind.content);
    CMessageBoxResponder boxes;
    kind.load();
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_EQ(boxes.GetRecords()[0].text, "SHGetFolderPath() returned not S_OK");
    // The current name is the bare file name without a folder, because the file was loaded from
    // the current directory. After a successful copy it is the full path of the copy, as the next
    // test shows.
    EXPECT_EQ(kind.current(), kind.file);
    EXPECT_FALSE(Registry().Exists(kind.section, "DFM"));
    EXPECT_EQ(Bytes(blocker), "");
}

// The first load meets a read-only copy, reports it and falls back to the bare file. The second,
// with the copy writable again, must overwrite it, register it and make it current.
TEST_P(DefaultFilesTest, ACopyThatCannotBeWrittenStaysUnregistered)
{
    const SDefaultKind& kind = GetParam();
    ASSERT_TRUE(CreateDirectoryPath(UserFolder()));
    const CString copy = UserFolder() + "/" + kind.file;
    WriteFileBytes(copy.GetString(), "old");
    ASSERT_EQ(::chmod(copy.GetString(), 0444), 0);
    WriteFileBytes(Path(kind.file).GetString(), kind.content);
    {
        CMessageBoxResponder boxes;
        kind.load();
        ASSERT_EQ(boxes.GetCount(), 1);
        EXPECT_EQ(boxes.GetRecords()[0].text, "Access denied - " + copy);
    }
    EXPECT_EQ(kind.current(), kind.file);
    // The missing entry is what lets the later load try the copy again; a registered path would
    // point to a file that still holds "old".
    EXPECT_FALSE(Registry().Exists(kind.section, "DFM"));
    EXPECT_EQ(Bytes(copy), "old");

    // The next start tries again.
    ASSERT_EQ(::chmod(copy.GetString(), 0644), 0);
    // The responder went out of scope with the block above, so this load must succeed without any
    // message.
    kind.load();
    EXPECT_EQ(Registry().GetString(kind.section, "DFM", ""), copy);
    EXPECT_EQ(kind.current(), copy);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DefaultFilesTest, testing::ValuesIn(kDefaultKinds),
                         [](const testing::TestParamInfo<SDefaultKind>& info) { return std::string(info.param.name); });

TEST_F(SettingsFilesTest, TheFirstStartCopiesTheDefaultWorkspaceAndTheNextLoadsTheCopy)
{
    const CString copy = Environment().GetDataHome() + "/Veltrion/Tessaro DFM/Default_DFM.tqw";
    WriteFileBytes(Path("Default_DFM.tqw").GetString(), "[Workspace]\r\n");
    Registry().SetInt("Application", "SimulateTarget", 1);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(StartAgainUntilReady());
        EXPECT_EQ(App().GetWorkspaceName(), copy);
        EXPECT_EQ(Pane(2), "Default_DFM.tqw");
        EXPECT_EQ(Registry().GetString("DefaultWorkspace", "DFM", ""), copy);
        // The bare file has no FxPanels line, so the copy is written by the program and not taken
        // over byte for byte. Had the second start copied the changed bare file, Version=2 would
        // stand before FxPanels and this check would fail.
        EXPECT_EQ(Bytes(copy).rfind("[Workspace]\r\nFxPanels=FxPanels\r\n", 0), 0u);
        // The second start reads the copy, not the bare file.
        WriteFileBytes(Path("Default_DFM.tqw").GetString(), "[Workspace]\r\nVersion=2\r\n");
        if (CWnd* error = App().GetErrorWindow())
            error->DestroyWindow();
    }
    RestartApplication();
}

// `make run`'s first start, on each of the common screens: the main window at its seeded place
// and size, not maximised, beside the panels, and every panel, as its item of the Panels menu
// shows it, on the screen with its frame and clear of the main window. A layout the operator
// moved and saved comes back at the next start instead.
class RunLayoutTest : public SettingsFilesTest, public testing::WithParamInterface<CSize>
{
};

INSTANTIATE_TEST_SUITE_P(Screens, RunLayoutTest, testing::Values(CSize(1920, 1080), CSize(1600, 1200)),
                         [](const testing::TestParamInfo<CSize>& info) {
                             return std::to_string(info.param.cx) + "x" + std::to_string(info.param.cy);
                         });

TEST_P(RunLayoutTest, TheRunLayoutLiesOnTheScreenUntilTheOperatorSavesOverIt)
{
    const CSize screen = GetParam();
    // Set before the seeding and the start, so that both work with this screen size.
    SetScreenSizeOverride(screen.cx, screen.cy);
    const CString seed = SeedRunStart();
    ASSERT_FALSE(seed.IsEmpty());
    // Looked up at each call, because the second start builds the application anew and a pointer
    // kept from the first would be stale.
    const auto approach = [] { return App().GetFxPanels()->FindPanel(CPanelManager::kApproachPanel); };
    const auto corner = [](CWnd* wnd) {
        CRect rect;
        wnd->GetWindowRect(&rect);
        // A hidden window gives -1, -1, so comparing a corner with a real place also checks that
        // the window is visible.
        return wnd->IsWindowVisible() ? rect.TopLeft() : CPoint(-1, -1);
    };
    const auto showCommand = [] {
        WINDOWPLACEMENT placement;
        // If the placement cannot be read, SW_HIDE is returned, which can never equal the expected
        // SW_SHOWNORMAL.
        return MainFrame()->GetWindowPlacement(&placement) ? placement.showCmd : static_cast<UINT>(SW_HIDE);
    };

    ASSERT_TRUE(StartAgainUntilReady());
    EXPECT_EQ(App().GetWorkspaceName(), seed);
    EXPECT_EQ(showCommand(), static_cast<UINT>(SW_SHOWNORMAL));
    const std::vector<CWnd*> windows = MainWindowAndPanels();
    // The main window comes first in the list; the rest are the panels.
    std::vector<CWnd*> panels(windows.begin() + 1, windows.end());
    std::vector<CWnd*> shownAtStart;
    for (CWnd* panel : panels)
        if (panel->IsWindowVisible())
            shownAtStart.push_back(panel);
    EXPECT_EQ(shownAtStart.size(), 3u) << "Approach, Feedback and Scan";
    ExpectFramesOnTheScreenApart(windows, screen);
    // The same corner is expected on both screens, so the seeded place does not depend on the
    // screen size.
    EXPECT_EQ(corner(approach()), CPoint(889, 561));

    // Each panel alone, as its item in the Panels menu shows it.
    for (CWnd* panel : panels)
        panel->ShowWindow(SW_HIDE);
    std::vector<CWnd*> shownByMenu;
    CMenu* menu = MainFrame()->GetMenu()->GetSubMenu(CMainFrame::kPanelsPopup);
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        CCmdUI item(menu->GetMenuItemID(i));
        MainFrame()->UpdateCommand(item);
        // The bit test binds tighter than the ||, so a separator or a disabled item is skipped.
        // The enabled state is known only after UpdateCommand has filled in the item.
        if (menu->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR || !item.IsEnabled())
            continue;
        SCOPED_TRACE(menu->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION).GetString());
        Command(item.GetID());
        std::vector<CWnd*> shown;
        std::copy_if(panels.begin(), panels.end(), std::back_inserter(shown), [](CWnd* panel) { return panel->IsWindowVisible(); });
        // Every panel was hidden before the command, so exactly one visible panel means that the
        // item shows its own and nothing else.
        ASSERT_EQ(shown.size(), 1u);
        ExpectFramesOnTheScreenApart({MainFrame(), shown.front()}, screen);
        shownByMenu.push_back(shown.front());
        shown.front()->ShowWindow(SW_HIDE);
    }
    // Both lists are sorted by address to compare them regardless of menu order. A panel without
    // an item, or one shown by two items, makes them differ.
    std::sort(shownByMenu.begin(), shownByMenu.end());
    std::sort(panels.begin(), panels.end());
    EXPECT_EQ(shownByMenu, panels) << "every panel once";
    // Brings back the visibility of the start before the workspace is saved, since the save would
    // otherwise record the panels as hidden.
    for (CWnd* panel : shownAtStart)
        panel->ShowWindow(SW_SHOW);

    // The operator moves the main window and a panel, saves the workspace as File > Workspace >
    // Save does, and ends the program.
    CRect main;
    MainFrame()->GetWindowRect(&main);
    main.OffsetRect(30, 20);
    MainFrame()->MoveWindow(main.left, main.top, main.Width(), main.Height());
    const CPoint moved(1100, 40);
    approach()->SetWindowPos(nullptr, moved.x, moved.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Opens no dialog: the current name is the seeded file, so the save goes over it and the next
    // start finds the moved layout there.
    Command(Cmd::WorkspaceSave);
    MainFrame()->SendMessage(WM_CLOSE);
    ASSERT_EQ(GetMainWnd(), nullptr) << "the program ended";

    ASSERT_TRUE(StartAgainUntilReady());
    EXPECT_EQ(App().GetWorkspaceName(), seed);
    EXPECT_EQ(showCommand(), static_cast<UINT>(SW_SHOWNORMAL));
    CRect restored;
    MainFrame()->GetWindowRect(&restored);
    // Compares the whole rectangle, so the size must come back along with the place moved by 30,
    // 20.
    EXPECT_EQ(restored, main);
    EXPECT_EQ(corner(approach()), moved);
    EXPECT_EQ(Registry().GetString("DefaultWorkspace", "DFM", ""), seed);
    RestartApplication();
}
} // namespace
