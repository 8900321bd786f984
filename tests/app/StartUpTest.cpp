// The whole start-up on the simulator and its notices, the main frame's close in order, and
// closes held inside pumps.
#include "app/EventTraceDlg.h"
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/resources/CommandIds.h"
#include "control/FxBlock.h"
#include "control/FxBlockFactory.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "core/EventSource.h"
#include "core/RegistrySettings.h"
#include "panels/ErrorDlg.h"
#include "panels/ProcessDlg.h"
#include "core/Panel.h"
#include "core/PanelManager.h"
#include "platform/InputSimulation.h"
#include "platform/ModalLoop.h"
#include "platform/Static.h"
#include "platform/WinApp.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Log = std::vector<std::string>;

// Runs the application with its real blocks on the simulator and watches windows, status bar and
// teardown while time is pumped forward. Tests first replace the fixture's start, which has no
// network, by one with the SimulateTarget setting; RunUntil then pumps until a condition holds or
// its limit is reached. Notices can also be handed straight to OnSystemEvent, without waiting for
// the simulator. A test that closes the main frame must still call Run to take the quit code, then
// ExitInstance and RestartApplication, so that the base class finds a running application.
class StartUpTest : public TessaroTest
{
protected:
    // The program's start on the simulator, with its main frame.
    void StartOnSimulator()
    {
        ShutDownApplication();
        CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct).SetInt("Application", "SimulateTarget", 1);
        ASSERT_TRUE(App().InitInstance());
        ASSERT_NE(MainFrame(), nullptr);
    }
    static CString Pane(int index) { return MainFrame()->GetStatusBarControl().GetPaneText(index); }
    static bool Ready()
    {
        // Ready: the start's progress window has come and gone.
        return App().GetProgressWindow() == nullptr && App().GetFxNet()->IsReady();
    }
};

TEST_F(StartUpTest, SimulatorStartShowsProgressThenReadyStatusAndTheMissingCalibration)
{
    StartOnSimulator();
    EXPECT_NE(App().GetFxNet(), nullptr);
    EXPECT_EQ(App().GetShellCommand(), TessaroApp::FileNothing);
    // The window's appearance is awaited first: right after the start it need not be there yet,
    // and the later wait for its absence would then pass at once.
    ASSERT_TRUE(RunUntil([] { return App().GetProgressWindow() != nullptr; }, 5000));
    CProcessDlg* progress = App().GetProgressWindow();
    CString text;
    progress->GetDlgItemText(CProcessDlg::IDC_TEXT, text);
    EXPECT_EQ(text, "Starting system. Please wait...");
    EXPECT_FALSE(progress->GetDlgItem(CProcessDlg::IDC_PROGRESS)->IsWindowVisible());
    ASSERT_TRUE(RunUntil([] { return App().GetProgressWindow() == nullptr; }, 20000));

    EXPECT_EQ(Pane(1), "Simulation");
    EXPECT_EQ(Pane(2), "unknown");
    EXPECT_EQ(Pane(4), "unknown");
    EXPECT_EQ(Pane(5), "DFM");
    // No calibration file anywhere: one error window, without parent.
    CErrorDlg* error = App().GetErrorWindow();
    ASSERT_NE(error, nullptr);
    CString message;
    error->GetDlgItemText(CErrorDlg::IDC_MESSAGE, message);
    // Between the two checked parts stands the file's path, which depends on the folders in use,
    // so the message is not compared as a whole. Find returns -1 when the text is absent.
    EXPECT_NE(message.Find("Invalid calibration file: '"), -1) << message.GetString();
    EXPECT_NE(message.Find("uncal.tqh'!\nPlease reload calibration file."), -1) << message.GetString();
}

TEST_F(StartUpTest, TheCloseBoxTakesEverythingDownInOrderAndTheProgramStartsAgain)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        StartOnSimulator();
        ASSERT_TRUE(RunUntil([] { return App().GetProgressWindow() == nullptr && App().GetFxNet(); }, 20000));
        RunFor(2000);
        ASSERT_TRUE(SimulateCloseBox(MainFrame()));
        // All this is gone as soon as the close box has been handled, before Run is called; Run
        // only takes the waiting quit and returns its code 0.
        EXPECT_EQ(App().GetFxNet(), nullptr);
        EXPECT_EQ(App().GetTraceWindow(), nullptr);
        EXPECT_EQ(GetMainWnd(), nullptr);
        EXPECT_EQ(App().Run(), 0);
        App().ExitInstance();
        // The placement was stored.
        CRegistrySettings profile(TessaroApp::kCompany, "Tessaro");
        // Show commands start at 0 (SW_HIDE), so the default of -1 can only mean that no placement
        // was stored.
        EXPECT_NE(profile.GetInt(CMainFrame::kPositionSection, "showCmd", -1), -1);
    }
    RestartApplication();
}

// ProcessPendingMessages is a nested pump, and the main frame must not be destroyed under its
// caller. The close is held there, and only Run, the top-level loop, carries it out.
TEST_F(StartUpTest, CloseChosenInsidePumpsWaitsForTheTopLevelLoop)
{
    StartOnSimulator();
    MainFrame()->PostMessage(WM_CLOSE);
    for (int i = 0; i < 1000; ++i) {
        // A second request, by way of the exit command, comes in while the first is already held;
        // it must not force the close either.
        if (i == 10)
            PostCommandToMainWnd(Cmd::AppExit);
        // FALSE would mean that a quit is waiting, so TRUE in all 1000 rounds shows that the held
        // close has not been carried out.
        ASSERT_TRUE(App().ProcessPendingMessages()) << i;
    }
    ASSERT_NE(MainFrame(), nullptr);
    EXPECT_EQ(App().Run(), 0);
    EXPECT_EQ(GetMainWnd(), nullptr);
    EXPECT_EQ(App().GetFxNet(), nullptr);
    App().ExitInstance();
    RestartApplication();
}

TEST_F(StartUpTest, NoticesBecomeProgressAndErrorWindows)
{
    StartOnSimulator();
    ASSERT_TRUE(RunUntil([] { return App().GetProgressWindow() == nullptr && App().GetErrorWindow(); }, 20000));
    App().GetErrorWindow()->DestroyWindow();
    ASSERT_EQ(App().GetErrorWindow(), nullptr);
    auto* system = App().GetMeassureSystem();
    ASSERT_NE(system, nullptr);
    // Calls the handler directly, with the system block as sender, so the effect can be checked
    // right after the call. The parameter is either a plain number, such as the progress 37, or
    // the address of an object that has to live through the call.
    const auto send = [&](int id, intptr_t param = 0) {
        CEventInfo info(id, param, system);
        App().OnSystemEvent(&info);
    };

    send(CMeassureSystem::NotifyFirmwareProgress, 37);       // without a window: nothing
    send(CMeassureSystem::NotifyFirmwareEnd);
    EXPECT_EQ(App().GetProgressWindow(), nullptr);
    send(CMeassureSystem::NotifyFirmwareBegin);
    ASSERT_NE(App().GetProgressWindow(), nullptr);
    EXPECT_TRUE(App().GetProgressWindow()->GetDlgItem(CProcessDlg::IDC_PROGRESS)->IsWindowVisible());
    send(CMeassureSystem::NotifyFirmwareProgress, 37);
    EXPECT_FLOAT_EQ(App().GetProgressWindow()->GetProgress(), 37.0f);
    send(CMeassureSystem::NotifySystemReady);                 // closes it, loads the default workspace
    EXPECT_EQ(App().GetProgressWindow(), nullptr);

    // Code 0 selects the text about the electronics not answering, expected below.
    int code = 0;
    send(CMeassureSystem::NotifyHardwareError, reinterpret_cast<intptr_t>(&code));
    send(CMeassureSystem::NotifyHardwareError, reinterpret_cast<intptr_t>(&code));
    CErrorDlg* error = App().GetErrorWindow();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetParent(), GetMainWnd());
    CString message;
    error->GetDlgItemText(CErrorDlg::IDC_MESSAGE, message);
    EXPECT_EQ(message, "Hardware error detected!\nDFMPod electronics does not responde.\nPlease check DFMPod cable and restart.");
    const CString calibration = "Load error:\nbad";
    send(CMeassureSystem::NotifyCalibrationError, reinterpret_cast<intptr_t>(&calibration));
    EXPECT_EQ(App().GetErrorWindow(), error);                 // one window, the newest text
    error->GetDlgItemText(CErrorDlg::IDC_MESSAGE, message);
    EXPECT_EQ(message, calibration);
    // Closing the window must also clear the application's pointer to it; otherwise the next
    // notice would go to a dead window instead of making a new one.
    error->DestroyWindow();
    send(CMeassureSystem::NotifyCalibrationError, reinterpret_cast<intptr_t>(&calibration));
    EXPECT_NE(App().GetErrorWindow(), nullptr);               // a new one after the first closed

    // A named document: no progress at the start, and the first ready forgets it.
    App().SetShellCommand(TessaroApp::FileOpen);
    send(CMeassureSystem::NotifySystemLoading);
    EXPECT_EQ(App().GetProgressWindow(), nullptr);
    send(CMeassureSystem::NotifySystemReady);
    EXPECT_EQ(App().GetShellCommand(), TessaroApp::FileNothing);
}

TEST_F(StartUpTest, TransportChangeRefreshesTheStatusAndTellsTheListeners)
{
    StartOnSimulator();
    ASSERT_TRUE(RunUntil([] { return App().GetProgressWindow() == nullptr && App().GetErrorWindow(); }, 20000));
    Log log;
    struct SListener
    {
        Log* log;
        void OnEvent(CEventInfo* info) { log->push_back(std::to_string(info->GetId()) + " " + std::to_string(info->GetParam())); }
    } listener{&log};
    App().AddListener(CEventListener(&listener, &SListener::OnEvent));
    // The event carries 0, yet listeners get 1: the value passed on is the application's own
    // simulation state and not this parameter.
    CEventInfo info(CMeassureSystem::NotifyTransportSelected, 0, App().GetMeassureSystem());
    App().OnSystemEvent(&info);
    App().RemoveListener(CEventListener(&listener, &SListener::OnEvent));
    EXPECT_EQ(log, Log({"1002 1"}));
    EXPECT_EQ(Pane(1), "Simulation");
}

TEST_F(StartUpTest, CloseUnderAModalDialogAndKeysOfTheFrame)
{
    StartOnSimulator();
    ASSERT_TRUE(RunUntil([] { return App().GetProgressWindow() == nullptr && App().GetErrorWindow(); }, 20000));
    App().GetErrorWindow()->DestroyWindow();
    {
        // The About box runs modally: the disabled main window ignores a close.
        CModalScriptScope script([](CWnd*, CModalLoop& loop) {
            MainFrame()->SendMessage(WM_CLOSE);
            MainFrame()->PostMessage(WM_CLOSE);
            // Pumps while the dialog is still open, so the posted close reaches a disabled window.
            // Without it the message would wait until the loop has ended and the main window is
            // enabled again, and would then close it.
            RunFor(50);
            loop.End();
        });
        MainFrame()->SendMessage(WM_COMMAND, Cmd::AppAbout, 0);
    }
    EXPECT_NE(MainFrame(), nullptr);
    // The close was dropped altogether, not held for later as in the pump test.
    EXPECT_FALSE(App().IsClosePending());

    // Ctrl+F1 shows the Approach panel; F1 alone does nothing.
    CPanel* approach = App().GetFxPanels()->FindPanel(CFxBlock::kTipApproach);
    ASSERT_NE(approach, nullptr);
    approach->ShowWindow(SW_HIDE);
    // Keys go to the window with the focus, and the frame must have it for its shortcut to be
    // found. F1 alone is tried first, because after Ctrl+F1 the panel would be visible anyway.
    MainFrame()->SetActiveWindow();
    MainFrame()->SetFocus();
    SimulateKey(VK_F1);
    EXPECT_FALSE(approach->IsWindowVisible());
    SimulateKey(VK_F1, FCONTROL);
    RunFor(20);
    EXPECT_TRUE(approach->IsWindowVisible());
}

// Logs the blocks it makes and what the application has done by then.
class CRecordingFactory : public CFxBlockFactory
{
public:
    explicit CRecordingFactory(Log* log) : m_log(log) {}

    // Checks for the application's listener at the first request after the system block, so the
    // entry "application listens" falls between "create 10105" and "create 10101". The blocks
    // themselves are the real ones from the base class.
    CFxBlock* CreateBlock(DWORD kind) override
    {
        if (kind == CFxBlock::kTipApproach) {
            TessaroApp& app = *GetTessaroTestApp();
            CFxBlock* system = app.GetBlock(CFxBlock::kMeassureSystem);
            m_log->push_back(system && system->CountListenersWithin(&app, sizeof(TessaroApp)) > 0
                                 ? "application listens"
                                 : "application does not listen");
        }
        CString text;
        text.Format("create %X", static_cast<unsigned>(kind));
        m_log->push_back(text.GetString());
        return CFxBlockFactory::CreateBlock(kind);
    }

private:
    Log* m_log;
};

class CRecordingObserver : public TessaroApp::CTeardownObserver
{
public:
    explicit CRecordingObserver(Log* log) : m_log(log) {}
    // The suffix shows up only if the trace window still exists. Expected lines without it
    // therefore also prove that this window is destroyed before the first block is deleted.
    void BeforeBlockDeleted(DWORD kind) override
    {
        CString text;
        text.Format("delete %X%s", static_cast<unsigned>(kind), GetTessaroTestApp()->GetTraceWindow() ? " (trace window left)" : "");
        m_log->push_back(text.GetString());
    }
    void BeforeFactoryDeleted() override { m_log->push_back("delete factory"); }

private:
    Log* m_log;
};

TEST_F(StartUpTest, BlocksAreMadeAndTakenDownInTheirOrder)
{
    Log log;
    CRecordingObserver observer(&log);
    ShutDownApplication();
    CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct).SetInt("Application", "SimulateTarget", 1);
    App().SetFactoryCreator([&log] { return new CRecordingFactory(&log); });
    App().SetTeardownObserver(&observer);
    ASSERT_TRUE(App().InitInstance());
    EXPECT_EQ(log, Log({"create 10105", "application listens", "create 10101", "create 10104", "create 10102",
                        "create 10106"}));
    // The frame panels are there before any block: block panels look them up.
    EXPECT_NE(App().GetViewPanels(), nullptr);
    EXPECT_NE(App().GetFxPanels(), nullptr);
    ASSERT_TRUE(RunUntil([] { return App().GetProgressWindow() == nullptr && App().GetFxNet()->IsReady(); }, 20000));
    log.clear();
    ASSERT_TRUE(SimulateCloseBox(MainFrame()));
    EXPECT_EQ(log, Log({"delete 10101", "delete 10104", "delete 10102", "delete 10106", "delete 10105",
                        "delete factory"}));
    EXPECT_EQ(App().Run(), 0);
    App().ExitInstance();
    // Both hooks refer to locals of this test and must be gone before the restart, which would
    // otherwise log into them and keep them beyond their life.
    App().SetTeardownObserver(nullptr);
    App().SetFactoryCreator({});
    RestartApplication();
}
} // namespace
