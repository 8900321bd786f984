#include "panels/SpecPanel.h"

#include "control/FxBlock.h"
#include "control/Spectroscopy.h"
#include "core/AppServices.h"
#include "core/DataSet.h"
#include "core/PanelManager.h"
#include "views/DataSetView.h"

namespace
{

void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CSpecPanel::IDD))
        return;
    RegisterDialogTemplate(
        {CSpecPanel::IDD, "Spectroscopy Panel", 0, 0, 200, 180, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, {}});
}
} // namespace

CSpecPanel::CSpecPanel(CFxBlock* block, CWnd* parent) : CPanel(IDD, parent), m_block(block)
{
    RegisterTemplate();
    Create();
}

CSpecPanel::~CSpecPanel()
{
    Unlisten();
}

BOOL CSpecPanel::ReadIni(CProfileSection*, CStringValue)
{
    return TRUE;
}

BOOL CSpecPanel::WriteIni(CProfileSection*, CStringValue)
{
    return TRUE;
}

BOOL CSpecPanel::OnInitDialog()
{
    CPanel::OnInitDialog();
    if (m_block) {
        m_block->AddListener(CEventListener(this, &CSpecPanel::OnBlockNotify));
        m_listening = TRUE;
    }

    CRect client;
    GetClientRect(&client);
    m_dataSetView = new CDataSetView(this, TRUE, TRUE, FALSE);
    m_dataSetView->Resize(client.Width(), client.Height());
    CFxValue value(0L);
    if (m_block)
        m_dataSetView->SetDataSet(static_cast<CDataSet*>(m_block->GetValue(value, CSpectroscopy::ParamDataSet).GetPointer()));

    CAppServices* app = GetAppServices();
    if (app && app->GetFxPanels() && m_block)
        app->GetFxPanels()->AddPanel(this, m_block->GetKind());
    return TRUE;
}

void CSpecPanel::OnBlockNotify(CEventInfo* info)
{
    // The block ends before its panel only when the panel was never handed back.
    if (info->GetId() == CFxBlock::NotifyDestroyed) {
        m_listening = FALSE;
        m_block = nullptr;
    }
}

void CSpecPanel::OnDestroy()
{
    Unlisten();
    if (m_dataSetView) {
        CDataSetView* view = m_dataSetView;
        m_dataSetView = nullptr;
        view->DestroyWindow();
    }
    CPanel::OnDestroy();
}

void CSpecPanel::Unlisten()
{
    if (m_listening && m_block)
        m_block->RemoveListener(CEventListener(this, &CSpecPanel::OnBlockNotify));
    m_listening = FALSE;
}
