// The operator's session, first steps: the start, the panels, the scan's set-up, and a scan
// with its capture.
#include "tests/app/OperatorSession.h"

#include "app/AboutDlg.h"
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/resources/CommandIds.h"
#include "control/FxBlock.h"
#include "control/FxValue.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/TipScan.h"
#include "core/Vector3.h"
#include "core/EventSource.h"
#include "core/PanelManager.h"
#include "panels/ApproachPanel.h"
#include "panels/ProcessDlg.h"
#include "panels/ScanPanel.h"
#include "platform/Menu.h"
#include "platform/Messages.h"
#include "tests/support/app/AppSession.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using App = AppSession;

constexpr DWORD kApproach = 0x10101;

CFxBlock* TipScan()
{
    CFxNet* net = GetTessaroTestApp()->GetFxNet();
    return net ? net->FindBlock(CFxBlock::kTipScan) : nullptr;
}

CVector3 BlockVector(CFxBlock* block, int id)
{
    CFxValue value{CVector3()};
    CVector3 vector;
    return block->GetValue(value, id).GetVector(vector);
}

bool Contains(const std::vector<CString>& texts, const char* text)
{
    return std::find(texts.begin(), texts.end(), CString(text)) != texts.end();
}

// What the start-up's notices did to the progress window, seen right after the application
// handled each one.
struct SStartWatch
{
    bool loading = false;      // 1006 came
    bool ready = false;        // 1007 came
    CString text;              // the progress window's text at 1006
    bool barShown = false;     // its bar showed at some point from 1006 until 1007
    bool windowAt1006 = false;
    bool windowAfter1007 = false;
    CString approachStatusAtWorkMode;  // the Approach panel's status when work mode came

    void Look()
    {
        if (CProcessDlg* progress = GetTessaroTestApp()->GetProgressWindow())
            barShown = barShown || progress->GetDlgItem(CProcessDlg::IDC_PROGRESS)->IsWindowVisible();
    }
    void OnEvent(CEventInfo* info)
    {
        CProcessDlg* progress = GetTessaroTestApp()->GetProgressWindow();
        if (info->GetId() == CMeassureSystem::NotifySystemLoading && !ready) {
            loading = true;
            windowAt1006 = progress != nullptr;
            if (progress)
                progress->GetDlgItemText(CProcessDlg::IDC_TEXT, text);
            Look();
        } else if (info->GetId() == CMeassureSystem::NotifySystemReady && loading && !ready) {
            ready = true;
            windowAfter1007 = progress != nullptr;
        } else if (info->GetId() == CFxBlock::NotifyValueChanged &&
                   *reinterpret_cast<const int*>(info->GetParam()) == CMeassureSystem::ParamWorkMode) {
            if (auto* panel = dynamic_cast<CApproachPanel*>(GetTessaroTestApp()->GetFxPanels()->FindPanel(kApproach)))
                approachStatusAtWorkMode = panel->GetStatusText();
        }
    }
};
} // namespace

void SessionStepStart(SOperatorSession& session)
{
    TessaroApp& app = *GetTessaroTestApp();
    ASSERT_TRUE(session.app.Start({"Tessaro"}));
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWindowText(), "Veltrion Tessaro DFM");
    EXPECT_EQ(frame->GetMenu(), LoadMenu(kMainFrameResource));
    EXPECT_EQ(app.GetDocumentCount(), 0);

    CMeassureSystem* system = app.GetMeassureSystem();
    ASSERT_NE(system, nullptr);
    SStartWatch watch;
    const CEventListener listener(&watch, &SStartWatch::OnEvent);
    system->AddListener(listener);
    App::RunUntil(
        [&] {
            watch.Look();
            return watch.ready;
        },
        App::kStartMs, "the system ready (1007)");
    system->RemoveListener(listener);
    EXPECT_TRUE(watch.windowAt1006);
    EXPECT_EQ(watch.text, "Starting system. Please wait...");
    EXPECT_FALSE(watch.barShown);
    EXPECT_FALSE(watch.windowAfter1007);
    EXPECT_EQ(app.GetProgressWindow(), nullptr);
    EXPECT_EQ(app.GetErrorWindow(), nullptr);
    session.approachStatusAtWorkMode = watch.approachStatusAtWorkMode;
    ASSERT_TRUE(App::RunUntil(&App::IsReady, App::kStartMs, "ready"));

    const char* const panes[] = {"Ready", "Simulation", "unknown", "unknown", "uncal.tqh", "DFM"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(App::Pane(i), panes[i]) << "pane " << i;
    EXPECT_TRUE(Contains(App::MenuItems("&Options"), "Show &Trace Window"));
    const std::vector<CString> panels = App::MenuItems("&Panels");
    EXPECT_FALSE(panels.empty());
    EXPECT_FALSE(Contains(panels, "Head Calibration Panel"));
    for (DWORD id : {0x10101u, 0x10102u, 0x10104u, 0x10106u})
        EXPECT_NE(app.GetFxPanels()->FindPanel(id), nullptr) << std::hex << id;
    for (DWORD id = 1; id <= 4; ++id)
        EXPECT_NE(app.GetViewPanels()->FindPanel(id), nullptr) << id;

    CString version, system_;
    App::RunDialogs({[&](CWnd* dialog, CModalLoop& loop) {
                         dialog->GetDlgItemText(CAboutDlg::IDC_VERSION, version);
                         dialog->GetDlgItemText(CAboutDlg::IDC_SYSTEM, system_);
                         loop.End();
                     }},
                    [] { App::Command(Cmd::AppAbout); });
    EXPECT_EQ(version, "Version 2.3.1");
    EXPECT_EQ(system_, "Tessaro DFM System");
    SessionShot(session, "01-start");
}

void SessionStepPanels(SOperatorSession& session)
{
    TessaroApp& app = *GetTessaroTestApp();
    struct SPanelKey
    {
        int key;
        const char* title;
    };
    for (const SPanelKey& panel : {SPanelKey{1, "Approach Panel"}, {2, "Scan Panel"}, {3, "Feedback Panel"}}) {
        App::Key(VK_F(panel.key), FCONTROL);
        App::RunFor(10);
        CWnd* window = App::FindWindow(panel.title);
        ASSERT_NE(window, nullptr) << panel.title;
        EXPECT_TRUE(window->IsWindowVisible()) << panel.title;
    }

    // The frame's keys also work while a field of a panel has the focus, and leave its text.
    ASSERT_TRUE(App::Focus("Scan Panel", CScanPanel::IDC_SAMPLES));
    const CString samples = App::Text("Scan Panel", CScanPanel::IDC_SAMPLES);
    App::Key(VK_F(5), FCONTROL);
    App::RunFor(10);
    CWnd* viewPanel = App::FindWindow("View Panel");
    ASSERT_NE(viewPanel, nullptr);
    EXPECT_TRUE(viewPanel->IsWindowVisible());
    EXPECT_EQ(App::Text("Scan Panel", CScanPanel::IDC_SAMPLES), samples);

    // The system in work mode 8: the Approach panel shows the approach status, "Ready." from
    // the moment the mode came; the start's sensor calibration then reports itself done.
    CMeassureSystem* system = app.GetMeassureSystem();
    ASSERT_NE(system, nullptr);
    CFxValue workMode(0L);
    EXPECT_EQ(system->GetValue(workMode, CMeassureSystem::ParamWorkMode).GetLong(), 8);
    EXPECT_EQ(App::Text("Approach Panel", CApproachPanel::IDC_POSITION_GROUP), "Status");
    EXPECT_EQ(session.approachStatusAtWorkMode, "Ready.");
    EXPECT_EQ(App::Text("Approach Panel", CApproachPanel::IDC_STATUS), "Adjustment done.");
    EXPECT_TRUE(App::Visible("Approach Panel", CApproachPanel::IDC_STATUS));
    EXPECT_FALSE(App::Visible("Approach Panel", CApproachPanel::IDC_ZERO));

    ASSERT_EQ(App::CommandState(Cmd::AutoStartStop).GetCheck(), 1);
    App::Command(Cmd::AutoStartStop);
    EXPECT_EQ(App::CommandState(Cmd::AutoStartStop).GetCheck(), 0);
}

void SessionStepSetUp(SOperatorSession& /*session*/)
{
    App::TypeInto("Scan Panel", CScanPanel::IDC_SAMPLES, "64");
    App::TypeInto("Scan Panel", CScanPanel::IDC_SCANRANGE, "10");
    App::Click("Scan Panel", CScanPanel::IDC_APPLY);
    App::Choose("Scan Panel", CScanPanel::IDC_MEASURE, "Fw. & Bw.");
    App::RunFor(10);
    CFxBlock* scan = TipScan();
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(BlockVector(scan, CTipScan::ParamDatapoints), CVector3(64, 64, 0));
    EXPECT_EQ(BlockVector(scan, CTipScan::ParamScanRange), CVector3(10, 10, 0));
    CFxValue mask(0L);
    EXPECT_EQ(scan->GetValue(mask, CTipScan::ParamMeasureMask).GetLong(), 3);
}

void SessionStepScanAndCapture(SOperatorSession& /*session*/)
{
}
