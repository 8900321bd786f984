// The operator's session, first steps: the start, the panels, the scan's set-up, and a scan
// with its capture.
#include "tests/app/OperatorSession.h"

#include "app/AboutDlg.h"
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "app/resources/CommandIds.h"
#include "control/FxBlock.h"
#include "control/FxNet.h"
#include "control/FxValue.h"
#include "control/MeassureSystem.h"
#include "control/TipScan.h"
#include "core/BaseWnd.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/EventSource.h"
#include "core/Panel.h"
#include "core/PanelManager.h"
#include "core/Vector3.h"
#include "panels/ApproachPanel.h"
#include "panels/ProcessDlg.h"
#include "panels/ScanPanel.h"
#include "platform/Dc.h"
#include "platform/ImageCapture.h"
#include "platform/InputSimulation.h"
#include "platform/Menu.h"
#include "platform/Messages.h"
#include "platform/SystemMetrics.h"
#include "platform/ToolBar.h"
#include "platform/WindowImage.h"
#include "tests/control/TipScanDataSetCompare.h"
#include "tests/support/DrawnPicture.h"
#include "tests/support/app/AppSession.h"
#include "tests/support/app/ScreenLayout.h"
#include "views/BufferView.h"
#include "views/ColorPalette.h"
#include "views/DataSetView.h"
#include "views/LineView.h"
#include "views/TopView.h"
#include "views/ViewTypes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using App = AppSession;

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
    CString caption;           // the progress window's caption and text at 1006
    CString text;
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
            if (progress) {
                caption = progress->GetWindowText();
                progress->GetDlgItemText(CProcessDlg::IDC_TEXT, text);
            }
            Look();
        } else if (info->GetId() == CMeassureSystem::NotifySystemReady && loading && !ready) {
            ready = true;
            windowAfter1007 = progress != nullptr;
        } else if (info->GetId() == CFxBlock::NotifyValueChanged &&
                   *reinterpret_cast<const int*>(info->GetParam()) == CMeassureSystem::ParamWorkMode) {
            if (auto* panel = dynamic_cast<CApproachPanel*>(GetTessaroTestApp()->GetFxPanels()->FindPanel(CFxBlock::kTipApproach)))
                approachStatusAtWorkMode = panel->GetStatusText();
        }
    }
};
// The main window and every panel lie wholly on the session's screen with their frames, and no
// two of those that show overlap.
void ExpectWindowsApartOnTheScreen()
{
    ExpectFramesOnTheScreenApart(MainWindowAndPanels(), kSessionScreen);
}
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
    EXPECT_EQ(watch.caption, "Tessaro process window");
    EXPECT_EQ(watch.text, "Starting system. Please wait...");
    EXPECT_FALSE(watch.barShown);
    EXPECT_FALSE(watch.windowAfter1007);
    EXPECT_EQ(app.GetProgressWindow(), nullptr);
    EXPECT_EQ(app.GetErrorWindow(), nullptr);
    session.approachStatusAtWorkMode = watch.approachStatusAtWorkMode;
    ASSERT_TRUE(App::RunUntil(&App::IsReady, App::kStartMs, "ready"));

    // The workspace make run seeds is the system's default.
    const char* const panes[] = {"Ready", "Simulation", "Default_DFM.tqw", "unknown", "uncal.tqh", "DFM"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(App::Pane(i), panes[i]) << "pane " << i;
    EXPECT_TRUE(Contains(App::MenuItems("&Options"), "Show &Trace Window"));
    const std::vector<CString> panels = App::MenuItems("&Panels");
    EXPECT_FALSE(panels.empty());
    EXPECT_FALSE(Contains(panels, "Head Calibration Panel"));
    for (DWORD id : {CFxBlock::kTipApproach, CFxBlock::kTipScan, CFxBlock::kFeedbackControl, CFxBlock::kSpectroscopy})
        EXPECT_NE(app.GetFxPanels()->FindPanel(id), nullptr) << std::hex << id;
    for (DWORD id = 1; id <= 4; ++id)
        EXPECT_NE(app.GetViewPanels()->FindPanel(id), nullptr) << id;

    // The workspace shows the instrument panels, beside the main window that the seeded
    // placement shows at its size, not maximised.
    for (const char* title : {"Approach Panel", "Feedback Panel", "Scan Panel"}) {
        CWnd* panel = App::FindWindow(title);
        ASSERT_NE(panel, nullptr) << title;
        EXPECT_TRUE(panel->IsWindowVisible()) << title;
    }
    WINDOWPLACEMENT placement;
    ASSERT_TRUE(frame->GetWindowPlacement(&placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    ExpectWindowsApartOnTheScreen();
    SessionShot(session, "01-start");

    // After the picture: a window manager may still show a closed dialog's frame for a moment.
    CString version, system_;
    App::RunDialogs({[&](CWnd* dialog, CModalLoop& loop) {
                         dialog->GetDlgItemText(CAboutDlg::IDC_VERSION, version);
                         dialog->GetDlgItemText(CAboutDlg::IDC_SYSTEM, system_);
                         loop.End();
                     }},
                    [] { App::Command(Cmd::AppAbout); });
    EXPECT_EQ(version, "Version 2.3.1");
    EXPECT_EQ(system_, "Tessaro DFM System");
}

void SessionStepPanels(SOperatorSession& session)
{
    TessaroApp& app = *GetTessaroTestApp();
    struct SPanelKey
    {
        int key;
        const char* title;
    };
    // Closed, each comes back with its key where the workspace placed it.
    for (const SPanelKey& panel : {SPanelKey{1, "Approach Panel"}, {2, "Scan Panel"}, {3, "Feedback Panel"}}) {
        CWnd* window = App::FindWindow(panel.title);
        ASSERT_NE(window, nullptr) << panel.title;
        CRect placed;
        window->GetWindowRect(&placed);
        window->SendMessage(WM_CLOSE);
        EXPECT_FALSE(window->IsWindowVisible()) << panel.title;
        App::Key(VK_F(panel.key), FCONTROL);
        App::RunFor(10);
        EXPECT_TRUE(window->IsWindowVisible()) << panel.title;
        // A window manager reports the window's place anew once the display shows it again.
        WaitForShownWindowsOnDisplay();
        CRect shown;
        window->GetWindowRect(&shown);
        EXPECT_EQ(shown, placed) << panel.title;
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

    // The View panel too has its own place.
    ExpectWindowsApartOnTheScreen();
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

namespace
{
constexpr int kZMin = -20;
constexpr int kZMax = 20;
// Far more than one 64 x 64 frame forward and backward takes on the simulator.
constexpr int kFrameMs = 120000;

// The palette entry of a sample in an image under the Z range [zmin, zmax] of n entries: the
// lowest entry up to zmin, the highest above zmax, n - 2 equal steps from zmin + 1 between.
int SampleEntry(int sample, int zmin, int zmax, int n)
{
    if (sample < zmin + 1)
        return 0;
    if (sample > zmax)
        return n - 1;
    return static_cast<int>((sample - (zmin + 1)) / (static_cast<double>(zmax - zmin) / (n - 2)));
}

COLORREF EntryColour(CColorPalette& palette, int index)
{
    PALETTEENTRY entry{};
    palette.GetPalette()->GetPaletteEntries(static_cast<UINT>(index), 1, &entry);
    return RGB(entry.peRed, entry.peGreen, entry.peBlue);
}

// What the line view's area shows when it shows the line: its face and the line's curve, drawn
// as for an export, which leaves the window alone.
SRgbImage ProfileImage(CLineView* view, WORD line)
{
    CWnd* area = view->GetArea();
    return GetDrawnPicture(area, GetClientSize(area), GetSysColor(COLOR_3DFACE),
                           [&](CDC& dc) { view->DrawProfile(&dc, line, 0, 0, FALSE); });
}

// The Scan panel's toolbar at each TipScan event, as the panel left it, and the lines of the
// scan as they arrive.
struct SScanWatch
{
    struct SState
    {
        int event = 0;
        CString start;
        BOOL startEnabled = FALSE;
        BOOL startChecked = FALSE;
        BOOL finishChecked = FALSE;
        BOOL photoChecked = FALSE;
    };
    static constexpr int kEvents[] = {CTipScan::EventFrameUpStarted, CTipScan::EventFrameDownStarted,
                                      CTipScan::EventScanStarted,    CTipScan::EventScanFinished,
                                      CTipScan::EventCaptureStarted, CTipScan::EventCaptureFinished};

    CScanPanel* panel = nullptr;
    CFxBlock* block = nullptr;
    CTopView* top = nullptr;
    CBufferView* image = nullptr;
    std::vector<SState> states;
    int frames = 0;
    std::vector<int> linesOfFirstFrame;
    int lineEvents = 0;              // lines announced so far, the last one
    int lastLine = -1;
    std::vector<int> wrongRows;      // lines whose row did not hold their colours
    CDataSet atCapture;              // the block's data set as the capture finished
    int documentsAtCapture = -1;

    SState& Last() { return states.back(); }
    CToolBar& Bar() { return panel->GetToolBar(); }
    CString ButtonText(UINT id) { return Bar().GetButtonText(Bar().CommandToIndex(id)); }

    void OnEvent(CEventInfo* info)
    {
        SState state;
        state.event = info->GetId();
        state.start = ButtonText(CScanPanel::ID_START);
        state.startEnabled = Bar().IsButtonEnabled(CScanPanel::ID_START);
        state.startChecked = Bar().IsButtonChecked(CScanPanel::ID_START);
        state.finishChecked = Bar().IsButtonChecked(CScanPanel::ID_FINISH);
        state.photoChecked = Bar().IsButtonChecked(CScanPanel::ID_PHOTO);
        states.push_back(state);
        if (state.event == CTipScan::EventFrameUpStarted || state.event == CTipScan::EventFrameDownStarted)
            ++frames;
        if (state.event == CTipScan::EventCaptureFinished) {
            CFxValue value(static_cast<void*>(nullptr));
            if (auto* set = static_cast<CDataSet*>(block->GetValue(value, CTipScan::ParamDataSet).GetPointer()))
                atCapture.CopyFrom(set, TRUE, TRUE);
            documentsAtCapture = GetTessaroTestApp()->GetDocumentCount();
        }
    }
    // After the view's own handler has written the line's row.
    void OnBuffer(CEventInfo* info)
    {
        if (info->GetId() != CDataBuffer::kLineChanged || !top->GetOffscreenBitmap())
            return;
        CDataBuffer* buffer = top->GetBuffer();
        const int line = buffer->GetCurLine();
        ++lineEvents;
        lastLine = line;
        if (frames == 1)
            linesOfFirstFrame.push_back(line);
        const SRgbImage bitmap = GetBitmapRgb(*top->GetOffscreenBitmap());
        const int row = buffer->GetLines() - 1 - line;
        CColorPalette& palette = *image->GetPalette();
        const int n = static_cast<int>(palette.GetLength());
        for (int x = 0; x < buffer->GetPoints(); ++x) {
            const int entry = SampleEntry(buffer->GetLine(static_cast<WORD>(line))[x], kZMin, kZMax, n);
            if (bitmap.At(x, row) != EntryColour(palette, entry)) {
                wrongRows.push_back(line);
                break;
            }
        }
    }
    void Listen(bool on)
    {
        for (int event : kEvents) {
            if (on)
                block->Subscribe(event, CEventListener(this, &SScanWatch::OnEvent));
            else
                block->Unsubscribe(event, CEventListener(this, &SScanWatch::OnEvent));
        }
        if (on)
            top->GetBuffer()->AddListener(CEventListener(this, &SScanWatch::OnBuffer));
        else
            top->GetBuffer()->RemoveListener(CEventListener(this, &SScanWatch::OnBuffer));
    }
    const SState* Find(int event) const
    {
        for (const SState& state : states)
            if (state.event == event)
                return &state;
        return nullptr;
    }
};

CString ButtonText(CToolBar& bar)
{
    return bar.GetButtonText(bar.CommandToIndex(CScanPanel::ID_START));
}

int CountEvents(const SScanWatch& watch, int event)
{
    return static_cast<int>(std::count_if(watch.states.begin(), watch.states.end(),
                                          [event](const SScanWatch::SState& state) { return state.event == event; }));
}

// The info of that name in any group of the data set; empty when there is none.
CString InfoOf(CDataSet& set, const char* name)
{
    for (int g = 0; g < set.GetGroupCount(); ++g) {
        const CString value = set.GetGroupInfo(set.GetGroupName(g), name).GetCString();
        if (!value.IsEmpty())
            return value;
    }
    return CString();
}
} // namespace

void SessionStepScanAndCapture(SOperatorSession& session)
{
    TessaroApp& app = *GetTessaroTestApp();
    auto* panel = dynamic_cast<CScanPanel*>(app.GetFxPanels()->FindPanel(CFxBlock::kTipScan));
    ASSERT_NE(panel, nullptr);
    CDataSetView* setView = panel->GetDataSetView();
    ASSERT_NE(setView, nullptr);
    ASSERT_EQ(setView->GetViewCount(), 2);
    auto* line = dynamic_cast<CLineView*>(setView->GetViewAt(0)->GetView());
    auto* top = dynamic_cast<CTopView*>(setView->GetViewAt(1)->GetView());
    ASSERT_NE(line, nullptr);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top->GetBuffer(), nullptr);
    ASSERT_EQ(top->GetBuffer(), line->GetBuffer());
    EXPECT_EQ(setView->GetViewAt(1)->GetZRange().GetMin(), kZMin);
    EXPECT_EQ(setView->GetViewAt(1)->GetZRange().GetMax(), kZMax);
    session.scanPanel = panel;
    session.scanTopView = top;

    SScanWatch watch;
    watch.panel = panel;
    watch.block = panel->GetBlock();
    watch.top = top;
    watch.image = setView->GetViewAt(1);
    watch.Listen(true);
    struct SStopWatching
    {
        SScanWatch& watch;
        ~SStopWatching() { watch.Listen(false); }
    } stop{watch};

    // Start: the panel waits for the scan, then shows it running.
    ASSERT_TRUE(SimulateToolBarClick(&panel->GetToolBar(), CScanPanel::ID_START));
    ASSERT_TRUE(App::RunUntil([&] { return watch.frames >= 1; }, kFrameMs, "the first frame"));
    const SScanWatch::SState* started = watch.Find(CTipScan::EventScanStarted);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->start, "Wait");
    EXPECT_FALSE(started->startEnabled);
    EXPECT_FALSE(started->startChecked);
    EXPECT_EQ(watch.Last().start, "Stop");
    EXPECT_TRUE(watch.Last().startEnabled);
    EXPECT_TRUE(watch.Last().startChecked);

    // Half a frame, line by line: each line in its row, and in the line view once shown.
    const WORD lines = top->GetBuffer()->GetLines();
    int looked = 0;
    std::vector<int> wrongProfiles;
    const auto lookAtLineView = [&] {
        if (watch.lineEvents == looked)
            return;
        looked = watch.lineEvents;
        const SRgbImage shown = GetWindowImage(line->GetArea());
        if (shown != ProfileImage(line, static_cast<WORD>(watch.lastLine)))
            wrongProfiles.push_back(watch.lastLine);
    };
    ASSERT_TRUE(App::RunUntil(
        [&] {
            lookAtLineView();
            return watch.linesOfFirstFrame.size() >= lines / 2u;
        },
        kFrameMs, "half of the first frame"));
    EXPECT_EQ(wrongProfiles, std::vector<int>());
    for (size_t i = 0; i < watch.linesOfFirstFrame.size(); ++i)
        EXPECT_EQ(watch.linesOfFirstFrame[i], static_cast<int>(i));
    // A line view that showed every line alike would prove nothing.
    EXPECT_NE(ProfileImage(line, 0), ProfileImage(line, static_cast<WORD>(lines / 2 - 1)));

    // Photo in mid-frame: the capture waits for the frame's end.
    const int documents = app.GetDocumentCount();
    ASSERT_TRUE(SimulateToolBarClick(&panel->GetToolBar(), CScanPanel::ID_PHOTO));
    SessionShot(session, "06-midframe");
    const SScanWatch::SState* photo = watch.Find(CTipScan::EventCaptureStarted);
    ASSERT_NE(photo, nullptr);
    EXPECT_TRUE(photo->photoChecked);
    EXPECT_EQ(app.GetDocumentCount(), documents);
    ASSERT_TRUE(App::RunUntil(
        [&] {
            lookAtLineView();
            return watch.Find(CTipScan::EventCaptureFinished) != nullptr;
        },
        kFrameMs, "the capture"));
    EXPECT_FALSE(watch.Find(CTipScan::EventCaptureFinished)->photoChecked);
    EXPECT_EQ(watch.linesOfFirstFrame.size(), static_cast<size_t>(lines));
    EXPECT_EQ(watch.wrongRows, std::vector<int>());
    ASSERT_EQ(watch.documentsAtCapture, documents + 1);
    TessaroDoc* capture = app.GetDocument(documents);
    ASSERT_NE(capture, nullptr);
    session.capture = capture;
    session.captureTitle = capture->GetTitle();
    // The two Bode plots of the frequency search came first.
    EXPECT_EQ(session.captureTitle, "tqData3");

    ExpectSameDataSet(*capture->GetDataSet(), watch.atCapture);
    EXPECT_EQ(InfoOf(*capture->GetDataSet(), "Date"), "17-05-2024");
    EXPECT_EQ(InfoOf(*capture->GetDataSet(), "Time"), "10:30:00");
    ASSERT_NE(capture->GetView(), nullptr);
    CDataSetView* captured = capture->GetView()->GetDataSetView();
    ASSERT_NE(captured, nullptr);
    ASSERT_EQ(captured->GetViewCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CBufferView* mine = captured->GetViewAt(i);
        CBufferView* shown = setView->GetViewAt(i);
        EXPECT_EQ(mine->GetViewKind(), shown->GetViewKind());
        EXPECT_EQ(mine->GetFrame(), shown->GetFrame());
        EXPECT_EQ(mine->GetChannel(), shown->GetChannel());
        EXPECT_EQ(mine->GetZRange().GetMin(), shown->GetZRange().GetMin());
        EXPECT_EQ(mine->GetZRange().GetMax(), shown->GetZRange().GetMax());
        EXPECT_NE(mine->GetBuffer(), shown->GetBuffer());
    }
    EXPECT_EQ(captured->GetViewAt(0)->GetViewKind(), CViewTypes::kLineView);
    EXPECT_EQ(captured->GetViewAt(1)->GetViewKind(), CViewTypes::kTopView);
    SessionShot(session, "06-capture");

    // Finish: the frame running ends the scan.
    const int framesAtFinish = watch.frames;
    ASSERT_TRUE(SimulateToolBarClick(&panel->GetToolBar(), CScanPanel::ID_FINISH));
    EXPECT_TRUE(panel->GetToolBar().IsButtonChecked(CScanPanel::ID_FINISH));
    ASSERT_TRUE(App::RunUntil(
        [&] {
            lookAtLineView();
            return watch.Find(CTipScan::EventScanFinished) != nullptr;
        },
        2 * kFrameMs, "the end of the scan"));
    // Both frames, every line.
    EXPECT_EQ(watch.lineEvents, 2 * lines);
    EXPECT_EQ(watch.wrongRows, std::vector<int>());
    EXPECT_EQ(wrongProfiles, std::vector<int>());
    EXPECT_EQ(watch.frames, framesAtFinish);
    CToolBar& bar = panel->GetToolBar();
    EXPECT_EQ(bar.GetButtonText(bar.CommandToIndex(CScanPanel::ID_START)), "Start");
    EXPECT_TRUE(bar.IsButtonEnabled(CScanPanel::ID_START));
    EXPECT_FALSE(bar.IsButtonChecked(CScanPanel::ID_START));
    EXPECT_FALSE(bar.IsButtonChecked(CScanPanel::ID_FINISH));
    EXPECT_EQ(session.app.LastTraceLine("Cmd : "), "Cmd : InitPlane()");

    // A new range applied in mid-frame, then Stop at once: the scan stops then, not after the
    // frame has run out. The range goes back while idle.
    const CString range = App::Text("Scan Panel", CScanPanel::IDC_SCANRANGE);
    const int linesBefore = watch.lineEvents;
    ASSERT_TRUE(SimulateToolBarClick(&bar, CScanPanel::ID_START));
    ASSERT_TRUE(App::RunUntil([&] { return watch.lineEvents >= linesBefore + 4 && ButtonText(bar) == "Stop"; }, kFrameMs,
                              "a few lines of a new frame"));
    const int finishedBefore = CountEvents(watch, CTipScan::EventScanFinished);
    ASSERT_TRUE(App::TypeInto("Scan Panel", CScanPanel::IDC_SCANRANGE, "8"));
    ASSERT_TRUE(App::Click("Scan Panel", CScanPanel::IDC_APPLY));
    ASSERT_TRUE(SimulateToolBarClick(&bar, CScanPanel::ID_START));
    EXPECT_TRUE(App::RunUntil([&] { return ButtonText(bar) == "Start"; }, 1000, "\"Start\" after the Stop"));
    EXPECT_EQ(CountEvents(watch, CTipScan::EventScanFinished), finishedBefore + 1);
    App::RunFor(2000);
    EXPECT_EQ(ButtonText(bar), "Start");
    EXPECT_EQ(session.app.LastTraceLine("Cmd : "), "Cmd : InitPlane()");
    ASSERT_TRUE(App::TypeInto("Scan Panel", CScanPanel::IDC_SCANRANGE, range.GetString()));
    ASSERT_TRUE(App::Click("Scan Panel", CScanPanel::IDC_APPLY));
    App::RunFor(500);
    EXPECT_EQ(App::Text("Scan Panel", CScanPanel::IDC_SCANRANGE), range);
}
