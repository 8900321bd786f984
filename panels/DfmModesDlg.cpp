#include "panels/DfmModesDlg.h"

#include "control/FxBlock.h"
#include "control/FxNet.h"
#include "platform/Button.h"
#include "platform/Static.h"

namespace
{
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CDfmModesDlg::IDD))
        return;
    static const SDialogItem items[] = {
        {"Button", "Operating point search", 0xFFFF, 7, 7, 191, 58, BS_GROUPBOX | WS_VISIBLE},
        {"Button", "&Readjust operating point ...", CDfmModesDlg::IDC_START_CALREFFRQ, 14, 20, 120, 14,
         BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "Adjust reference &phase ...", CDfmModesDlg::IDC_START_CALREFPHASE, 14, 38, 120, 14,
         BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Static", "", CDfmModesDlg::IDC_EVENT_TEXT, 14, 54, 177, 8, SS_LEFT | WS_VISIBLE},
        {"Button", "&OK", IDOK, 91, 194, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "&Cancel", IDCANCEL, 148, 194, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CDfmModesDlg::IDD, "DFM Modes Configuration", 0, 0, 205, 215,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, items});
}
} // namespace

CDfmModesDlg::CDfmModesDlg(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
}

CDfmModesDlg::~CDfmModesDlg()
{
    // The window goes here, while this class still handles its destruction.
    DestroyWindow();
    StopFollowing();
}

BOOL CDfmModesDlg::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    if (CFxBlock* block = FindFxBlock(CFxBlock::kFeedbackControl)) {
        m_followed = block;
        m_notices.Subscribe(block, CEventListener(this, &CDfmModesDlg::OnBlockNotice));
        m_events.Subscribe(block, CFxBlock::EventChannel(), kFollowedEvents,
                           CEventListener(this, &CDfmModesDlg::OnBlockEvent));
    }
    CenterWindow();
    return result;
}

BOOL CDfmModesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_START_CALREFFRQ) {
        Trigger(CommandStartCalRefFrq);
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_START_CALREFPHASE) {
        Trigger(CommandStartCalRefPhase);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDfmModesDlg::OnOK()
{
    StopFollowing();
    CDialog::OnOK();
}

void CDfmModesDlg::OnCancel()
{
    StopFollowing();
    CDialog::OnCancel();
}

void CDfmModesDlg::OnDestroy()
{
    StopFollowing();
    CDialog::OnDestroy();
}

void CDfmModesDlg::StopFollowing()
{
    m_followed = nullptr;
    m_events.Reset();
    m_notices.Reset();
}

void CDfmModesDlg::Trigger(int command)
{
    if (CFxBlock* block = FindFxBlock(CFxBlock::kFeedbackControl))
        block->Trigger(command);
}

void CDfmModesDlg::OnBlockEvent(CEventInfo* info)
{
    if (!m_followed)
        return;
    CString name;
    SetDlgItemText(IDC_EVENT_TEXT, m_followed->GetIdName(name, info->GetId(), CFxBlock::TableEvents));
}

void CDfmModesDlg::OnBlockNotice(CEventInfo* info)
{
    // A block at its end has already dropped every subscription.
    if (info->GetId() == CFxBlock::NotifyDestroyed)
        m_followed = nullptr;
}
