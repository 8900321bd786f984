#include "panels/ScanPanel.h"

#include "control/FxBlock.h"
#include "control/TipScan.h"
#include "core/AppServices.h"
#include "core/DataSet.h"
#include "core/PanelManager.h"
#include "platform/Button.h"
#include "platform/Static.h"
#include "views/BufferView.h"
#include "views/ColorPalette.h"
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

CScanPanel::CScanPanel(CFxBlock* block, CWnd* parent) : CPanel(IDD, parent), m_block(block)
{
    RegisterTemplate();
    Create();
}

CScanPanel::~CScanPanel()
{
    Unlisten();
}

BOOL CScanPanel::ReadIni(CProfileSection*, CStringValue)
{
    return TRUE;
}

BOOL CScanPanel::WriteIni(CProfileSection*, CStringValue)
{
    return TRUE;
}

BOOL CScanPanel::OnInitDialog()
{
    CPanel::OnInitDialog();
    if (m_block) {
        m_block->AddListener(CEventListener(this, &CScanPanel::OnBlockNotify));
        for (int event : kFollowedEvents)
            m_block->Subscribe(event, CEventListener(this, &CScanPanel::OnBlockEvent));
        m_listening = TRUE;
    }

    // The own copy of the application's palette, renewed when the application replaces it.
    if (CAppServices* app = GetAppServices()) {
        if (const CColorPalette* palette = app->GetColorPalette())
            m_palette = *palette;
        m_appEvents = app->GetEventSource();
        if (m_appEvents)
            m_appEvents->AddListener(CEventListener(this, &CScanPanel::OnAppEvent));
    }

    CRect client;
    GetClientRect(&client);
    m_dataSetView = new CDataSetView(this, TRUE, TRUE, FALSE);
    m_dataSetView->MoveTo(0, kViewTop);
    m_dataSetView->Resize(client.Width(), client.Height() - kViewTop);
    m_dataSetView->SetPalette(m_palette);
    CFxValue value(0L);
    if (m_block)
        m_dataSetView->SetDataSet(static_cast<CDataSet*>(m_block->GetValue(value, CTipScan::ParamDataSet).GetPointer()));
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

    CAppServices* app = GetAppServices();
    if (app && app->GetFxPanels() && m_block)
        app->GetFxPanels()->AddPanel(this, m_block->GetKind());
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
    case 1: ShowStatus("Frame up"); break;
    case 2: ShowStatus("Frame down"); break;
    case 4:
        m_scanning = TRUE;
        SetDlgItemText(IDC_START, "Stop");
        ShowStatus("Scanning");
        break;
    case 5:
        m_scanning = FALSE;
        SetDlgItemText(IDC_START, "Start");
        ShowStatus("");
        break;
    case 6: ShowStatus("Capturing"); break;
    case 7: ShowStatus(m_scanning ? "Scanning" : ""); break;
    default: break;
    }
}

void CScanPanel::OnBlockNotify(CEventInfo* info)
{
    // The block ends before its panel only when the panel was never handed back.
    if (info->GetId() == CFxBlock::NotifyDestroyed) {
        m_listening = FALSE;
        m_block = nullptr;
    }
}

void CScanPanel::OnAppEvent(CEventInfo* info)
{
    if (info->GetId() == 1) {
        m_appEvents = nullptr;
        return;
    }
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

void CScanPanel::OnDestroy()
{
    Unlisten();
    if (m_dataSetView) {
        CDataSetView* view = m_dataSetView;
        m_dataSetView = nullptr;
        view->DestroyWindow();
    }
    CPanel::OnDestroy();
}

void CScanPanel::Unlisten()
{
    if (m_appEvents) {
        m_appEvents->RemoveListener(CEventListener(this, &CScanPanel::OnAppEvent));
        m_appEvents = nullptr;
    }
    if (!m_listening || !m_block)
        return;
    m_listening = FALSE;
    m_block->RemoveListener(CEventListener(this, &CScanPanel::OnBlockNotify));
    for (int event : kFollowedEvents)
        m_block->Unsubscribe(event, CEventListener(this, &CScanPanel::OnBlockEvent));
}
