/*
 * Builds windows over computed sample data, operates them as a user would, and writes their
 * pictures as PNGs. MakeScene joins a data set, a top-level window, a data-set view and a buffer
 * view; Shoot and ShootPanel capture windows, while ShootExport draws the view into a bitmap. Each
 * capture that succeeds adds an entry to the list the Run functions return, and a failed one makes
 * them return an empty list, though PNGs written before it stay in the folder. The panel and tool
 * galleries also need the application's view panels, which they reach through the installed
 * services. Panels are shared with the application, so they are hidden again after a picture,
 * whereas a scene destroys its own window.
 */
#include "tests/demo/ViewScenes.h"

#include "core/AppServices.h"
#include "core/BaseWnd.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/PanelManager.h"
#include "platform/Dc.h"
#include "platform/Font.h"
#include "platform/GdiObject.h"
#include "platform/ImageCapture.h"
#include "platform/InputSimulation.h"
#include "platform/SystemMetrics.h"
#include "platform/Wnd.h"
#include "platform/WndClass.h"
#include "tests/support/VirtualTime.h"
#include "tools/AngleTool.h"
#include "tools/DistanceTool.h"
#include "tools/MeasureLengthTool.h"
#include "tools/SpecPathTool.h"
#include "tools/SpecPointTool.h"
#include "tools/ZoomAreaTool.h"
#include "views/BufferView.h"
#include "views/ColorPalette.h"
#include "views/ColorPaletteDlg.h"
#include "views/DataInfoPanel.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/ToolInfoPanel.h"
#include "views/ViewArea.h"
#include "views/ViewPanel.h"
#include "views/ViewTypes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace
{
// Points per line and lines per image alike, so sample coordinates run from 0 to 127.
constexpr int kSide = 128;

// Dispatches what is waiting, paints included.
void Pump()
{
    // Without services there is nobody to dispatch messages, and the call does nothing.
    if (CAppServices* services = GetAppServices()) {
        // Handling one message can leave others behind, so several rounds are run; the fixed count
        // keeps the wait bounded.
        for (int i = 0; i < 4; ++i)
            services->ProcessPendingMessages();
    }
}

// One channel of the test image, its samples shifted right by lag points.
void AddScanChannel(CDataSet& set, const char* name, int lag)
{
    // The count before adding is the index of the new channel: 0 for the first, 1 for the second.
    const int channel = set.GetChannelCount();
    set.AddChannel(name, -1, 0);
    set.SetFrameCount(channel, 1);
    set.CreateBuffer(channel, 0, kSide, kSide, 0);
    CDataBuffer* buffer = set.GetBuffer(channel, 0);
    buffer->SetDimName(0, "X*");
    buffer->SetDimUnit(0, "um");
    buffer->SetDimRange(0, 10.0);
    buffer->SetDimName(1, "Y*");
    buffer->SetDimUnit(1, "um");
    buffer->SetDimRange(1, 10.0);
    buffer->SetDimName(2, "Topography");
    buffer->SetDimUnit(2, "nm");
    // With the range below, the height axis runs from -50 to 50 nm.
    buffer->SetDimMin(2, -50.0);
    buffer->SetDimRange(2, 100.0);
    for (int line = 0; line < kSide; ++line) {
        signed char* row = buffer->GetLine(static_cast<WORD>(line));
        // With a lag of 3, column 10 takes the sample of column 7, and columns 0 to 3 all repeat
        // that of column 0, since there is nothing further left to read.
        for (int x = 0; x < kSide; ++x)
            row[x] = GalleryTestSample(std::max(0, x - lag), line);
    }
    // The samples were written through row pointers, so the buffer has to be told that its data
    // changed.
    buffer->SetDataChanged();
    buffer->SetCurLine(40);
    // Comes last, so that filling the buffer does not leave it marked as modified.
    buffer->SetModified(FALSE);
}

// The test image in channel 0; with backward, channel 1 holds the backward scan of the same
// lines, which trails the forward one a little as a real tip does.
std::unique_ptr<CDataSet> MakeTestDataSet(bool backward = false)
{
    auto set = std::make_unique<CDataSet>();
    AddScanChannel(*set, "ForwardScan", 0);
    if (backward)
        AddScanChannel(*set, "BackwardScan", 3);
    return set;
}

// A top-level face-coloured window holding one data-set view with one buffer view.
struct SScene
{
    // Declared before the frame and so destroyed after it: the views in the window refer to this
    // data.
    std::unique_ptr<CDataSet> data;
    std::unique_ptr<CWnd> frame;
    // Pointers into the window tree under the frame; the scene does not delete them itself.
    CDataSetView* setView = nullptr;
    CBufferView* view = nullptr;

    ~SScene()
    {
        // The window goes while the data and the frame object still exist. A frame whose creation
        // failed has no handle and is skipped.
        if (frame && frame->GetSafeHwnd())
            frame->DestroyWindow();
        // Handles the messages the destruction left waiting, before the members go.
        Pump();
    }
};

// The scene's own data when given, else the test image; the view's image size when given.
std::unique_ptr<SScene> MakeScene(WORD kind, int paletteMode, int graphMode = 1, UINT paletteLength = 256,
                                  std::unique_ptr<CDataSet> data = nullptr, WORD viewSize = 0)
{
    auto scene = std::make_unique<SScene>();
    // Data passed in is used as it is. Otherwise only the dual line view gets the second, backward
    // channel.
    scene->data = data ? std::move(data) : MakeTestDataSet(kind == CViewTypes::kDualLineView);
    scene->frame = std::make_unique<CWnd>();
    const char* face = RegisterWndClass(CS_DBLCLKS, nullptr, GetSysColorBrush(COLOR_3DFACE));
    // Returning null also destroys the half-built scene; its destructor finds no window handle
    // then. Callers must test the result.
    if (!scene->frame->Create(face, "View gallery", WS_POPUP | WS_VISIBLE, CRect(20, 20, 420, 420), nullptr, 0))
        return nullptr;
    scene->setView = new CDataSetView(scene->frame.get(), TRUE, TRUE, FALSE);
    scene->setView->MoveWindow(0, 0, 360, 380);
    CColorPalette palette;
    palette.SetLength(paletteLength);
    palette.SetMode(paletteMode);
    scene->setView->SetPalette(palette);
    // The data is set before the buffer view is added, and the automatic Z range is asked for only
    // after both.
    scene->setView->SetDataSet(scene->data.get());
    scene->view = new CBufferView(scene->setView, nullptr);
    scene->setView->AddView(scene->view, nullptr);
    scene->view->SetLineOperation(0);
    // 0 means that the caller asks for no size, and the view keeps the one it has.
    if (viewSize)
        scene->view->SetViewSize(viewSize);
    // As the operator's "Optimize" would.
    scene->view->SetZRange(scene->view->GetAutoZRange());
    scene->view->SetGraphMode(graphMode);
    scene->view->SetViewKind(kind);
    scene->setView->Activate();
    // Paints at once; the pump after it dispatches what is still waiting, so the caller can take a
    // picture straight away.
    scene->setView->UpdateWindow();
    Pump();
    return scene;
}

// Captures the window into folder/name. The shot is listed only after the PNG has been written, so
// an image without width or a failed write adds no entry.
bool Shoot(CWnd* wnd, const std::string& folder, const std::string& name, std::vector<SGalleryShot>& shots)
{
    const SRgbImage image = GetWindowImage(wnd);
    const std::string path = folder + "/" + name;
    if (image.width <= 0 || !WriteRgbPng(image, path.c_str()))
        return false;
    shots.push_back(SGalleryShot{name, image.width, image.height});
    return true;
}

// The scene's view drawn for export into a memory bitmap.
bool ShootExport(SScene& scene, const std::string& folder, const std::string& name, std::vector<SGalleryShot>& shots)
{
    // The picture is the view plus a margin of 10 pixels on each side, hence 20 more in both
    // directions and the drawing origin at 10, 10: a 300 x 200 view gives 320 x 220.
    const CSize size = GetWindowSize(scene.view);
    CClientDC screen(scene.frame.get());
    CDC memory;
    if (!memory.CreateCompatibleDC(&screen))
        return false;
    CBitmap bitmap;
    // Made compatible with the screen and not with the memory DC, which in GDI starts out with a
    // monochrome bitmap and would yield another one.
    bitmap.CreateCompatibleBitmap(&screen, size.cx + 20, size.cy + 20);
    CBitmap* old = memory.SelectObject(&bitmap);
    // A new bitmap has no defined contents, and the margin is not covered by the view's own area.
    memory.FillSolidRect(0, 0, size.cx + 20, size.cy + 20, RGB(255, 255, 255));
    scene.view->DrawTo(&memory, 10, 10, FALSE);
    // The bitmap is taken out of the DC before its pixels are read, and before it is destroyed,
    // which happens ahead of the DC because it was declared later.
    memory.SelectObject(old);
    const SRgbImage image = GetBitmapRgb(bitmap);
    const std::string path = folder + "/" + name;
    if (image.width <= 0 || !WriteRgbPng(image, path.c_str()))
        return false;
    shots.push_back(SGalleryShot{name, image.width, image.height});
    return true;
}
} // namespace

// Depends on nothing but x and y, so each run gives the same image. At 0, 0 the plane gives -20 -
// 10 = -30, the bumps and the pit are practically 0 there and the ripple is 0, so the sample is
// -30.
signed char GalleryTestSample(int x, int y)
{
    // Dividing by 127 and not 128 makes the last column exactly 1.0.
    const double u = x / static_cast<double>(kSide - 1);
    const double v = y / static_cast<double>(kSide - 1);
    double h = 40.0 * (u - 0.5) + 20.0 * (v - 0.5);
    // The divisor sets the width: the bump falls to 1/e at a distance of sqrt(0.01) = 0.1, about
    // 13 samples. The pit with 0.005 is narrower, about 9 samples.
    h += 70.0 * std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.65) * (v - 0.65)) / 0.01);
    h += 45.0 * std::exp(-((u - 0.72) * (u - 0.72) + (v - 0.3) * (v - 0.3)) / 0.02);
    h -= 60.0 * std::exp(-((u - 0.7) * (u - 0.7) + (v - 0.75) * (v - 0.75)) / 0.005);
    h += 8.0 * std::sin(u * 40.0) * std::cos(v * 25.0);
    // Limited before the cast, as a value outside -128 to 127 does not fit the sample type. The
    // bounds are long because lround returns long and clamp wants one type.
    return static_cast<signed char>(std::clamp(std::lround(h), -128L, 127L));
}

std::vector<SGalleryShot> RunViewGallery(const std::string& folder)
{
    std::vector<SGalleryShot> shots;
    // The last two fields have defaults, so a row names them only where it differs.
    struct SSpec
    {
        WORD kind;
        int mode;
        const char* name;
        int graphMode = 1;
        UINT paletteLength = 256;
    };
    // Nine rows with a window picture and an export each, plus the three dialogs below, make 21
    // shots in a complete run.
    const SSpec specs[] = {
        {CViewTypes::kTopView, CColorPalette::kModeBW, "topview-bw"},
        {CViewTypes::kTopView, CColorPalette::kModeColor, "topview-color"},
        {CViewTypes::kShadeView, CColorPalette::kModeBW, "shadeview-bw"},
        {CViewTypes::kShadeView, CColorPalette::kModeColor, "shadeview-color"},
        {CViewTypes::kLineView, CColorPalette::kModeColor, "lineview"},
        {CViewTypes::kDualLineView, CColorPalette::kModeColor, "duallineview"},
        {CViewTypes::k3DView, CColorPalette::kModeColor, "3dview-mode0-color", 0},
        {CViewTypes::k3DView, CColorPalette::kModeColor, "3dview-mode1-color"},
        {CViewTypes::k3DView, CColorPalette::kModeColor, "3dview-mode1-8entries", 1, 8},
    };
    for (const SSpec& spec : specs) {
        // Local to the loop body, so each scene is taken down before the next one is built.
        std::unique_ptr<SScene> scene = MakeScene(spec.kind, spec.mode, spec.graphMode, spec.paletteLength);
        if (!scene)
            return {};
        if (!Shoot(scene->setView, folder, std::string(spec.name) + ".png", shots))
            return {};
        if (!ShootExport(*scene, folder, std::string(spec.name) + "-export.png", shots))
            return {};
    }
    // The palette dialog in each of its three modes.
    const std::pair<int, const char*> dialogs[] = {
        {CColorPalette::kModeBW, "palettedlg-bw.png"},
        {CColorPalette::kModeColor, "palettedlg-color.png"},
        {CColorPalette::kModeLUT, "palettedlg-lut.png"},
    };
    for (const auto& [mode, name] : dialogs) {
        CColorPalette palette;
        palette.SetLength(256);
        palette.SetColor(210.0);
        palette.SetMode(mode);     // no table file: the "LUT" mode shows the grey ramp
        CColorPaletteDlg dialog;
        dialog.SetPalette(palette);
        // Created modeless: the loop goes on to take the picture instead of waiting for somebody
        // to close the dialog.
        if (!dialog.Create(CColorPaletteDlg::IDD, nullptr))
            return {};
        dialog.ShowWindow(SW_SHOW);
        Pump();
        // The result is kept and tested only after the dialog is destroyed, so a failed capture
        // leaves no window behind.
        const bool shot = Shoot(&dialog, folder, name, shots);
        dialog.DestroyWindow();
        Pump();
        if (!shot)
            return {};
    }
    return shots;
}

namespace
{
// Gives null without services, without a panel manager, when no panel is found, or when the panel
// is of another type than T. The caller borrows the panel and must not delete it.
template <class T>
T* FramePanel(DWORD id)
{
    CAppServices* services = GetAppServices();
    CPanelManager* panels = services ? services->GetViewPanels() : nullptr;
    return panels ? dynamic_cast<T*>(panels->FindPanel(id)) : nullptr;
}

// Puts the panel beside the scene, shows it and takes its picture; hidden again afterwards.
bool ShootPanel(CPanel* panel, const std::string& folder, const std::string& name, std::vector<SGalleryShot>& shots)
{
    // The scene's window ends at x = 420, so 440 leaves a gap of 20 pixels. SWP_NOSIZE makes the
    // two zero sizes ignored.
    panel->SetWindowPos(nullptr, 440, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    panel->Show();
    // Repaints the panel and its children at once, so the picture does not show contents from
    // before the last change.
    panel->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    const bool shot = Shoot(panel, folder, name, shots);
    // Hidden whether or not the capture worked; the caller gets the result afterwards.
    panel->ShowWindow(SW_HIDE);
    return shot;
}
} // namespace

std::vector<SGalleryShot> RunPanelGallery(const std::string& folder)
{
    std::vector<SGalleryShot> shots;
    auto* viewPanel = FramePanel<CViewPanel>(CPanelManager::kViewPanel);
    auto* infoPanel = FramePanel<CDataInfoPanel>(CPanelManager::kDataInfoPanel);
    auto* toolPanel = FramePanel<CToolInfoPanel>(CPanelManager::kToolInfoPanel);
    // All three panels are required before a window is built.
    if (!viewPanel || !infoPanel || !toolPanel)
        return {};
    std::unique_ptr<SScene> scene = MakeScene(CViewTypes::kTopView, CColorPalette::kModeColor);
    if (!scene)
        return {};
    CDataSet* data = scene->data.get();
    // The SetInfo calls that follow write into the group selected last, so the order of these
    // lines decides where an entry lands.
    data->SelectGroup("Scan");
    data->SetInfo("Points", "128");
    data->SetInfo("Lines", "128");
    data->SetInfo("XRange", "10um");
    data->SetInfo("YRange", "10um");
    // B0 is the degree sign in Latin-1 and Windows-1252, a single byte and not UTF-8.
    data->SetInfo("Rotation", "30\xB0");
    data->SetInfo("XOffset", "1.5um");
    data->SetInfo("ScanDir", "Up");
    data->SelectGroup("Calibration");
    data->SetInfo("Head", "Standard");
    data->SetInfo("Sensitivity", "2.5nm/V");
    // Done after the infos are filled in, so the panels meet a complete data set when they are
    // attached.
    AttachToViewPanels(scene->setView);
    scene->setView->Activate();
    if (!ShootPanel(viewPanel, folder, "viewpanel-topview.png", shots))
        return {};
    if (!ShootPanel(infoPanel, folder, "datainfopanel-scan.png", shots))
        return {};

    // Remembered because the panel belongs to the application; it is put back below, before the
    // result of the capture is tested.
    const BOOL popup = toolPanel->IsPopup();
    toolPanel->SetPopup(FALSE);
    toolPanel->CreateSectionView();
    if (CBufferView* section = toolPanel->GetSectionView()) {
        CDataBuffer* buffer = section->GetDataSet() ? section->GetDataSet()->GetBuffer(0, 0) : nullptr;
        // One line of 128 points, as a section is a single profile.
        if (buffer)
            buffer->Resize(kSide, 1, 0);
        // Confirms that the resize took effect: the loop below writes 128 samples into the row and
        // would run past the end of a shorter one.
        if (buffer && buffer->GetPoints() == kSide) {
            buffer->SetDimUnit(0, "um");
            buffer->SetDimRange(0, 10.0);
            buffer->SetDimUnit(2, "nm");
            buffer->SetDimMin(2, -50.0);
            buffer->SetDimRange(2, 100.0);
            signed char* row = buffer->GetLine(0);
            for (int x = 0; x < kSide; ++x)
                row[x] = GalleryTestSample(x, 40);
            buffer->SetDataChanged();
            buffer->SetCurLine(0);
        }
        // As the section tools set it up.
        section->SetLineOperation(0);
        section->SetViewKind(CViewTypes::kLineView);
    }
    toolPanel->SetXUnit("um");
    toolPanel->SetYUnit("um");
    toolPanel->SetZUnit("nm");
    toolPanel->EnableX();
    toolPanel->EnableY();
    toolPanel->EnableZ();
    toolPanel->SetXYZ(3.42, 6.87, 12.3456);
    toolPanel->SetInfo1Label("Length:");
    toolPanel->SetInfo1Unit("um");
    toolPanel->SetInfo1Value(4.71);
    toolPanel->ShowInfo1();
    const bool shot = ShootPanel(toolPanel, folder, "toolinfopanel-section.png", shots);
    toolPanel->Clear();
    toolPanel->SetPopup(popup);
    if (!shot)
        return {};
    return shots;
}

namespace
{
constexpr int kGradientSide = 64;
// Four screen pixels for each of the 64 samples.
constexpr WORD kGradientViewSize = 256;

// The gradient image: 64 x 64 over 6.4um, every sample of line l being l - 32 (nm).
std::unique_ptr<CDataSet> MakeGradientDataSet()
{
    auto set = std::make_unique<CDataSet>();
    set->AddChannel("ForwardScan", -1, 0);
    set->SetFrameCount(0, 1);
    set->CreateBuffer(0, 0, kGradientSide, kGradientSide, 0);
    CDataBuffer* buffer = set->GetBuffer(0, 0);
    const char* names[] = {"X", "Y", "Topography"};
    const char* units[] = {"um", "um", "nm"};
    const double minima[] = {0.0, 0.0, -128.0};
    // 6.4 um over 64 samples makes 0.1 um a sample in X and Y.
    const double ranges[] = {6.4, 6.4, 254.0};
    for (WORD dim = 0; dim < 3; ++dim) {
        buffer->SetDimName(dim, names[dim]);
        buffer->SetDimUnit(dim, units[dim]);
        buffer->SetDimMin(dim, minima[dim]);
        buffer->SetDimRange(dim, ranges[dim]);
    }
    for (WORD line = 0; line < kGradientSide; ++line)
        std::fill_n(buffer->GetLine(line), kGradientSide, static_cast<signed char>(line - kGradientSide / 2));
    buffer->SetDataChanged();
    buffer->SetModified(FALSE);
    return set;
}

// A point of the area by fractions of its size.
CPoint AreaPoint(CViewArea* area, double fx, double fy)
{
    // Fractions keep a gesture at the same place in an area of another size. The cast cuts off:
    // 0.15 of 256 pixels is 38.4 and becomes 38.
    const CSize size = GetClientSize(area);
    return CPoint(static_cast<LONG>(size.cx * fx), static_cast<LONG>(size.cy * fy));
}

// The pauses keep one gesture's presses from pairing with the next one's into a double click.
void ToolPress(CViewArea* area, double fx, double fy)
{
    SimulateMouse(area, WM_LBUTTONDOWN, AreaPoint(area, fx, fy));
}
// The default is a move with the left button held, as in a drag; pass 0 for a pointer that only
// hovers.
void ToolMove(CViewArea* area, double fx, double fy, UINT keys = MK_LBUTTON)
{
    SimulateMouse(area, WM_MOUSEMOVE, AreaPoint(area, fx, fy), keys);
}
void ToolRelease(CViewArea* area, double fx, double fy)
{
    // The pause follows the release, so it separates this gesture from the next without delaying
    // anything inside it; the pump then handles what is waiting.
    SimulateMouse(area, WM_LBUTTONUP, AreaPoint(area, fx, fy));
    RunFor(1000);
    Pump();
}
void ToolDrag(CViewArea* area, double fx0, double fy0, double fx1, double fy1)
{
    ToolPress(area, fx0, fy0);
    // A stop halfway gives the tool more than one move: a drag from 0.15, 0.8 to 0.65, 0.3 passes
    // through 0.4, 0.55.
    ToolMove(area, (fx0 + fx1) / 2, (fy0 + fy1) / 2);
    ToolMove(area, fx1, fy1);
    ToolRelease(area, fx1, fy1);
}
void ToolClick(CViewArea* area, double fx, double fy)
{
    ToolPress(area, fx, fy);
    ToolRelease(area, fx, fy);
}
} // namespace

std::vector<SGalleryShot> RunToolGallery(const std::string& folder)
{
    std::vector<SGalleryShot> shots;
    auto* toolPanel = FramePanel<CToolInfoPanel>(CPanelManager::kToolInfoPanel);
    if (!toolPanel)
        return {};
    const BOOL popup = toolPanel->IsPopup();
    toolPanel->SetPopup(FALSE);
    struct SSpec
    {
        const char* name;
        // A factory and not a finished tool: the tool is created only once its area exists and
        // goes straight to it.
        std::function<CTool*()> make;
        std::function<void(CViewArea*)> gesture;
    };
    const SSpec specs[] = {
        {"tool-length", [] { return new CMeasureLengthTool; },
         [](CViewArea* a) { ToolDrag(a, 0.15, 0.8, 0.65, 0.3); }},
        {"tool-distance", [] { return new CDistanceTool; },
         [](CViewArea* a) {
             ToolClick(a, 0.45, 0.3);
             // Between the two clicks the pointer moves with no button down, so the tool gets a
             // hover and not a drag.
             ToolMove(a, 0.55, 0.65, 0);
             ToolClick(a, 0.55, 0.65);
         }},
        {"tool-angle", [] { return new CAngleTool; },
         [](CViewArea* a) {
             ToolClick(a, 0.5, 0.6);
             ToolMove(a, 0.7, 0.25, 0);
             ToolClick(a, 0.7, 0.25);
         }},
        {"tool-zoom", [] { return new CZoomAreaTool(nullptr); },
         [](CViewArea* a) { ToolDrag(a, 0.25, 0.25, 0.7, 0.7); }},
        {"tool-specpath", [] { return new CSpecPathTool(nullptr); },
         [](CViewArea* a) { ToolDrag(a, 0.2, 0.7, 0.75, 0.35); }},
        {"tool-specpoint", [] { return new CSpecPointTool(nullptr); },
         [](CViewArea* a) {
             ToolClick(a, 0.6, 0.4);
             // The pointer rests on the point: its position is the readout.
             ToolMove(a, 0.6, 0.4, 0);
         }},
    };
    // Lives outside the loop, so an assignment builds the new scene first and then takes down the
    // old one; the zoom band after the loop uses the same variable.
    std::unique_ptr<SScene> scene;
    for (const SSpec& spec : specs) {
        scene = MakeScene(CViewTypes::kTopView, CColorPalette::kModeColor, 1, 256, MakeGradientDataSet(), kGradientViewSize);
        // Any missing link, be it the scene, the view or its area, ends in null and is handled by
        // the one test below.
        CViewArea* area = scene && scene->view->GetView() ? scene->view->GetView()->GetArea() : nullptr;
        if (!area)
            return {};
        area->SetTool(spec.make());
        spec.gesture(area);
        // The panel is captured only if the view's picture was written.
        const bool shot = Shoot(scene->setView, folder, std::string(spec.name) + ".png", shots) &&
                          ShootPanel(toolPanel, folder, std::string(spec.name) + "-toolinfo.png", shots);
        // The tool is taken off before the result is tested, so a failed capture does not leave it
        // on the area.
        area->SetTool(nullptr);
        if (!shot)
            return {};
    }
    // A zoom square in the middle of its drag: the XOR band over the image.
    scene = MakeScene(CViewTypes::kTopView, CColorPalette::kModeColor, 1, 256, MakeGradientDataSet(), kGradientViewSize);
    CViewArea* area = scene && scene->view->GetView() ? scene->view->GetView()->GetArea() : nullptr;
    if (!area)
        return {};
    area->SetTool(new CZoomAreaTool(nullptr));
    // Pressed and moved but not released, so the band is still up when the picture is taken.
    ToolPress(area, 0.2, 0.25);
    ToolMove(area, 0.45, 0.4);
    ToolMove(area, 0.65, 0.6);
    Pump();
    const bool shot = Shoot(scene->setView, folder, "tool-zoom-band.png", shots);
    // Ends the drag only after the capture and before the tool is removed.
    ToolRelease(area, 0.65, 0.6);
    area->SetTool(nullptr);
    // The scene goes first, then the panel is cleared and gets its former popup state back; the
    // capture's result is tested last.
    scene.reset();
    toolPanel->Clear();
    toolPanel->SetPopup(popup);
    if (!shot)
        return {};
    return shots;
}
