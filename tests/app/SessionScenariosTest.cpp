// The whole program in two situations beside the operator's session: started from a document
// (on the simulator at once, no start-up window, the default workspace's block panels kept
// hidden), and a document window closed while its reopened picture still draws.
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "app/resources/CommandIds.h"
#include "control/FxBlock.h"
#include "control/MeassureSystem.h"
#include "core/EventSubscription.h"
#include "core/Panel.h"
#include "core/PanelManager.h"
#include "core/RegistrySettings.h"
#include "platform/Document.h"
#include "platform/Folders.h"
#include "platform/RecentFileList.h"
#include "platform/Wnd.h"
#include "tests/support/FileBytes.h"
#include "tests/support/app/AppSession.h"
#include "tests/support/app/SwitchRecorder.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/TopView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr DWORD kThreePanels[] = {CFxBlock::kTipApproach, CFxBlock::kTipScan, CFxBlock::kFeedbackControl};

// What the program shows as MeassureSystem reports the start (1006) and ready (1007); it
// listens after the application, so it sees what the application made of each notice.
class CStartWatch
{
public:
    void OnSystemEvent(CEventInfo* info)
    {
        TessaroApp& app = *GetTessaroTestApp();
        if (info->GetId() == CMeassureSystem::NotifySystemLoading) {
            ++starts;
            progressAtStart = app.GetProgressWindow() != nullptr;
        } else if (info->GetId() == CMeassureSystem::NotifySystemReady) {
            ++readies;
            shownAtReady.clear();
            for (DWORD kind : kThreePanels) {
                CPanel* panel = app.GetFxPanels()->FindPanel(kind);
                shownAtReady.push_back(panel ? (panel->IsWindowVisible() ? 1 : 0) : -1);
            }
            documentsAtReady = app.GetDocumentCount();
        }
    }

    int starts = 0;
    int readies = 0;
    bool progressAtStart = false;
    std::vector<int> shownAtReady;   // per panel of kThreePanels: 1 shown, 0 hidden, -1 none
    int documentsAtReady = -1;
};

class SessionScenariosTest : public AppSession
{
protected:
    void TearDown() override
    {
        m_system.Reset();
        m_switches.Reset();
        AppSession::TearDown();
    }

    CString Out()
    {
        const CString folder = Environment().GetWorkFolder() + "/out";
        EXPECT_TRUE(CreateFolderPath(folder));
        return folder;
    }

    // scan1.tqd in <out>, a saved data file with a TopView and a LineView.
    CString PlaceScan()
    {
        const CString path = Out() + "/scan1.tqd";
        const auto fixture = ReadFileBytes(std::string(TESSARO_APP_DATA_DIR) + "/fixture.tqd");
        EXPECT_TRUE(fixture.has_value());
        WriteFileBytes(path.Str(), fixture.value_or(""));
        return path;
    }

    // Starts with the arguments and watches MeassureSystem's start-up notices from then on.
    bool StartWatched(std::vector<CString> arguments)
    {
        m_start = CStartWatch();
        if (!Start(std::move(arguments)))
            return false;
        m_system.Subscribe(App().GetMeassureSystem(), CEventListener(&m_start, &CStartWatch::OnSystemEvent));
        return RunUntil([this] { return m_start.readies > 0 && IsReady(); }, kStartMs, "ready");
    }

    // The default workspace of the "DFM" system: one saved with the Approach, Scan and Feedback
    // panels shown.
    void RegisterThreePanelWorkspace()
    {
        ASSERT_TRUE(Start({"Tessaro"}));
        ASSERT_TRUE(RunUntil([] { return IsReady(); }, kStartMs, "ready"));
        for (UINT command : {Cmd::ApproachPanel, Cmd::ScanPanel, Cmd::FeedbackPanel})
            ASSERT_TRUE(Command(command));
        for (DWORD kind : kThreePanels)
            ASSERT_TRUE(App().GetFxPanels()->FindPanel(kind)->IsWindowVisible()) << kind;
        const CString workspace = Out() + "/three.tqw";
        ASSERT_TRUE(App().WriteWorkspace(workspace));
        CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct).SetString("DefaultWorkspace", "DFM", workspace);
        ShutDownApplication();
    }

    CStartWatch m_start;
    CEventSubscription m_system;
    CSwitchRecorder m_switch;
    CEventSubscription m_switches;
};

TEST_F(SessionScenariosTest, StartWithADocument)
{
    const CString scan1 = PlaceScan();
    RegisterThreePanelWorkspace();
    ASSERT_FALSE(HasFatalFailure());

    // A plain start: the progress window, and the workspace's panels come up as saved.
    ASSERT_TRUE(StartWatched({"Tessaro"}));
    EXPECT_EQ(m_start.starts, 1);
    EXPECT_TRUE(m_start.progressAtStart);
    EXPECT_EQ(m_start.shownAtReady, std::vector<int>({1, 1, 1}));
    m_system.Reset();
    ShutDownApplication();

    // Started from the file in its folder by its bare name.
    m_switches.Subscribe(&App(), CEventListener(&m_switch, &CSwitchRecorder::OnAppEvent));
    const CString work = Environment().GetWorkFolder();
    ASSERT_EQ(::chdir(Out().GetString()), 0);
    const BOOL started = Start({"Tessaro", "scan1.tqd"});
    ASSERT_EQ(::chdir(work.GetString()), 0);
    ASSERT_TRUE(started);
    // On the simulator before the document opened.
    ASSERT_FALSE(m_switch.documentsAtSwitch.empty());
    EXPECT_EQ(m_switch.documentsAtSwitch.back(), 0);
    EXPECT_TRUE(App().IsSimulating());
    ASSERT_EQ(App().GetDocumentCount(), 1);
    EXPECT_EQ(App().GetDocument(0)->GetPathName(), scan1);
    m_switches.Reset();

    m_start = CStartWatch();
    m_system.Subscribe(App().GetMeassureSystem(), CEventListener(&m_start, &CStartWatch::OnSystemEvent));
    // Without a progress window to wait for: the notice itself.
    ASSERT_TRUE(RunUntil([this] { return m_start.readies > 0 && IsReady(); }, kStartMs, "ready"));
    EXPECT_EQ(m_start.starts, 1);
    EXPECT_FALSE(m_start.progressAtStart);
    EXPECT_EQ(m_start.readies, 1);
    EXPECT_EQ(App().GetProgressWindow(), nullptr);
    // The default workspace was loaded (its name in the status bar), its panels kept hidden.
    EXPECT_EQ(m_start.shownAtReady, std::vector<int>({0, 0, 0}));
    EXPECT_EQ(Pane(2), "three.tqw");
    EXPECT_EQ(m_start.documentsAtReady, 1);
    // A later start-up (a new head) is a plain one again.
    EXPECT_EQ(App().GetShellCommand(), TessaroApp::FileNothing);
}

TEST_F(SessionScenariosTest, HeldClose)
{
    const CString scan1 = PlaceScan();
    ASSERT_TRUE(Start({"Tessaro"}));
    ASSERT_TRUE(RunUntil([] { return IsReady(); }, kStartMs, "ready"));
    ASSERT_NE(App().OpenDocumentFile(scan1), nullptr);
    ASSERT_TRUE(Command(Cmd::FileClose));
    ASSERT_EQ(App().GetDocumentCount(), 0);

    // Reopened from the recent files; while its TopView draws, the window is asked to close.
    bool posted = false;
    bool renderedWhenClosed = false;
    const auto topView = []() -> CTopView* {
        TessaroDoc* doc = GetTessaroTestApp()->GetDocumentCount() ? GetTessaroTestApp()->GetDocument(0) : nullptr;
        CDataSetView* set = doc && doc->GetView() ? doc->GetView()->GetDataSetView() : nullptr;
        for (int i = 0; set && i < set->GetViewCount(); ++i) {
            if (auto* top = dynamic_cast<CTopView*>(set->GetViewAt(i)->GetView()))
                return top;
        }
        return nullptr;
    };
    App().SetPumpHandler([&] {
        CTopView* top = topView();
        if (posted || !top || !top->IsBusy())
            return;
        ::PostMessage(App().GetDocument(0)->GetFrames().front()->GetSafeHwnd(), WM_CLOSE, 0, 0);
        posted = true;
    });
    ASSERT_TRUE(Command(Cmd::FileRecent));
    RunFor(100);
    App().SetPumpHandler({});
    ASSERT_TRUE(posted) << "the TopView never drew";
    ASSERT_EQ(App().GetDocumentCount(), 1);
    const HWND frame = App().GetDocument(0)->GetFrames().front()->GetSafeHwnd();
    CTopView* top = topView();
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(top->IsBusy());
    renderedWhenClosed = top->GetOffscreenBitmap() != nullptr;
    EXPECT_TRUE(renderedWhenClosed);

    // The top-level loop closes it then: nothing asked, nothing left.
    EXPECT_TRUE(App().RunTopLevelWork());
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(App().GetDocumentCount(), 0);
    EXPECT_TRUE(IsReady());
    for (const auto& entry : std::filesystem::directory_iterator(Environment().GetTempFolder().GetString()))
        ADD_FAILURE() << "left in the temporary folder: " << entry.path();
}
} // namespace
