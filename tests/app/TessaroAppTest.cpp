// The application services on the real TessaroApp, started for every test with a hidden main
// frame.
#include "app/EventTraceDlg.h"
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "core/EventSource.h"
#include "core/RegistrySettings.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"
#include "tests/support/FileDialogResponder.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
using Log = std::vector<std::string>;

// Tests the services of a started TessaroApp: names, settings, tracing, notices, the message pump,
// its own files and the loop. The fixture's application runs without a network, so simulation
// reads as on. Start-up settings take effect only with a restart, so a test that changes one
// restarts the application before looking. Responders answer message boxes and file dialogs, and a
// recording frame put in the main frame's place shows when the status bar is updated. File tests
// check both the result and the remembered name, which stays as it was when nothing is loaded or
// written.
void WriteFile(const CString& path, const std::string& bytes)
{
    std::ofstream out(path.GetString(), std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path.GetString();
}

// A missing file reads as an empty string, the same as an empty one. Binary mode keeps the line
// ends exactly as the tests compare them.
std::string ReadFile(const CString& path)
{
    std::ifstream in(path.GetString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const CString& path)
{
    struct stat st;
    return ::stat(path.GetString(), &st) == 0;
}

CRegistrySettings Registry()
{
    return CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct);
}

// A main frame whose hooks log what reaches them, with the wait-cursor depth at the time.
class CRecordingFrame : public CMainFrame
{
public:
    // Neither hook calls CMainFrame, so the real panel and status handling stays out while this
    // frame is in place.
    void OnPanelsChanged() override { log.push_back("panels"); }
    void UpdateStatusBar() override
    {
        log.push_back("status, wait cursor " + std::to_string(GetApp()->GetWaitCursorDepth()));
    }

    Log log;
};

// A child window that logs the WM_USER messages it receives.
class CSink : public CWnd
{
public:
    explicit CSink(Log* log) : m_log(log) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Only WM_USER is taken, with its wParam as the entry's number; the rest must reach CWnd,
        // which handles the window's creation and end.
        if (message == WM_USER) {
            m_log->push_back("message " + std::to_string(wParam));
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    Log* m_log;
};

class TessaroAppTest : public TessaroTest
{
protected:
    void TearDown() override
    {
        // The earlier main window goes back before the recording frame is destroyed, so the
        // application is not left with a pointer to a dead frame. m_frame is null in tests that
        // did not ask for one.
        if (m_frame) {
            App().SetMainWnd(m_previousMain);
            m_frame.reset();
        }
        TessaroTest::TearDown();
    }

    // Puts a recording frame in the main frame's place for the rest of the test.
    CRecordingFrame& UseRecordingFrame()
    {
        m_previousMain = App().GetMainWnd();
        m_frame = std::make_unique<CRecordingFrame>();
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a reference.
        EXPECT_TRUE(m_frame->LoadFrame());
        App().SetMainWnd(m_frame.get());
        return *m_frame;
    }

    CString Path(const char* name) { return Environment().GetWorkFolder() + "/" + name; }

private:
    std::unique_ptr<CRecordingFrame> m_frame;
    CWnd* m_previousMain = nullptr;
};

TEST_F(TessaroAppTest, StartUpSetsDirectoryNamesAndMainFrame)
{
    const CString dir = App().GetAppDirectory();
    EXPECT_EQ(dir, GetApplicationDirectory());
    ASSERT_FALSE(dir.IsEmpty());
    // No slash at the end, since the file names are formed by adding "/" and a name.
    EXPECT_NE(dir[dir.GetLength() - 1], '/');
    EXPECT_EQ(App().GetFirmwarePath(), dir + "/Tessaro DFM.hex");
    EXPECT_EQ(App().GetParameterName(), dir + "/unknown");
    EXPECT_EQ(App().GetWorkspaceName(), dir + "/unknown");

    ASSERT_NE(MainFrame(), nullptr);
    EXPECT_EQ(GetMainWnd(), MainFrame());
    EXPECT_EQ(MainFrame()->GetWindowText(), "Veltrion Tessaro DFM");
    EXPECT_FALSE(MainFrame()->IsWindowVisible());
    ASSERT_NE(App().GetTraceWindow(), nullptr);
    EXPECT_EQ(App().GetTraceWindow()->GetParent(), MainFrame());
    EXPECT_EQ(GetTessaroApp(), &App());
    EXPECT_EQ(App().GetAppName(), "Tessaro");
}

TEST_F(TessaroAppTest, StartUpMakesThePanelManagersButNoNetwork)
{
    EXPECT_EQ(App().GetFxNet(), nullptr);
    EXPECT_NE(App().GetFxPanels(), nullptr);
    EXPECT_NE(App().GetViewPanels(), nullptr);
    EXPECT_NE(App().GetFxPanels(), App().GetViewPanels());
    // With no network the application counts as simulating, which is why notice 1002 carries 1 in
    // these tests.
    EXPECT_TRUE(App().IsSimulating());
}

TEST_F(TessaroAppTest, StartUpReadsTheLow16BitsOfTheApplicationSettings)
{
    struct SCase
    {
        const char* key;
        const char* value;    // NULL: not in the registry
        bool set;
    };
    // Only the low 16 bits count, and a nonzero result is on. 65536 (0x10000) and 131072 (0x20000)
    // have zero there and read as off, 65537 (0x10001) leaves 1; text that is no number reads as
    // off.
    const SCase cases[] = {
        {"Tracing", nullptr, false}, {"Tracing", "1", true}, {"Tracing", "65536", false},
        {"Tracing", "65537", true}, {"Tracing", "abc", false}, {"ShowCalibPanel", "2", true},
        {"ShowCalibPanel", "65536", false}, {"SimulateTarget", "1", true}, {"SimulateTarget", "131072", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "=" << (c.value ? c.value : "(none)"));
        if (c.value) {
            ASSERT_TRUE(Registry().SetString("Application", c.key, c.value));
        }
        RestartApplication();
        const CString key = c.key;
        const BOOL read = key == "Tracing" ? App().IsTracing()
                        : key == "ShowCalibPanel" ? App().GetShowCalibPanel() : App().GetSimulateTarget();
        EXPECT_EQ(read != 0, c.set);
        ASSERT_NE(App().GetTraceWindow(), nullptr);
        App().Trace("Job: x", 1);
        // A trace line is kept only in the Tracing cases that are on; the other keys run with
        // Tracing off, left at 0 by the line below.
        EXPECT_EQ(App().GetTraceWindow()->GetLineCount(), key == "Tracing" && c.set ? 1 : 0);
        // Turned off again so that this case does not reach into the next, which may use another
        // key.
        ASSERT_TRUE(Registry().SetString("Application", c.key, "0"));
    }
}

TEST_F(TessaroAppTest, TraceHandsLinesWithTheirClassToTheTraceWindow)
{
    ASSERT_TRUE(Registry().SetString("Application", "Tracing", "1"));
    RestartApplication();
    CEventTraceDlg* trace = App().GetTraceWindow();
    // The mask is 61, with bit 2 off. Class 1 passes, class 2 gives 61 & 2 = 0 and is dropped, and
    // class 6 (2 + 4) passes because one shared bit is enough: 61 & 6 = 4.
    trace->SetMask(1 | 4 | 8 | 16 | 32);   // "Attributs" off
    App().Trace("Job: a", 1);
    App().Trace("Attr: b", 2);
    App().Trace("Cmd : c", 6);
    ASSERT_EQ(trace->GetLineCount(), 2);
    EXPECT_EQ(trace->GetLines()[0].text, "Job: a");
    EXPECT_EQ(trace->GetLines()[1].text, "Cmd : c");
    EXPECT_EQ(trace->GetLines()[1].traceClass, 6u);

    App().DestroyTraceWindow();
    App().Trace("Job: d", 1);            // dropped without a window
    EXPECT_EQ(App().GetTraceWindow(), nullptr);
}

TEST_F(TessaroAppTest, SetSimulationUpdatesTheStatusBarAndNotifies1002WithIsSimulating)
{
    struct SListener
    {
        void OnEvent(CEventInfo* info) { events.push_back({info->GetId(), info->GetParam(), info->GetSender()}); }
        struct SEvent
        {
            int id;
            intptr_t param;
            CEventSource* sender;
        };
        std::vector<SEvent> events;
    } listener;
    CRecordingFrame& frame = UseRecordingFrame();
    const CEventListener record(&listener, &SListener::OnEvent);
    App().AddListener(record);
    // FALSE is asked for and the notice still says 1: it reports IsSimulating, which stays TRUE
    // without a network, not the argument.
    App().SetSimulation(FALSE);
    App().RemoveListener(record);
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0].id, TessaroApp::kSimulationSwitched);
    EXPECT_EQ(listener.events[0].id, 1002);
    EXPECT_EQ(listener.events[0].param, 1);
    EXPECT_EQ(listener.events[0].sender, static_cast<CEventSource*>(&App()));
    EXPECT_EQ(frame.log, (Log{"status, wait cursor 0"}));
    EXPECT_EQ(TessaroApp::kPaletteReplaced, 1001);
}

TEST_F(TessaroAppTest, OnPanelsChangedReachesTheMainFrameHook)
{
    CRecordingFrame& frame = UseRecordingFrame();
    App().OnPanelsChanged();
    EXPECT_EQ(frame.log, (Log{"panels"}));
}

TEST_F(TessaroAppTest, PumpDispatchesEveryPostedMessageThenIdleWork)
{
    Log log;
    CSink sink(&log);
    ASSERT_TRUE(sink.Create(nullptr, "", WS_CHILD, CRect(0, 0, 1, 1), MainFrame(), 0));
    // The handler asks to be called again while it returns TRUE: counts 0 and 1 do, count 2 does
    // not, so there are three idle calls, after the last message.
    App().SetIdleHandler([&](LONG count) {
        log.push_back("idle " + std::to_string(count));
        return count < 2;
    });
    for (WPARAM i = 1; i <= 3; ++i)
        sink.PostMessage(WM_USER, i);
    EXPECT_TRUE(App().ProcessPendingMessages());
    EXPECT_EQ(log, (Log{"message 1", "message 2", "message 3", "idle 0", "idle 1", "idle 2"}));
}

TEST_F(TessaroAppTest, PumpReturnsFalseWhileAQuitWaitsAndTheLoopEndsWithItsCode)
{
    Log log;
    CSink sink(&log);
    ASSERT_TRUE(sink.Create(nullptr, "", WS_CHILD, CRect(0, 0, 1, 1), MainFrame(), 0));
    sink.PostMessage(WM_USER, 1);
    // The quit does not overtake the message posted before it: message 1 is still dispatched, then
    // the pump reports FALSE. It leaves the quit for Run, which needs the code 5.
    PostQuitMessage(5);
    EXPECT_FALSE(App().ProcessPendingMessages());
    EXPECT_EQ(log, (Log{"message 1"}));
    EXPECT_FALSE(App().ProcessPendingMessages());   // the quit stays pending
    EXPECT_EQ(App().Run(), 5);
    EXPECT_TRUE(App().ProcessPendingMessages());    // taken by the loop
}

// The two kinds of the application's own files load alike.
struct SFileKind
{
    const char* section;
    BOOL (*load)(const CString& path);
    CString (*name)();
};

const SFileKind kParameters{
    "ScanConfig", [](const CString& path) { return GetTessaroApp()->LoadParameters(path); },
    [] { return GetTessaroApp()->GetParameterName(); }};
const SFileKind kWorkspace{
    "Workspace", [](const CString& path) { return GetTessaroApp()->LoadWorkspace(path, TRUE); },
    [] { return GetTessaroApp()->GetWorkspaceName(); }};

// Each TEST_P here runs twice, for parameters and for workspaces, to hold both loaders to the same
// rules.
class FileLoadTest : public TessaroAppTest, public testing::WithParamInterface<SFileKind>
{
protected:
    std::string Section() const { return std::string("[") + GetParam().section + "]\r\n"; }
};

TEST_P(FileLoadTest, UnreadablePathOrEmptyPathLoadsNothingAndSaysNothing)
{
    const CString before = GetParam().name();
    // A folder with a file's name: the path exists but cannot be read as a file.
    ASSERT_EQ(::mkdir(Path("folder.tqs").GetString(), 0755), 0);
    CFileDialogResponder dialogs;
    dialogs.Cancel();
    for (const CString& path : {Path("missing.tqs"), Path("folder.tqs"), CString()}) {
        SCOPED_TRACE(path.GetString());
        // An empty path asks in the open dialog; cancelled, that is TRUE with nothing loaded.
        EXPECT_EQ(GetParam().load(path), path.IsEmpty() ? TRUE : FALSE);
        EXPECT_EQ(GetParam().name(), before);
    }
    EXPECT_EQ(dialogs.GetCount(), 1);
}

TEST_P(FileLoadTest, NewerVersionIsRefusedWithTheApplicationsVersionMessage)
{
    const CString path = Path("new.tqx");
    WriteFile(path, Section() + "Version=2\r\nFxNetwork=StandartFxNet\r\n");
    const CString before = GetParam().name();
    CMessageBoxResponder responder;
    EXPECT_FALSE(GetParam().load(path));
    ASSERT_EQ(responder.GetCount(), 1);
    EXPECT_EQ(responder.GetRecords()[0].text,
              CString("Sorry. The file version 2 for [") + GetParam().section +
                  "]\nis not supported by this Tessaro version!\nPlease surf to www.veltrion.example and lock for an update.");
    EXPECT_EQ(responder.GetRecords()[0].caption, "Tessaro");
    EXPECT_EQ(GetParam().name(), before);
    // The wait cursor must be released on the refusal path too.
    EXPECT_EQ(GetApp()->GetWaitCursorDepth(), 0);

    // The maker's web address is a setting.
    ASSERT_TRUE(Registry().SetString("Application", "WebAddress", "support.example.org"));
    // No restart comes between, so the address is looked up when the message is made.
    EXPECT_FALSE(GetParam().load(path));
    ASSERT_EQ(responder.GetCount(), 2);
    EXPECT_NE(responder.GetRecords()[1].text.Find("surf to support.example.org and lock"), -1);
}

TEST_P(FileLoadTest, FileWithoutOrWithOldVersionBecomesCurrentUnderTheWaitCursor)
{
    CRecordingFrame& frame = UseRecordingFrame();
    int n = 0;
    // A missing version and versions 0 and 1 are accepted, while the test above has 2 refused.
    for (const char* version : {"", "Version=1\r\n", "Version=0\r\n"}) {
        SCOPED_TRACE(version);
        frame.log.clear();
        const CString path = Path(("old" + std::to_string(++n) + ".tqx").c_str());
        WriteFile(path, Section() + version + "FxNetwork=StandartFxNet\r\n");
        EXPECT_TRUE(GetParam().load(path));
        EXPECT_EQ(GetParam().name(), path);
        // One update in all, and made while loading still holds the wait cursor.
        EXPECT_EQ(frame.log, (Log{"status, wait cursor 1"}));
        EXPECT_EQ(GetApp()->GetWaitCursorDepth(), 0);
    }
}

// The section name ends each test's name, so a failure tells which kind of file it was.
INSTANTIATE_TEST_SUITE_P(Files, FileLoadTest, testing::Values(kParameters, kWorkspace),
                         [](const testing::TestParamInfo<SFileKind>& info) { return std::string(info.param.section); });

TEST_F(TessaroAppTest, WriteParametersIntoANewFileWritesTheScanConfigSection)
{
    const CString path = Path("new.tqs");
    EXPECT_TRUE(App().WriteParameters(path));
    EXPECT_EQ(ReadFile(path), "[ScanConfig]\r\nFxNetwork=StandartFxNet\r\n");
    EXPECT_EQ(App().GetParameterName(), path);
}

TEST_F(TessaroAppTest, WriteParametersKeepsWhatElseTheFileHolds)
{
    const CString path = Path("old.tqs");
    // Only the FxNetwork value is replaced; the version line and the other section stay byte for
    // byte. The brackets in the Gain value must not be taken for a section header.
    WriteFile(path, "[ScanConfig]\r\nVersion=1\r\nFxNetwork=Old\r\n[FxBlock0-65797]\r\nGain=D[1]*[]\r\n");
    EXPECT_TRUE(App().WriteParameters(path));
    EXPECT_EQ(ReadFile(path), "[ScanConfig]\r\nVersion=1\r\nFxNetwork=StandartFxNet\r\n[FxBlock0-65797]\r\nGain=D[1]*[]\r\n");
}

TEST_F(TessaroAppTest, WriteParametersThatCannotReachTheFileFailsAndKeepsTheName)
{
    const CString readOnly = Path("locked.tqs");
    WriteFile(readOnly, "[ScanConfig]\r\nFxNetwork=Kept\r\n");
    // The write is stopped by the file mode, which holds for an ordinary user but not for root.
    ASSERT_EQ(::chmod(readOnly.GetString(), 0444), 0);
    const CString before = App().GetParameterName();
    CFileDialogResponder dialogs;
    dialogs.Cancel();
    for (const CString& path : {readOnly, Path("no such folder/p.tqs"), CString()}) {
        SCOPED_TRACE(path.GetString());
        // An empty path asks in the save dialog; cancelled, nothing is written and that is TRUE.
        EXPECT_EQ(App().WriteParameters(path), path.IsEmpty() ? TRUE : FALSE);
        EXPECT_EQ(App().GetParameterName(), before);
    }
    EXPECT_EQ(dialogs.GetCount(), 1);
    EXPECT_EQ(ReadFile(readOnly), "[ScanConfig]\r\nFxNetwork=Kept\r\n");
    EXPECT_FALSE(Exists(Path("no such folder")));
}

class DefaultParametersTest : public TessaroAppTest
{
protected:
    void SetUp() override
    {
        TessaroAppTest::SetUp();
        m_folder = Environment().GetDataHome() + "/Veltrion/Tessaro DFM";
        m_copy = m_folder + "/Default_DFM.tqs";
        // The bare file lies in the work folder, which is also the current directory, where
        // LoadDefaultParameters finds it by name alone.
        m_bare = Path("Default_DFM.tqs");
    }

    // The default "(none)" tells a missing entry from an empty one.
    CString Registered() { return Registry().GetString("DefaultParameters", "DFM", "(none)"); }

    CString m_folder, m_copy, m_bare;
};

TEST_F(DefaultParametersTest, FirstLoadOfTheBareFileKeepsACopyInTheUserFolderAndRegistersIt)
{
    WriteFile(m_bare, "[ScanConfig]\r\nVersion=1\r\nFxNetwork=StandartFxNet\r\n");
    App().LoadDefaultParameters("DFM");
    // The Version line is gone, so the copy is not made byte by byte: the loaded parameters are
    // written into a new file, which gets no version.
    EXPECT_EQ(ReadFile(m_copy), "[ScanConfig]\r\nFxNetwork=StandartFxNet\r\n");
    EXPECT_EQ(Registered(), m_copy);
    EXPECT_EQ(App().GetParameterName(), m_copy);

    // The next start loads the registered copy only: a bare file it would refuse stays unread.
    WriteFile(m_bare, "[ScanConfig]\r\nVersion=2\r\n");
    // The restart also resets the parameter name to "unknown", so finding m_copy there again
    // proves a second load.
    RestartApplication();
    App().LoadDefaultParameters("DFM");
    EXPECT_EQ(App().GetParameterName(), m_copy);
    EXPECT_EQ(Registered(), m_copy);
    EXPECT_EQ(ReadFile(m_copy), "[ScanConfig]\r\nFxNetwork=StandartFxNet\r\n");
}

TEST_F(DefaultParametersTest, WithoutTheBareFileNothingIsWritten)
{
    const CString before = App().GetParameterName();
    App().LoadDefaultParameters("DFM");
    EXPECT_EQ(App().GetParameterName(), before);
    EXPECT_FALSE(Exists(Environment().GetDataHome() + "/Veltrion"));
    EXPECT_FALSE(Registry().Exists("DefaultParameters", "DFM"));
}

TEST_F(DefaultParametersTest, WithAnUncreatableDataFolderTheBareFileIsLoadedButNothingRegistered)
{
    // A plain file serves as the data folder, so no folder can be created beneath it. The variable
    // is changed after the start, which works because the path is looked up at the call.
    const CString blocker = Environment().GetRoot() + "/data-is-a-file";
    WriteFile(blocker, "");
    ASSERT_EQ(::setenv("XDG_DATA_HOME", blocker.GetString(), 1), 0);
    WriteFile(m_bare, "[ScanConfig]\r\nFxNetwork=StandartFxNet\r\n");
    CMessageBoxResponder boxes;
    App().LoadDefaultParameters("DFM");
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_EQ(boxes.GetRecords()[0].text, "SHGetFolderPath() returned not S_OK");
    EXPECT_EQ(App().GetParameterName(), "Default_DFM.tqs");   // found in the current directory
    EXPECT_FALSE(Registry().Exists("DefaultParameters", "DFM"));
    EXPECT_EQ(ReadFile(blocker), "");
}

TEST_F(DefaultParametersTest, WithoutTheNetworkNothingIsTouched)
{
    WriteFile(m_bare, "[ScanConfig]\r\nFxNetwork=StandartFxNet\r\n");
    const CString before = App().GetParameterName();
    // No name is given, and with no network there is nothing to derive one from, so the bare file
    // stays unused although it is there.
    App().LoadDefaultParameters();
    EXPECT_EQ(App().GetParameterName(), before);
    EXPECT_FALSE(Exists(Environment().GetDataHome() + "/Veltrion"));
    EXPECT_FALSE(Exists(Environment().GetConfigHome() + "/Veltrion"));
}

TEST_F(TessaroAppTest, ExecuteRunsStartUpTheLoopAndExit)
{
    ShutDownApplication();
    ASSERT_EQ(GetMainWnd(), nullptr);
    // Posted ahead of the start, the quit has to survive all of InitInstance; the loop then finds
    // it and ends with 3.
    PostQuitMessage(3);
    EXPECT_EQ(App().Execute(), 3);
    EXPECT_EQ(GetMainWnd(), nullptr);
    EXPECT_EQ(App().GetMainFrame(), nullptr);
    EXPECT_EQ(App().GetTraceWindow(), nullptr);
}

TEST_F(TessaroAppTest, ClosingTheMainFrameTakesTheTraceWindowAndEndsTheLoop)
{
    // The close is only posted, so nothing happens until Run dispatches it; the same loop then
    // takes the quit with code 0.
    MainFrame()->PostMessage(WM_CLOSE);
    EXPECT_EQ(App().Run(), 0);
    EXPECT_EQ(GetMainWnd(), nullptr);
    EXPECT_EQ(App().GetTraceWindow(), nullptr);
    App().ExitInstance();
    RestartApplication();                // and the application starts again in the same process
    EXPECT_NE(App().GetTraceWindow(), nullptr);
    EXPECT_EQ(GetMainWnd(), MainFrame());
}
} // namespace
