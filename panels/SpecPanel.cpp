#include "panels/SpecPanel.h"

#include "control/Spectroscopy.h"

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

CSpecPanel::CSpecPanel(CFxBlock* block, CWnd* parent) : CBlockPanel(IDD, block, parent)
{
    RegisterTemplate();
    Create();
}

BOOL CSpecPanel::OnInitDialog()
{
    CPanel::OnInitDialog();
    Listen();
    CreateDataSetView(0, CSpectroscopy::ParamDataSet);
    AddToPanelManager();
    return TRUE;
}
