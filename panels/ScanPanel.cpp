#include "panels/ScanPanel.h"

#include "control/FxBlock.h"
#include "control/TipScan.h"
#include "core/AppServices.h"
#include "platform/Button.h"
#include "platform/Static.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/LineOperationList.h"
#include "views/ViewTypes.h"

namespace
{
constexpr int kFollowedEvents[] = {
    CTipScan::EventFrameUpStarted, CTipScan::EventFrameDownStarted, CTipScan::EventScanStarted,
    CTipScan::EventScanFinished,   CTipScan::EventCaptureStarted,   CTipScan::EventCaptureFinished,
};
// The hosted view sits below the controls, in pixels of the client area.
constexpr int kViewTop = 40;

void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CScanPanel::IDD))
        return;
    using P = CScanPanel;
    static const SDialogItem items[] = {
        {"Button", "Start", P::IDC_START, 7, 5, 40, 14, WS_TABSTOP | WS_VISIBLE},
        {"Static", "", P::IDC_STATUS, 54, 8, 120, 8, SS_LEFT | WS_VISIBLE},
    };
    RegisterDialogTemplate({CScanPanel::IDD, "Scan Panel", 0, 0, 200, 220, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, items});
}
} // namespace

CScanPanel::CScanPanel(CFxBlock* block, CWnd* parent) : CBlockPanel(IDD, block, parent)
{
    RegisterTemplate();
    Create();
}

BOOL CScanPanel::OnInitDialog()
{
    CPanel::OnInitDialog();
    Listen(kFollowedEvents);

    // The own copy of the application's palette, renewed when the application replaces it.
    if (CAppServices* app = GetAppServices()) {
        if (const CColorPalette* palette = app->GetColorPalette())
            m_palette = *palette;
        m_appEvents.Subscribe(app->GetEventSource(), CEventListener(this, &CScanPanel::OnAppEvent));
    }

    CreateDataSetView(kViewTop, CTipScan::ParamDataSet);
    m_dataSetView->SetPalette(m_palette);
    // The topography of the first scan channel, as a line view with axes.
    auto* view = new CBufferView(m_dataSetView, nullptr);
    view->SetFrame(0);
    view->SetChannel(1);
    view->SetLineOperation(CLineOperationList::kRaw);
    view->SetViewKind(CViewTypes::kLineView);
    view->SetGraphMode(1);
    m_dataSetView->AddView(view, nullptr);
    // And as an image, -20 to 20 in sample values.
    auto* image = new CBufferView(m_dataSetView, nullptr);
    image->SetChannel(1);
    image->SetFrame(0);
    image->SetZRange(CByteRange(-20, 20));
    image->SetLineOperation(CLineOperationList::kRaw);
    image->SetViewKind(CViewTypes::kTopView);
    image->SetGraphMode(1);
    m_dataSetView->AddView(image, nullptr);

    AddToPanelManager();
    return TRUE;
}

BOOL CScanPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (static_cast<int>(wParam & 0xFFFF) == IDC_START && m_block) {
        m_block->Trigger(m_scanning ? CTipScan::CmdStopScanning : CTipScan::CmdStartScanning);
        return TRUE;
    }
    return CPanel::OnCommand(wParam, lParam);
}

void CScanPanel::OnBlockEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case CTipScan::EventFrameUpStarted: ShowStatus("Frame up"); break;
    case CTipScan::EventFrameDownStarted: ShowStatus("Frame down"); break;
    case CTipScan::EventScanStarted:
        m_scanning = TRUE;
        SetDlgItemText(IDC_START, "Stop");
        ShowStatus("Scanning");
        break;
    case CTipScan::EventScanFinished:
        m_scanning = FALSE;
        SetDlgItemText(IDC_START, "Start");
        ShowStatus("");
        break;
    case CTipScan::EventCaptureStarted: ShowStatus("Capturing"); break;
    case CTipScan::EventCaptureFinished: ShowStatus(m_scanning ? "Scanning" : ""); break;
    default: break;
    }
}

void CScanPanel::OnAppEvent(CEventInfo* info)
{
    if (info->GetId() != CAppServices::kPaletteReplaced)
        return;
    if (CAppServices* app = GetAppServices()) {
        if (const CColorPalette* palette = app->GetColorPalette())
            m_palette = *palette;
    }
    if (m_dataSetView)
        m_dataSetView->SetPalette(m_palette);
}

void CScanPanel::ShowStatus(const char* text)
{
    m_status = text;
    SetDlgItemText(IDC_STATUS, text);
}

