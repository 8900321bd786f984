/*
 * Runs the main window: its toolbar and status bar, the panels it owns, the menu commands and the
 * orderly shutdown. The constructor registers the commands, mostly as a handler with an update
 * rule, and these look up the application, block, panel or tool when they run, so they cope with
 * any of them being absent. LoadFrame creates the window, which brings OnCreate to build the bars
 * and restore their state. At the other end OnClose stores the placement and asks about modified
 * documents, while DestroyWindow takes down the trace window, the block network and the panels
 * before the frame itself.
 */
#include "app/MainFrame.h"

#include "app/BlockValues.h"
#include "app/EventTraceDlg.h"
#include "app/TessaroApp.h"
#include "app/resources/Resources.h"
#include "control/FeedbackControl.h"
#include "control/FxBlock.h"
#include "control/FxNet.h"
#include "control/FxValue.h"
#include "control/MeassureSystem.h"
#include "control/SystemTypeName.h"
#include "control/TipApproach.h"
#include "control/TipScan.h"
#include "core/EventSource.h"
#include "core/Panel.h"
#include "core/PanelManager.h"
#include "core/RegistrySettings.h"
#include "control/FxNet.h"
#include "panels/HeadCalibPanel.h"
#include "platform/Document.h"
#include "platform/Folders.h"
#include "platform/Icon.h"
#include "platform/RecentFileList.h"
#include "platform/SystemMetrics.h"
#include "views/ColorPalette.h"
#include "views/ColorPaletteDlg.h"
#include "views/DataInfoPanel.h"
#include "views/ToolInfoPanel.h"
#include "views/ViewPanel.h"
#include "tools/AngleTool.h"
#include "tools/AreaRoughnessTool.h"
#include "tools/CrossSectionTool.h"
#include "tools/CutOutAreaTool.h"
#include "tools/DistanceTool.h"
#include "tools/LineLevelTool.h"
#include "tools/LineRoughnessTool.h"
#include "tools/MeasureLengthTool.h"
#include "tools/ResultPanel.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/ViewArea.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <array>
#include <limits>

namespace
{
// The framework's own profile lives under the program's name.
constexpr const char* kProfileProduct = "Tessaro";
const CRect kInitialRect(0, 0, 1024, 768);

// Both the bar state and the window placement go through this store, under separate sections, so
// readers and writers have to use the same section and key names.
CRegistrySettings FrameProfile()
{
    return CRegistrySettings(TessaroApp::kCompany, kProfileProduct);
}

// Reads the head type afresh on each call. Without the block the answer is false, which greys
// every command whose rule rests on this test.
bool HeadTypeIn(std::initializer_list<LONG> types)
{
    LONG head = 0;
    if (!ReadBlockLong(CFxBlock::kMeassureSystem, CMeassureSystem::ParamHeadType, &head))
        return false;
    for (LONG type : types) {
        if (head == type)
            return true;
    }
    return false;
}

struct SPanelCommand
{
    UINT command;
    bool blockPanel;       // in the block-panel manager, else the frame-panel manager
    // A block kind when blockPanel is set, otherwise the panel's number in the frame-panel
    // manager; the two number ranges are unrelated, so the flag and the id must be changed
    // together.
    DWORD id;
};

constexpr std::array<SPanelCommand, 9> kPanelCommands = {{
    {Cmd::ApproachPanel, true, CFxBlock::kTipApproach},
    {Cmd::ScanPanel, true, CFxBlock::kTipScan},
    {Cmd::FeedbackPanel, true, CFxBlock::kFeedbackControl},
    {Cmd::SpectroscopyPanel, true, CFxBlock::kSpectroscopy},
    {Cmd::ViewPanel, false, 1},
    {Cmd::DataInfoPanel, false, 2},
    {Cmd::ToolInfoPanel, false, 3},
    {Cmd::ResultPanel, false, 4},
    {Cmd::HeadCalibPanel, false, 6},
}};

// The tool commands: each starts its tool on the current image area, or ends it there.
struct SToolCommand
{
    UINT command;
    int type;
    CTool* (*create)();
};

// Gives each tool class a plain function of the same signature, so the table below can hold its
// address. Nothing is constructed until a command calls it, and the frame keeps no pointer to the
// result.
template <class T>
CTool* MakeTool()
{
    return new T;
}

constexpr std::array<SToolCommand, 8> kToolCommands = {{
    {Cmd::MeasureLength, CTool::kMeasureLength, &MakeTool<CMeasureLengthTool>},
    {Cmd::MeasureDistance, CTool::kDistance, &MakeTool<CDistanceTool>},
    {Cmd::MeasureAngle, CTool::kAngle, &MakeTool<CAngleTool>},
    {Cmd::CrossSection, CTool::kCrossSection, &MakeTool<CCrossSectionTool>},
    {Cmd::CutOutArea, CTool::kCutOutArea, &MakeTool<CCutOutAreaTool>},
    {Cmd::LineRoughness, CTool::kLineRoughness, &MakeTool<CLineRoughnessTool>},
    {Cmd::AreaRoughness, CTool::kAreaRoughness, &MakeTool<CAreaRoughnessTool>},
    {Cmd::LineLevel, CTool::kLineLevel, &MakeTool<CLineLevelTool>},
}};

// The image area of the active data-set view's current buffer view; NULL where a link is missing.
CViewArea* CurrentArea()
{
    CDataSetView* set = CDataSetView::GetActive();
    CBufferView* buffer = set ? set->GetCurrentView() : nullptr;
    CDataView* view = buffer ? buffer->GetView() : nullptr;
    return view ? view->GetArea() : nullptr;
}

// Accepts a null area and then answers false, so update rules can call it while no image is open.
bool RunsTool(const CViewArea* area, int type)
{
    return area && area->GetTool() && area->GetTool()->GetType() == type;
}

// Looked up for every use and never cached, because panels can be created and destroyed while the
// commands stay registered. NULL without the application, the manager or the panel.
CPanel* FindPanel(const SPanelCommand& entry)
{
    TessaroApp* app = GetTessaroApp();
    CPanelManager* manager = !app ? nullptr : entry.blockPanel ? app->GetFxPanels() : app->GetViewPanels();
    return manager ? manager->FindPanel(entry.id) : nullptr;
}
} // namespace

CMainFrame::CMainFrame()
{
    AddCommands();
}

CMainFrame::~CMainFrame()
{
    // Here, so that this class's DestroyWindow runs.
    DestroyWindow();
}

BOOL CMainFrame::LoadFrame()
{
    // Falls back to kTitle when the string resource is empty. The title is set first because
    // Create takes it as the window text.
    SetTitleBase(LoadStringResource(kMainTitleString).IsEmpty() ? kTitle : LoadStringResource(kMainTitleString).GetString());
    // OnCreate runs inside this call; a -1 from it makes the creation fail. Menu, accelerators and
    // icons follow because they are set on the finished window.
    if (!Create(nullptr, GetTitleBase(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kInitialRect, nullptr, 0))
        return FALSE;
    SetWindowMenuIndex(static_cast<int>(kWindowPopup));
    SetMenu(LoadMenu(kMainFrameResource));
    SetAcceleratorTable(MainFrameAccelerators());
    SetIcon(LoadIcon(kMainFrameResource), TRUE);
    SetIcon(LoadIcon(kMainFrameResource), FALSE);
    return TRUE;
}

int CMainFrame::OnCreate(CREATESTRUCT* cs)
{
    if (CMDIFrameWnd::OnCreate(cs) == -1)
        return -1;
    // The toolbar: sizes, docking and the illumination box.
    if (!m_toolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE, CBRS_TOP) || !m_toolBar.LoadToolBar(kMainFrameResource))
        return -1;
    m_toolBar.SetSizes(CSize(30, 24), CSize(23, 18));
    m_toolBar.SetHeight(29);
    m_toolBar.EnableDocking(CBRS_ALIGN_ANY);
    m_toolBar.SetWindowText("Tessaro Tools");
    DockControlBar(&m_toolBar, kDockTop);
    m_toolBar.SetBarStyle(m_toolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC | CBRS_SIZE_FIXED |
                          CBRS_GRIPPER);
    if (!m_toolBar.AddIlluminationCombo())
        return -1;

    // The status bar: six panes.
    if (!m_statusBar.Create(this))
        return -1;
    // All six start as separators; the SetPaneInfo calls below give panes 1 to 5 their real ids,
    // while pane 0 stretches and carries the messages.
    const std::array<UINT, kPaneCount> indicators = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR,
                                                     ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR};
    if (!m_statusBar.SetIndicators(indicators))
        return -1;
    m_statusBar.SetPaneInfo(0, 0, SBPS_NOBORDERS | SBPS_STRETCH, 0);
    // The order fixes the pane indexes: connection 1, workspace 2, parameters 3, calibration 4.
    // UpdateStatusBar writes by those indexes and SetPaneWidths sizes by them, so a new order has
    // to be carried through there too.
    const std::array<UINT, 4> ids = {Pane::Connection, Pane::Workspace, Pane::Parameters, Pane::Calibration};
    for (size_t i = 0; i < ids.size(); ++i)
        m_statusBar.SetPaneInfo(static_cast<int>(i + 1), ids[i], SBPS_NORMAL, kInitialPaneWidth);
    m_statusBar.SetPaneInfo(5, Pane::Head, SBPS_NORMAL, kInitialPaneWidth / 2);
    SetMessageText(nullptr);

    // Last, because it docks and shows or hides both bars and so needs them complete.
    LoadBarState();
    return 0;
}

void CMainFrame::OnSize(UINT type, int cx, int cy)
{
    // A size message can arrive before OnCreate has made the status bar.
    if (m_statusBar.GetSafeHwnd())
        SetPaneWidths(cx);
    CMDIFrameWnd::OnSize(type, cx, cy);
}

void CMainFrame::SetPaneWidths(int clientWidth)
{
    // Panes 1 to 4 get a tenth of the client width each and pane 5 half of that. At 1000 pixels
    // that is 4 x 100 + 50, which leaves about 550 for the stretching pane 0.
    const int w = clientWidth / 10;
    for (int pane = 1; pane <= 4; ++pane) {
        UINT id = 0, style = 0;
        int width = 0;
        // SetPaneInfo replaces id, style and width together, so the first two are read back and
        // passed on unchanged.
        m_statusBar.GetPaneInfo(pane, id, style, width);
        m_statusBar.SetPaneInfo(pane, id, style, w);
    }
    UINT id = 0, style = 0;
    int width = 0;
    m_statusBar.GetPaneInfo(5, id, style, width);
    m_statusBar.SetPaneInfo(5, id, style, w / 2);
}

void CMainFrame::LoadBarState()
{
    // Unreadable or strange values give the default: docked at the top, both bars shown.
    const CRegistrySettings profile = FrameProfile();
    const int visible = profile.GetInt(kToolBarStateSection, "ToolBarVisible", 1);
    int dock = profile.GetInt(kToolBarStateSection, "ToolBarDock", kDockTop);
    // Only the dock value is range checked, as it is about to be cast to an unsigned side; both
    // visibility values are merely tested for zero.
    if (dock < static_cast<int>(kDockTop) || dock > static_cast<int>(kDockFloating))
        dock = kDockTop;
    const int x = profile.GetInt(kToolBarStateSection, "ToolBarX", 100);
    const int y = profile.GetInt(kToolBarStateSection, "ToolBarY", 100);
    const int status = profile.GetInt(kToolBarStateSection, "StatusBarVisible", 1);
    DockControlBar(&m_toolBar, static_cast<UINT>(dock), CPoint(x, y));
    ShowControlBar(&m_toolBar, visible != 0);
    ShowControlBar(&m_statusBar, status != 0);
}

void CMainFrame::SaveBarState()
{
    // The corner written while the bar is docked; it equals the defaults LoadBarState uses for
    // ToolBarX and ToolBarY.
    CRect r(100, 100, 100, 100);
    if (CWnd* floating = m_toolBar.GetFloatingFrame())
        floating->GetWindowRect(&r);
    // Every close stores the whole state, the defaults too, as the placement is stored; in one
    // write, as a large settings store costs its size for every write.
    FrameProfile().SetInts(kToolBarStateSection, {
        {"ToolBarVisible", m_toolBar.IsBarVisible() ? 1 : 0},
        {"ToolBarDock", static_cast<int>(m_toolBar.GetDockSide())},
        {"ToolBarX", r.left},
        {"ToolBarY", r.top},
        {"StatusBarVisible", m_statusBar.IsBarVisible() ? 1 : 0},
    });
}

BOOL CMainFrame::RestoreWindowPlacement()
{
    WINDOWPLACEMENT wp;
    // Fills the structure first, so that fields not overwritten below keep the window's current
    // values.
    GetWindowPlacement(&wp);
    const CRegistrySettings profile = FrameProfile();
    const char* keys[] = {"flags", "showCmd", "x1", "y1", "x2", "y2"};
    int values[6];
    for (int i = 0; i < 6; ++i) {
        // -1 marks an absent entry. One such value among the six ends the restore with FALSE
        // before the window has been touched, so a half-stored placement is never applied.
        values[i] = profile.GetInt(kPositionSection, keys[i], -1);
        if (values[i] == -1)
            return FALSE;
    }
    // A rectangle without a size gets the frame's first size at its corner. Which screen it
    // lies on, how large it may be there and how it shows, the placement call decides.
    CRect r(values[2], values[3], values[4], values[5]);
    if (r.right <= r.left || r.bottom <= r.top) {
        const CSize size = kInitialRect.Size();
        // Capping the corner keeps corner plus size within LONG. A stored 50, 60, 50, 60 has no
        // extent and becomes 50, 60, 1074, 828 with the 1024 x 768 first size.
        const LONG left = std::min<LONG>(r.left, std::numeric_limits<LONG>::max() - size.cx);
        const LONG top = std::min<LONG>(r.top, std::numeric_limits<LONG>::max() - size.cy);
        r = CRect(CPoint(left, top), size);
    }
    wp.flags = static_cast<UINT>(values[0]);
    wp.showCmd = static_cast<UINT>(values[1]);
    wp.rcNormalPosition = r;
    SetWindowPlacement(&wp);
    return TRUE;
}

void CMainFrame::SaveWindowPlacement()
{
    WINDOWPLACEMENT wp;
    // Without a valid placement the values stored earlier stay as they are.
    if (!GetWindowPlacement(&wp))
        return;
    FrameProfile().SetInts(kPositionSection, {
        {"flags", static_cast<int>(wp.flags)},
        {"showCmd", static_cast<int>(wp.showCmd)},
        {"x1", wp.rcNormalPosition.left},
        {"y1", wp.rcNormalPosition.top},
        {"x2", wp.rcNormalPosition.right},
        {"y2", wp.rcNormalPosition.bottom},
    });
}

// Can be called again: each panel is made only if its reference is empty, so a repeated call fills
// in just what is missing. The result panel has no reference in the frame, so the panel manager is
// asked for it instead.
void CMainFrame::CreatePanels()
{
    if (!m_viewPanel)
        m_viewPanel.Set(new CViewPanel(this));
    if (!m_dataInfoPanel)
        m_dataInfoPanel.Set(new CDataInfoPanel(this));
    if (!m_toolInfoPanel)
        m_toolInfoPanel.Set(new CToolInfoPanel(this));
    TessaroApp* app = GetTessaroApp();
    CPanelManager* panels = app ? app->GetViewPanels() : nullptr;
    // The panel registers itself while its dialog initialises.
    if (panels && !panels->FindPanel(CPanelManager::kResultPanel))
        new CResultPanel(this);
}

// NULL until CreatePanels has run and again once DestroyPanels has reset the reference; callers
// have to test it.
CViewPanel* CMainFrame::GetViewPanel() const
{
    return m_viewPanel.Get();
}

CDataInfoPanel* CMainFrame::GetDataInfoPanel() const
{
    return m_dataInfoPanel.Get();
}

CToolInfoPanel* CMainFrame::GetToolInfoPanel() const
{
    return m_toolInfoPanel.Get();
}

void CMainFrame::CreateHeadCalibPanel()
{
    TessaroApp* app = GetTessaroApp();
    // Does nothing when the option is off or the panel already exists, so calling it twice does
    // not make a second one.
    if (!app || !app->GetShowCalibPanel() || m_headCalibPanel.Get())
        return;
    auto* panel = new CHeadCalibPanel(this);
    // A panel whose window did not come up is no panel.
    if (panel->GetSafeHwnd()) {
        m_headCalibPanel.Set(panel);
        app->ReportStep("head calibration panel");
    } else {
        delete panel;
    }
}

CHeadCalibPanel* CMainFrame::GetHeadCalibPanel() const
{
    return m_headCalibPanel.Get();
}

namespace
{
template <class T>
void DestroyPanel(CWndRef<T>& ref)
{
    T* panel = ref.Get();
    // The reference is emptied before the window goes, so code that runs during the destruction
    // and asks the frame for this panel gets NULL and not a half-destroyed object.
    ref.Reset();
    if (panel)
        panel->DestroyWindow();
}
} // namespace

void CMainFrame::DestroyPanels()
{
    DestroyPanel(m_headCalibPanel);
    DestroyPanel(m_viewPanel);
    DestroyPanel(m_dataInfoPanel);
    DestroyPanel(m_toolInfoPanel);
    // The result panel is reachable only through the manager, so the manager must still exist at
    // this point of the shutdown.
    if (TessaroApp* app = GetTessaroApp(); app && app->GetViewPanels()) {
        CPanel* result = app->GetViewPanels()->FindPanel(CPanelManager::kResultPanel);
        if (result && result->GetSafeHwnd())
            result->DestroyWindow();
    }
}

void CMainFrame::OnClose()
{
    // Stored before any question is asked, so the placement is kept even when the user then
    // cancels the close.
    SaveWindowPlacement();
    TessaroApp* app = GetTessaroApp();
    if (app)
        app->ReportStep("placement saved");
    // Each modified document asks; Cancel, a failed save or a document still loading keeps
    // the program running, and opens the files handed over meanwhile. Else they go to a
    // program that runs; files taken before the close began open here, and the program goes on.
    if (app)
        app->HoldHandOvers(TRUE);
    if (app && app->GetDocTemplate() && !app->GetDocTemplate()->SaveAllModified()) {
        // Undoes the hold set above; leaving by this path without it would keep handed-over files
        // waiting although the program goes on.
        app->HoldHandOvers(FALSE);
        return;
    }
    if (app && !app->EndHandOvers())
        return;
    CMDIFrameWnd::OnClose();
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The session's end asks about modified documents as the framework's close does; Cancel
    // or a failed save asks the session to wait.
    if (message == WM_QUERYENDSESSION) {
        TessaroApp* app = GetTessaroApp();
        // With no application or no document template there is nothing to save, and the session
        // may end at once.
        return !app || !app->GetDocTemplate() || app->GetDocTemplate()->SaveAllModified() ? TRUE : FALSE;
    }
    // A nonzero wParam means the session really is ending. The placement is saved here because
    // this path does not depend on OnClose being run.
    if (message == WM_ENDSESSION && wParam)
        SaveWindowPlacement();
    return CMDIFrameWnd::WindowProc(message, wParam, lParam);
}

// Tears down in a fixed order: the trace window, the block network, the panels, the stored bar
// state, then the frame. m_destroying turns away a nested call and also keeps OnActiveChildChanged
// from swapping menus meanwhile.
BOOL CMainFrame::DestroyWindow()
{
    if (!GetSafeHwnd() || m_destroying)
        return FALSE;
    m_destroying = true;
    TessaroApp* app = GetTessaroApp();
    // A frame that is not the application's main window leaves the shared trace window and network
    // alone.
    if (app && app->GetMainWnd() == this) {
        app->DestroyTraceWindow();
        app->ReportStep("trace window destroyed");
        app->DestroyFxNet();
    }
    DestroyPanels();
    if (app)
        app->ReportStep("panels destroyed");
    // Has to come before the base call, because visibility, dock side and floating position are
    // read from bars that still have their windows.
    SaveBarState();
    if (app)
        app->ReportStep("bar state saved");
    const BOOL result = CMDIFrameWnd::DestroyWindow();
    // Written after the window has gone, so the object must outlive its window. The destructor's
    // own call then finds no handle and returns FALSE.
    m_destroying = false;
    return result;
}

void CMainFrame::OnPanelsChanged() {}

const char* CMainFrame::HeadLabel(LONG headType)
{
    return SystemTypeText(headType);
}

// Rewrites panes 1 to 5 from the current state, so it can be called after any change without
// saying what changed. Paths are cut to the file name to fit the narrow panes.
void CMainFrame::UpdateStatusBar()
{
    if (!m_statusBar.GetSafeHwnd())
        return;
    TessaroApp* app = GetTessaroApp();
    LONG head = 0;
    // A missing block empties the head pane, whereas a head type of 0 that was really read still
    // goes through HeadLabel.
    const bool hasBlock = ReadBlockLong(CFxBlock::kMeassureSystem, CMeassureSystem::ParamHeadType, &head);
    m_statusBar.SetPaneText(5, hasBlock ? HeadLabel(head) : "");
    // No application object counts as simulation, so "Online" appears only when the application
    // reports that it is not simulating.
    m_statusBar.SetPaneText(1, !app || app->IsSimulating() ? "Simulation" : "Online");
    const CString calibration = app ? app->GetCalibrationFile() : CString();
    m_statusBar.SetPaneText(4, calibration.IsEmpty() ? "unknown" : GetFileNameOfPath(calibration).GetString());
    m_statusBar.SetPaneText(2, app ? GetFileNameOfPath(app->GetWorkspaceName()).GetString() : "");
    m_statusBar.SetPaneText(3, app ? GetFileNameOfPath(app->GetParameterName()).GetString() : "");
}

void CMainFrame::UpdateCameraButtons()
{
    // The preset survives a failed read, so without the block the top view button shows as
    // pressed. Any value other than 0 also counts as top view.
    LONG source = 1;
    ReadBlockLong(CFxBlock::kMeassureSystem, CMeassureSystem::ParamVideoSource, &source);
    const int side = m_toolBar.CommandToIndex(Cmd::SideViewCamera);
    const int top = m_toolBar.CommandToIndex(Cmd::TopViewCamera);
    // Clears the checked bit and sets it again only when wanted, which keeps the button's other
    // style bits. A negative index means the toolbar has no such button, and it is skipped.
    const auto set = [&](int index, bool checked) {
        if (index >= 0)
            m_toolBar.SetButtonStyle(index, (m_toolBar.GetButtonStyle(index) & ~TBBS_CHECKED) | (checked ? TBBS_CHECKED : 0));
    };
    set(side, source == 0);
    set(top, source != 0);
}

// Of the block's events only value changes matter here, and of those only two parameters: the head
// type refreshes the status bar, the video source the camera buttons.
void CMainFrame::OnMeassureSystemEvent(CEventInfo* info)
{
    if (info->GetId() != CFxBlock::NotifyValueChanged)
        return;
    const int id = CFxBlock::ParameterIdOf(info);
    if (id == CMeassureSystem::ParamHeadType)
        UpdateStatusBar();
    else if (id == CMeassureSystem::ParamVideoSource)
        UpdateCameraButtons();
}

void CMainFrame::GetCommandRoute(std::vector<CCmdTarget*>& route)
{
    CMDIFrameWnd::GetCommandRoute(route);
}

void CMainFrame::OnInitMenuPopup(CMenu* popup, UINT index)
{
    TessaroApp* app = GetTessaroApp();
    // Without the application the entry is removed as well, as if the option were off. The popups
    // are recognised by position, so moving one in the menu resource means changing its constant.
    if (index == kPanelsPopup && !(app && app->GetShowCalibPanel()))
        popup->DeleteMenu(Cmd::HeadCalibPanel);
    if (index == kOptionsPopup && !(app && app->IsTracing()))
        popup->DeleteMenu(Cmd::ShowTraceWindow);
    if (index == kFilePopup && app && app->GetRecentFileList())
        app->GetRecentFileList()->UpdateMenu(popup);
    CMDIFrameWnd::OnInitMenuPopup(popup, index);
}

void CMainFrame::OnActiveChildChanged()
{
    // Children closing during the shutdown also report here, and by then the menu must not be
    // replaced.
    if (m_destroying || !GetSafeHwnd())
        return;
    // Chosen by whether any document window is left, not by which one is active. The comparison
    // below saves setting the same menu again when one of several windows is activated.
    CMenu* wanted = LoadMenu(GetChildren().empty() ? kMainFrameResource : kDocumentMenu);
    if (wanted != GetMenu())
        SetMenu(wanted);
}

void CMainFrame::OnDropFiles(const std::vector<CString>& paths)
{
    TessaroApp* app = GetTessaroApp();
    for (const CString& path : paths) {
        // Tested before each file, so the rest of a drop is abandoned once the frame's window has
        // gone.
        if (!app || !GetSafeHwnd())
            break;
        app->OpenDocumentFile(path);
    }
}

void CMainFrame::AddCommands()
{
    // Option toggles: each writes back the other state.
    SetCommandHandler(Cmd::AutoZOffset, [] {
        LONG value = 0;
        // Only an exact 1 counts as on. A stored 2 therefore becomes 1 at the first choice and 0
        // at the second, and a failed read writes nothing.
        if (ReadBlockLong(CFxBlock::kTipScan, CTipScan::ParamAutoZMode, &value))
            WriteBlockLong(CFxBlock::kTipScan, CTipScan::ParamAutoZMode, value == 1 ? 0 : 1);
    });
    // Enabled whenever the block is there, checked at 1: enabled only at 1, the option would be
    // locked off once it held anything else.
    SetUpdateRule(Cmd::AutoZOffset, [](CCmdUI* ui) {
        LONG value = 0;
        const bool found = ReadBlockLong(CFxBlock::kTipScan, CTipScan::ParamAutoZMode, &value);
        ui->Enable(found);
        ui->SetCheck(found && value == 1);
    });
    const std::array<std::pair<UINT, int>, 3> approachToggles = {{
        {Cmd::AutoStartStop, CTipApproach::ParamAutoStartStop},
        {Cmd::AutoReloadWorkspace, CTipApproach::ParamAutoReloadWorkspace},
        {Cmd::AutoReloadParameter, CTipApproach::ParamAutoReloadParameter},
    }};
    for (const auto& [command, id] : approachToggles) {
        // A structured binding cannot be captured by a lambda in C++17, so the id is copied into
        // an ordinary variable first; the copy also outlives the loop, as the handlers need.
        const int param = id;
        SetCommandHandler(command, [param] {
            LONG value = 0;
            // Unlike the Z offset above, any nonzero value counts as on here, so a stored 2
            // becomes 0 at once. The check mark in the rule follows the same reading.
            if (ReadBlockLong(CFxBlock::kTipApproach, param, &value))
                WriteBlockLong(CFxBlock::kTipApproach, param, value != 0 ? 0 : 1);
        });
        SetUpdateRule(command, [param](CCmdUI* ui) {
            LONG value = 0;
            const bool found = ReadBlockLong(CFxBlock::kTipApproach, param, &value);
            ui->Enable(found);
            ui->SetCheck(found && value != 0);
        });
    }

    // Cameras.
    for (const auto& [command, source] : {std::pair<UINT, LONG>{Cmd::SideViewCamera, 0}, {Cmd::TopViewCamera, 1}}) {
        const LONG wanted = source;
        // Only writes the parameter. The toolbar faces follow when the block's value-changed event
        // reaches OnMeassureSystemEvent.
        SetCommandHandler(command, [wanted] {
            WriteBlockLong(CFxBlock::kMeassureSystem, CMeassureSystem::ParamVideoSource, wanted);
        });
        SetUpdateRule(command, [wanted](CCmdUI* ui) {
            const bool enabled = HeadTypeIn({4, 6, 7, 9});
            ui->Enable(enabled);
            // Starts at a value that matches neither camera. The head type is tested first, so
            // with an unsuitable head the source is not read and neither entry is checked.
            LONG value = -1;
            ui->SetCheck(enabled && ReadBlockLong(CFxBlock::kMeassureSystem, CMeassureSystem::ParamVideoSource, &value) &&
                         value == wanted);
        });
    }

    // Tools: a second choice of the running tool ends it; a tool the area does not take ends
    // what runs there, with a beep.
    for (const SToolCommand& entry : kToolCommands) {
        // The table entry is captured by value, so the handler does not depend on the loop
        // variable.
        SetCommandHandler(entry.command, [entry] {
            CViewArea* area = CurrentArea();
            if (!area)
                return;
            if (RunsTool(area, entry.type)) {
                area->EndTool();
            } else if (area->SupportsTool(entry.type)) {
                // The tool is created only after the area has agreed to its type, so a refusal
                // leaves no object behind to be freed.
                area->SetTool(entry.create());
            } else {
                area->EndTool();
                MessageBeep(kRefusedToolBeep);
            }
        });
        // Enabled and checked are judged separately: the first asks what the area can take, the
        // second what it is running. Without an image both come out false.
        SetUpdateRule(entry.command, [entry](CCmdUI* ui) {
            const CViewArea* area = CurrentArea();
            ui->Enable(area && area->SupportsTool(entry.type));
            ui->SetCheck(RunsTool(area, entry.type) ? 1 : 0);
        });
    }

    // Panels.
    for (const SPanelCommand& entry : kPanelCommands) {
        SetCommandHandler(entry.command, [entry] {
            if (CPanel* panel = FindPanel(entry))
                panel->Show();
        });
        // The entry is enabled exactly while its panel can be found, so block panels grey out when
        // their block's panel is gone.
        SetUpdateRule(entry.command, [entry](CCmdUI* ui) { ui->Enable(FindPanel(entry) != nullptr); });
    }

    // Block dialogs.
    SetCommandHandler(Cmd::Diagnosis, [] {
        // The cast gives NULL both for a missing block and for one of another class, so the
        // command then does nothing. The other block dialogs below rely on the same test.
        if (auto* system = dynamic_cast<CMeassureSystem*>(FindFxBlock(CFxBlock::kMeassureSystem)))
            system->ShowDiagnosisDialog();
    });
    SetUpdateRule(Cmd::Diagnosis, [](CCmdUI* ui) { ui->Enable(HeadTypeIn({4, 6, 7, 9})); });
    SetCommandHandler(Cmd::OperatingMode, [] {
        if (auto* system = dynamic_cast<CMeassureSystem*>(FindFxBlock(CFxBlock::kMeassureSystem)))
            system->ShowOperatingModeDialog();
    });
    SetCommandHandler(Cmd::DfmModes, [] {
        if (auto* feedback = dynamic_cast<CFeedbackControl*>(FindFxBlock(CFxBlock::kFeedbackControl)))
            feedback->ShowModesDialog();
    });
    SetUpdateRule(Cmd::DfmModes, [](CCmdUI* ui) { ui->Enable(HeadTypeIn({6, 7})); });
    SetCommandHandler(Cmd::ConfigScan, [] {
        if (auto* scan = dynamic_cast<CTipScan*>(FindFxBlock(CFxBlock::kTipScan)))
            scan->ShowConfigDialog();
    });
    SetCommandHandler(Cmd::ConfigComPort, [] {
        if (auto* system = dynamic_cast<CMeassureSystem*>(FindFxBlock(CFxBlock::kMeassureSystem)))
            system->ConfigurePort();
    });
    // The application handles the sensor dialog; the frame has its rule.
    SetUpdateRule(Cmd::ConfigSensor, [](CCmdUI* ui) { ui->Enable(HeadTypeIn({4, 6, 7, 9})); });

    // The trace window.
    SetCommandHandler(Cmd::ShowTraceWindow, [] {
        TessaroApp* app = GetTessaroApp();
        CEventTraceDlg* trace = app ? app->GetTraceWindow() : nullptr;
        if (!trace || !trace->GetSafeHwnd())
            return;
        // Visibility alone decides, so a trace window hidden by its own close box is shown again
        // by the next choice, with its lines intact.
        if (trace->IsWindowVisible()) {
            trace->ShowWindow(SW_HIDE);
        } else {
            trace->ShowWindow(SW_SHOW);
            trace->BringWindowToTop();
        }
    });
    SetUpdateRule(Cmd::ShowTraceWindow, [](CCmdUI* ui) {
        TessaroApp* app = GetTessaroApp();
        CEventTraceDlg* trace = app ? app->GetTraceWindow() : nullptr;
        // Without a trace window the entry's check state is left untouched.
        if (trace && trace->GetSafeHwnd())
            ui->SetCheck(trace->IsWindowVisible() ? 1 : 0);
    });

    // The colour palette: the dialog edits a copy; OK makes it the application palette.
    SetCommandHandler(Cmd::ColorPalette, [this] {
        TessaroApp* app = GetTessaroApp();
        if (!app || !app->GetColorPalette())
            return;
        CColorPaletteDlg dialog(this);
        dialog.SetPalette(*app->GetColorPalette());
        if (dialog.DoModal() == IDOK)
            app->SetColorPalette(dialog.GetPalette());
    });

    // Exit: the frame's own close.
    SetCommandHandler(Cmd::AppExit, [this] { PostMessage(WM_CLOSE); });
}
