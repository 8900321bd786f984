#include "tests/demo/ViewScenes.h"

#include "core/AppServices.h"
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
#include "views/BufferView.h"
#include "views/ColorPalette.h"
#include "views/ColorPaletteDlg.h"
#include "views/DataInfoPanel.h"
#include "views/DataSetView.h"
#include "views/ToolInfoPanel.h"
#include "views/ViewPanel.h"
#include "views/ViewTypes.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr int kSide = 128;

// Dispatches what is waiting, paints included.
void Pump()
{
    if (CAppServices* services = GetAppServices()) {
        for (int i = 0; i < 4; ++i)
            services->ProcessPendingMessages();
    }
}

// One channel of the test image, its samples shifted right by lag points.
void AddScanChannel(CDataSet& set, const char* name, int lag)
{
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
    buffer->SetDimMin(2, -50.0);
    buffer->SetDimRange(2, 100.0);
    for (int line = 0; line < kSide; ++line) {
        signed char* row = buffer->GetLine(static_cast<WORD>(line));
        for (int x = 0; x < kSide; ++x)
            row[x] = GalleryTestSample(std::max(0, x - lag), line);
    }
    buffer->SetDataChanged();
    buffer->SetCurLine(40);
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
    std::unique_ptr<CDataSet> data;
    std::unique_ptr<CWnd> frame;
    CDataSetView* setView = nullptr;
    CBufferView* view = nullptr;

    ~SScene()
    {
        if (frame && frame->GetSafeHwnd())
            frame->DestroyWindow();
        Pump();
    }
};

std::unique_ptr<SScene> MakeScene(WORD kind, int paletteMode, int graphMode = 1, UINT paletteLength = 256)
{
    auto scene = std::make_unique<SScene>();
    scene->data = MakeTestDataSet(kind == CViewTypes::kDualLineView);
    scene->frame = std::make_unique<CWnd>();
    const char* face = RegisterWndClass(CS_DBLCLKS, nullptr, GetSysColorBrush(COLOR_3DFACE));
    if (!scene->frame->Create(face, "View gallery", WS_POPUP | WS_VISIBLE, CRect(20, 20, 420, 420), nullptr, 0))
        return nullptr;
    scene->setView = new CDataSetView(scene->frame.get(), TRUE, TRUE, FALSE);
    scene->setView->MoveWindow(0, 0, 360, 380);
    CColorPalette palette;
    palette.SetLength(paletteLength);
    palette.SetMode(paletteMode);
    scene->setView->SetPalette(palette);
    scene->setView->SetDataSet(scene->data.get());
    scene->view = new CBufferView(scene->setView, nullptr);
    scene->setView->AddView(scene->view, nullptr);
    scene->view->SetLineOperation(0);
    // As the operator's "Optimize" would.
    scene->view->SetZRange(scene->view->GetAutoZRange());
    scene->view->SetGraphMode(graphMode);
    scene->view->SetViewKind(kind);
    scene->setView->Activate();
    scene->setView->UpdateWindow();
    Pump();
    return scene;
}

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
    const CSize size = GetWindowSize(scene.view);
    CClientDC screen(scene.frame.get());
    CDC memory;
    if (!memory.CreateCompatibleDC(&screen))
        return false;
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, size.cx + 20, size.cy + 20);
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, size.cx + 20, size.cy + 20, RGB(255, 255, 255));
    scene.view->DrawTo(&memory, 10, 10, FALSE);
    memory.SelectObject(old);
    const SRgbImage image = GetBitmapRgb(bitmap);
    const std::string path = folder + "/" + name;
    if (image.width <= 0 || !WriteRgbPng(image, path.c_str()))
        return false;
    shots.push_back(SGalleryShot{name, image.width, image.height});
    return true;
}
} // namespace

signed char GalleryTestSample(int x, int y)
{
    const double u = x / static_cast<double>(kSide - 1);
    const double v = y / static_cast<double>(kSide - 1);
    double h = 40.0 * (u - 0.5) + 20.0 * (v - 0.5);
    h += 70.0 * std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.65) * (v - 0.65)) / 0.01);
    h += 45.0 * std::exp(-((u - 0.72) * (u - 0.72) + (v - 0.3) * (v - 0.3)) / 0.02);
    h -= 60.0 * std::exp(-((u - 0.7) * (u - 0.7) + (v - 0.75) * (v - 0.75)) / 0.005);
    h += 8.0 * std::sin(u * 40.0) * std::cos(v * 25.0);
    return static_cast<signed char>(std::clamp(std::lround(h), -128L, 127L));
}

std::vector<SGalleryShot> RunViewGallery(const std::string& folder)
{
    std::vector<SGalleryShot> shots;
    struct SSpec
    {
        WORD kind;
        int mode;
        const char* name;
        int graphMode = 1;
        UINT paletteLength = 256;
    };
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
        if (!dialog.Create(CColorPaletteDlg::IDD, nullptr))
            return {};
        dialog.ShowWindow(SW_SHOW);
        Pump();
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
    panel->SetWindowPos(nullptr, 440, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    panel->Show();
    panel->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    const bool shot = Shoot(panel, folder, name, shots);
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
    if (!viewPanel || !infoPanel || !toolPanel)
        return {};
    std::unique_ptr<SScene> scene = MakeScene(CViewTypes::kTopView, CColorPalette::kModeColor);
    if (!scene)
        return {};
    CDataSet* data = scene->data.get();
    data->SelectGroup("Scan");
    data->SetInfo("Points", "128");
    data->SetInfo("Lines", "128");
    data->SetInfo("XRange", "10um");
    data->SetInfo("YRange", "10um");
    data->SetInfo("Rotation", "30\xB0");
    data->SetInfo("XOffset", "1.5um");
    data->SetInfo("ScanDir", "Up");
    data->SelectGroup("Calibration");
    data->SetInfo("Head", "Standard");
    data->SetInfo("Sensitivity", "2.5nm/V");
    AttachToViewPanels(scene->setView);
    scene->setView->Activate();
    if (!ShootPanel(viewPanel, folder, "viewpanel-topview.png", shots))
        return {};
    if (!ShootPanel(infoPanel, folder, "datainfopanel-scan.png", shots))
        return {};

    const BOOL popup = toolPanel->IsPopup();
    toolPanel->SetPopup(FALSE);
    toolPanel->CreateSectionView();
    if (CBufferView* section = toolPanel->GetSectionView()) {
        CDataBuffer* buffer = section->GetDataSet() ? section->GetDataSet()->GetBuffer(0, 0) : nullptr;
        if (buffer)
            buffer->Resize(kSide, 1, 0);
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
