#include "panels/DiagnosisDlg.h"

#include "control/FxBlock.h"
#include "control/MeassureSystem.h"
#include "panels/FxBlockLookup.h"
#include "platform/Button.h"
#include "platform/Static.h"

namespace
{
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CDiagnosisDlg::IDD))
        return;
    static const SDialogItem items[] = {
        {"Button", "Sensor status", CDiagnosisDlg::IDC_SENSOR_GROUP, 7, 7, 218, 45, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "Sensor's message", CDiagnosisDlg::IDC_SENSOR_TEXT, 14, 18, 204, 30, SS_LEFT | WS_VISIBLE},
        {"Button", "Approach stage status", CDiagnosisDlg::IDC_STAGE_GROUP, 7, 56, 218, 45, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "Approach stage's message", CDiagnosisDlg::IDC_STAGE_TEXT, 14, 67, 204, 30, SS_LEFT | WS_VISIBLE},
        {"Static", "Head type", 0xFFFF, 7, 109, 40, 8, SS_LEFT | WS_VISIBLE},
        {"Static", "", CDiagnosisDlg::IDC_HEAD_TYPE, 50, 109, 100, 8, SS_LEFT | WS_VISIBLE},
        {"Button", "&OK", IDOK, 175, 105, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CDiagnosisDlg::IDD, "Microscope Diagnosis", 0, 0, 232, 126,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, items});
}
} // namespace

CDiagnosisDlg::CDiagnosisDlg(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
}

CDiagnosisDlg::~CDiagnosisDlg()
{
    // The window goes here, while this class still handles its destruction.
    DestroyWindow();
    StopPolling();
}

BOOL CDiagnosisDlg::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    m_sensorStatus = 0;
    m_stageStatus = 0;
    SetDlgItemText(IDC_SENSOR_TEXT, "Reading information. Please wait ...");
    SetDlgItemText(IDC_STAGE_TEXT, "Reading information. Please wait ..");
    if (CFxBlock* block = FindFxBlock(CFxBlock::kMeassureSystem)) {
        m_listened = block;
        block->AddListener(CEventListener(this, &CDiagnosisDlg::OnBlockEvent));
        CFxValue value = CFxValue::None();
        m_headType = block->GetValue(value, CMeassureSystem::ParamHeadType).GetLong();
        CString text;
        text.Format("%ld", static_cast<long>(m_headType));
        SetDlgItemText(IDC_HEAD_TYPE, text);
    }
    m_timer.SetInterval(kPollMs);
    m_timer.SetCallback(CTimerCallback(this, &CDiagnosisDlg::OnPoll));
    m_timer.Start();
    CenterWindow();
    return result;
}

void CDiagnosisDlg::OnOK()
{
    StopPolling();
    EndDialog(IDOK);
}

void CDiagnosisDlg::OnCancel()
{
    StopPolling();
    CDialog::OnCancel();
}

void CDiagnosisDlg::OnDestroy()
{
    StopPolling();
    CDialog::OnDestroy();
}

void CDiagnosisDlg::StopPolling()
{
    m_timer.Stop();
    m_timer.SetCallback(CTimerCallback());
    if (CFxBlock* block = m_listened) {
        m_listened = nullptr;
        block->RemoveListener(CEventListener(this, &CDiagnosisDlg::OnBlockEvent));
    }
}

void CDiagnosisDlg::OnPoll(CTimerWnd* /*timer*/)
{
    if (CFxBlock* block = FindFxBlock(CFxBlock::kMeassureSystem)) {
        block->Trigger(CMeassureSystem::CmdReadApproachStatus);
        // Replies come in from inside the first command and may take the block away.
        if ((block = FindFxBlock(CFxBlock::kMeassureSystem)) != nullptr)
            block->Trigger(CMeassureSystem::CmdReadSensorStatus);
    }
}

void CDiagnosisDlg::OnBlockEvent(CEventInfo* info)
{
    if (info->GetId() == CFxBlock::NotifyDestroyed) {
        m_listened = nullptr;
        return;
    }
    if (info->GetId() != CFxBlock::NotifyValueChanged || info->GetSender() != m_listened)
        return;
    const int id = *reinterpret_cast<const int*>(info->GetParam());
    CFxValue value = CFxValue::None();
    if (id == CMeassureSystem::ParamSensorStat)
        m_sensorStatus = m_listened->GetValue(value, id).GetLong();
    else if (id == CMeassureSystem::ParamApprLimitStat)
        m_stageStatus = m_listened->GetValue(value, id).GetLong();
}
