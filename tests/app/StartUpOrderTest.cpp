// The whole start-up and the close box's end, step by step, on fake blocks and on the real ones,
// and a start that fails.
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/resources/CommandIds.h"
#include "control/FxBlockFactory.h"
#include "core/EventSource.h"
#include "core/PanelManager.h"
#include "core/RegistrySettings.h"
#include "platform/CmdTarget.h"
#include "platform/InputSimulation.h"
#include "tests/support/app/FakeFxBlock.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Log = std::vector<std::string>;

// Drives TessaroApp through complete starts and shutdowns and compares what happened with exact
// ordered lists. The step observer, teardown observer, block factory, event listener and fake
// blocks append to one shared log, so its order is the real order across all of them. A test
// installs these hooks with Record and starts the application anew; CloseAndExit then returns what
// the end alone logged. The hooks point into the fixture, so TearDown must take them out of the
// application, which lives longer.
std::string Hex(DWORD kind)
{
    CString text;
    text.Format("%X", static_cast<unsigned>(kind));
    return text.GetString();
}

// Makes fake blocks (or the real ones) and logs, for each, what the application had made by then.
class CRecordingFactory : public CFxBlockFactory
{
public:
    // A request for the kind in missing is logged and then answered with null. Record's default of
    // 0 matches none of the five kinds requested here, so all of them are made.
    CRecordingFactory(Log* log, bool fakes, DWORD missing) : m_log(log), m_fakes(fakes), m_missing(missing) {}

    CFxBlock* CreateBlock(DWORD kind) override
    {
        TessaroApp& app = *GetTessaroTestApp();
        std::string line = "create " + Hex(kind) + ":";
        // Each line names just the panels that exist at the moment of the request; before the
        // panel manager is there, none is listed.
        for (DWORD panel = CPanelManager::kViewPanel; panel <= CPanelManager::kResultPanel; ++panel) {
            if (app.GetViewPanels() && app.GetViewPanels()->FindPanel(panel))
                line += " panel " + std::to_string(panel);
        }
        // The count is limited to the memory of the application object, so other listeners do not
        // matter. While the system block itself, 10105, is being requested it cannot be found yet,
        // so its line has no suffix.
        const CFxBlock* system = app.GetBlock(CFxBlock::kMeassureSystem);
        if (system && system->CountListenersWithin(&app, sizeof(TessaroApp)) > 0)
            line += ", application listens";
        m_log->push_back(line);
        if (kind == m_missing)
            return nullptr;
        if (!m_fakes)
            return CFxBlockFactory::CreateBlock(kind);
        auto* block = new CFakeFxBlock(kind, Hex(kind).c_str(), *m_log);
        block->SetFactory(this);
        return block;
    }

private:
    Log* m_log;
    bool m_fakes;
    DWORD m_missing;
};

class CRecordingObserver : public TessaroApp::CTeardownObserver
{
public:
    explicit CRecordingObserver(Log* log) : m_log(log) {}
    void BeforeBlockDeleted(DWORD kind) override { m_log->push_back("delete " + Hex(kind)); }
    void BeforeFactoryDeleted() override { m_log->push_back("delete factory"); }

private:
    Log* m_log;
};

class StartUpOrderTest : public TessaroTest
{
protected:
    // The application is started afresh for the base class, and only after the hooks are gone:
    // otherwise that start would use the recording factory again.
    void TearDown() override
    {
        App().SetStepObserver({});
        App().SetTeardownObserver(nullptr);
        App().SetFactoryCreator({});
        App().RemoveListener(CEventListener(this, &StartUpOrderTest::OnAppEvent));
        RestartApplication();
        TessaroTest::TearDown();
    }

    // Logs every step, block and switch notice of the next starts and ends.
    void Record(bool fakes, DWORD missing = 0)
    {
        App().SetStepObserver([this](const char* step) { m_log.push_back(step); });
        App().SetTeardownObserver(&m_observer);
        // A creator is installed and not a factory, because every start needs a new one: the
        // application deletes its factory at the end, seen as "delete factory" in the log.
        App().SetFactoryCreator([this, fakes, missing] { return new CRecordingFactory(&m_log, fakes, missing); });
        App().AddListener(CEventListener(this, &StartUpOrderTest::OnAppEvent));
    }

    void OnAppEvent(CEventInfo* info)
    {
        if (info->GetId() == TessaroApp::kSimulationSwitched)
            m_log.push_back("notice 1002");
    }

    // The close box, the loop's end with code 0 and the exit: what was logged meanwhile.
    Log CloseAndExit()
    {
        // Clearing first leaves only the entries of the end. The close itself takes down the
        // blocks and the main window; Run then collects the waiting quit code 0, and ExitInstance
        // adds the last entry.
        m_log.clear();
        EXPECT_TRUE(SimulateCloseBox(MainFrame()));
        EXPECT_EQ(App().Run(), 0);
        App().ExitInstance();
        return m_log;
    }

    static bool Enabled(UINT command)
    {
        CCmdUI ui(command);
        MainFrame()->UpdateCommand(ui);
        return ui.IsEnabled();
    }

    Log m_log;
    CRecordingObserver m_observer{&m_log};
};

const Log kFrameSteps = {"palette", "application directory", "file names", "main frame", "settings", "ViewPanels",
                         "FxPanels", "frame panels"};
const std::string kPanels = ": panel 1 panel 2 panel 3 panel 4";

// The hooks stay installed for both rounds, so the second start must repeat the first exactly.
// SetDefaults runs for a block before the next one is created, but Connect waits until all five
// exist and the frame is shown.
TEST_F(StartUpOrderTest, FakeBlocksStartAndEndInTheirOrderTwiceInOneProcess)
{
    Record(true);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // In round 0 this ends the fixture's application; in round 1 CloseAndExit has already
        // ended it. The log is cleared afterwards so that entries of a shutdown do not precede the
        // start.
        ShutDownApplication();
        m_log.clear();
        ASSERT_TRUE(App().InitInstance());
        Log expected = kFrameSteps;
        expected.insert(expected.end(),
                        {"create 10105" + kPanels, "10105: SetDefaults",
                         "create 10101" + kPanels + ", application listens", "10101: SetDefaults",
                         "create 10104" + kPanels + ", application listens", "10104: SetDefaults",
                         "create 10102" + kPanels + ", application listens", "10102: SetDefaults",
                         "create 10106" + kPanels + ", application listens", "10106: SetDefaults", "trace window",
                         "notice 1002",
                         "simulation", "frame shown", "start blocks", "10105: Connect", "10101: Connect",
                         "10104: Connect", "10102: Connect", "10106: Connect"});
        EXPECT_EQ(m_log, expected);
        // Fake blocks bring no panels: every block-panel command is disabled.
        for (UINT command : {Cmd::ApproachPanel, Cmd::ScanPanel, Cmd::FeedbackPanel, Cmd::SpectroscopyPanel})
            EXPECT_FALSE(Enabled(command)) << command;

        // Disconnecting follows the order of creation and is complete before the first delete.
        // Deletion differs: the system block 10105, created first, goes last.
        EXPECT_EQ(CloseAndExit(),
                  Log({"placement saved", "trace window destroyed", "10105: Disconnect", "10101: Disconnect",
                       "10104: Disconnect", "10102: Disconnect", "10106: Disconnect", "delete 10101", "delete 10104",
                       "delete 10102", "delete 10106", "delete 10105", "delete factory", "panels destroyed",
                       "bar state saved", "exit instance"}));
        EXPECT_EQ(GetMainWnd(), nullptr);
        EXPECT_EQ(App().GetFxNet(), nullptr);
    }
}

TEST_F(StartUpOrderTest, AFailedStartIsTakenDownAndExitsWithCode1)
{
    ShutDownApplication();
    Record(true);
    // The failure takes effect only after the blocks are connected, so the whole teardown still
    // has to run. Execute covers start and exit in one call and returns 1.
    App().FailNextStart();
    EXPECT_EQ(App().Execute(), 1);
    // After the start's last step, the main window's end and the exit: no placement, the loop
    // never ran.
    const auto end = std::find(m_log.begin(), m_log.end(), "10106: Connect");
    // Must stop the test here: end + 1 would be invalid if the entry had not been found.
    ASSERT_NE(end, m_log.end());
    EXPECT_EQ(Log(end + 1, m_log.end()),
              Log({"trace window destroyed", "10105: Disconnect", "10101: Disconnect", "10104: Disconnect",
                   "10102: Disconnect", "10106: Disconnect", "delete 10101", "delete 10104", "delete 10102",
                   "delete 10106", "delete 10105", "delete factory", "panels destroyed", "bar state saved",
                   "exit instance"}));
    EXPECT_EQ(GetMainWnd(), nullptr);
    EXPECT_EQ(App().GetFxNet(), nullptr);
    EXPECT_EQ(App().GetTraceWindow(), nullptr);
    EXPECT_FALSE(CRegistrySettings(TessaroApp::kCompany, "Tessaro").Exists(CMainFrame::kPositionSection, "showCmd"));
}

// Block 10106 is requested but comes back null: its create line appears, the start still succeeds,
// and the closing list has no delete for it.
TEST_F(StartUpOrderTest, RealBlocksWithoutSpectroscopyAndWithTheHeadCalibrationPanel)
{
    CRegistrySettings settings(TessaroApp::kCompany, TessaroApp::kProduct);
    // The settings must be written before InitInstance, which reads them while starting.
    // ShowCalibPanel adds the "head calibration panel" step near the end of the start.
    settings.SetInt("Application", "SimulateTarget", 1);
    settings.SetInt("Application", "ShowCalibPanel", 1);
    ShutDownApplication();
    Record(false, CFxBlock::kSpectroscopy);
    m_log.clear();
    ASSERT_TRUE(App().InitInstance());
    Log expected = kFrameSteps;
    expected.insert(expected.end(), {"create 10105" + kPanels, "create 10101" + kPanels + ", application listens",
                                     "create 10104" + kPanels + ", application listens",
                                     "create 10102" + kPanels + ", application listens",
                                     "create 10106" + kPanels + ", application listens", "trace window",
                                     "simulation", "frame shown", "start blocks", "head calibration panel",
                                     "frame listener"});
    // The real MeassureSystem adds switch notices of its own; the fake blocks showed the start's.
    std::erase(m_log, "notice 1002");
    EXPECT_EQ(m_log, expected);
    EXPECT_FALSE(Enabled(Cmd::SpectroscopyPanel));
    for (UINT command : {Cmd::ApproachPanel, Cmd::ScanPanel, Cmd::FeedbackPanel, Cmd::HeadCalibPanel})
        EXPECT_TRUE(Enabled(command)) << command;

    // Closed before the system is ready: nothing is left.
    EXPECT_EQ(CloseAndExit(), Log({"placement saved", "trace window destroyed", "delete 10101", "delete 10104",
                                   "delete 10102", "delete 10105", "delete factory", "panels destroyed",
                                   "bar state saved", "exit instance"}));
    EXPECT_EQ(GetMainWnd(), nullptr);
    EXPECT_EQ(App().GetProgressWindow(), nullptr);
    EXPECT_EQ(App().GetErrorWindow(), nullptr);
}
} // namespace
