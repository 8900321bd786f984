/*
 * Turns the electronics' numeric status codes into text for two static controls. Control runs in a
 * loop: a timer tick in OnPoll triggers the read commands, the block announces changed parameters,
 * and OnBlockEvent stores the new status and redraws that side. The two sides are coupled through
 * m_showSensor and m_showStage, where each update decides whether the other text may appear.
 * m_listened guards the whole path: it must be set before events count, and clearing it makes
 * later ticks and events do nothing.
 */
#include "panels/DiagnosisDlg.h"

#include "control/FxBlock.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "platform/Button.h"
#include "platform/Static.h"

namespace
{
constexpr const char* kUnknownStatus = "Unknown status.\nPlease contact Veltrion.";

// The failure of the drive module, named as the head's electronics call it.
CString PodFailed(bool afm)
{
    const char* pod = afm ? "AFMPod" : "DFMPod";
    // The first operand is made a CString because two plain character pointers cannot be joined
    // with +.
    return CString(pod) + " failed!\nPlease check the connection cable between\n" + pod + " and Tessaro electronics.";
}

void RegisterTemplate()
{
    // Each dialog object calls this, but only the first registration of the id goes through.
    if (IsDialogTemplateRegistered(CDiagnosisDlg::IDD))
        return;
    // At 8 dialog units a line, a text 30 units high holds three lines, the most that the
    // explanations are broken into.
    static const SDialogItem items[] = {
        {"Button", "Sensor status", CDiagnosisDlg::IDC_SENSOR_GROUP, 7, 7, 218, 45, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "Sensor's message", CDiagnosisDlg::IDC_SENSOR_TEXT, 14, 18, 204, 30, SS_LEFT | WS_VISIBLE},
        {"Button", "Approach stage status", CDiagnosisDlg::IDC_STAGE_GROUP, 7, 55, 218, 45, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "Approach stage's message", CDiagnosisDlg::IDC_STAGE_TEXT, 14, 66, 204, 30, SS_LEFT | WS_VISIBLE},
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
    // Also covers a dialog that never had a window and so got no OnDestroy. StopPolling may run
    // repeatedly, as it does after OK.
    StopPolling();
}

BOOL CDiagnosisDlg::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    // Clears what an earlier run of the same object may have left; a stale FALSE flag would blank
    // a text from the start.
    m_sensorStatus = 0;
    m_stageStatus = 0;
    m_showSensor = TRUE;
    m_showStage = TRUE;
    SetDlgItemText(IDC_SENSOR_TEXT, "Reading information. Please wait ...");
    SetDlgItemText(IDC_STAGE_TEXT, "Reading information. Please wait ..");
    if (CFxBlock* block = FindFxBlock(CFxBlock::kMeassureSystem)) {
        // Set before subscribing, so that the sender test in OnBlockEvent already accepts the
        // block's first event. Without a block it stays null, the ticks do nothing and the waiting
        // texts remain.
        m_listened = block;
        m_subscription.Subscribe(block, CEventListener(this, &CDiagnosisDlg::OnBlockEvent));
        CFxValue value = CFxValue::None();
        // Read once per opening; a head changed while the dialog is open does not alter the module
        // names shown.
        m_headType = block->GetValue(value, CMeassureSystem::ParamHeadType).GetLong();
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
    // The timer stops first so that no new command goes out, then m_listened is cleared so that an
    // event arriving before the subscription ends fails the sender test.
    m_timer.Stop();
    m_timer.SetCallback(CTimerCallback());
    m_listened = nullptr;
    m_subscription.Reset();
}

void CDiagnosisDlg::OnPoll(CTimerWnd* /*timer*/)
{
    if (CFxBlock* block = m_listened) {
        // The stage is asked first, so a stage reply of 6 or 7 that arrives inside this command
        // already suppresses the sensor text of the same tick.
        block->Trigger(CMeassureSystem::CmdReadApproachStatus);
        // Replies come in from inside the first command and may take the block away.
        if ((block = m_listened) != nullptr)
            block->Trigger(CMeassureSystem::CmdReadSensorStatus);
    }
}

void CDiagnosisDlg::OnBlockEvent(CEventInfo* info)
{
    if (info->GetId() == CFxBlock::NotifyDestroyed) {
        // The block has dropped its listeners itself: nothing is left to poll.
        m_listened = nullptr;
        m_timer.Stop();
        return;
    }
    // Once StopPolling has cleared m_listened, this also rejects events from the former block.
    if (info->GetId() != CFxBlock::NotifyValueChanged || info->GetSender() != m_listened)
        return;
    const int id = CFxBlock::ParameterIdOf(info);
    CFxValue value = CFxValue::None();
    if (id == CMeassureSystem::ParamSensorStat) {
        m_sensorStatus = m_listened->GetValue(value, id).GetLong();
        UpdateSensorText();
    } else if (id == CMeassureSystem::ParamApprLimitStat) {
        m_stageStatus = m_listened->GetValue(value, id).GetLong();
        UpdateStageText();
    }
}

// The head type matters only for 100, 105 and 106. For example, 105 with HeadTypeRAfm names the
// AFMPod electronics, while a number without a case, such as 50, gives the unknown text.
CString CDiagnosisDlg::SensorText(LONG status, LONG headType)
{
    const bool afm = headType == CMeassureSystem::HeadTypeAfm || headType == CMeassureSystem::HeadTypeRAfm;
    switch (status) {
    case 0:
        return "No information available.";
    case 1:
        return "PLL could not lock.\nSensor frequency is not in lock range";
    case 2:
        return "PLL detector is locked to the sensor and ready to measure.";
    case 3:
        return "No sensor oscillation detected.\nPlease check the mounting of the sensor.\nCheck if the sensor is not broken.";
    case 100:
    case 106:
        return PodFailed(afm);
    case 101:
        return "Sensor is ready.";
    case 102:
        return "Sensor is ready!";
    case 103:
        return "Not enough signal on the detector.\nCheck if the sensor is mounted correctly.\nCheck if the sensor is not broken.";
    case 104:
        return "Hardware error.\nLaser failed.\nPlease contact your local Veltrion distributr.";
    case 105:
        return CString("Microscope head is not connected.\nPlease connect the microscope to the ") +
               (afm ? "AFMPod" : "DFMPod") + " electronics.";
    case 107:
        return "Sensor is ready but too much light is detected.\nRemove strong light source.";
    default:
        return kUnknownStatus;
    }
}

// The head type is used only for 6 and 7, the failures of the drive module.
CString CDiagnosisDlg::StageText(LONG status, LONG headType)
{
    switch (status) {
    case 0:
        return "No information available.";
    case 1:
        return "Stage is ready.";
    case 2:
        return "Stage is at it's upper limit position.";
    case 3:
        return "Stage moved to it's lower limit position.\nPlease move the stage backwards\nto enable approaching.";
    case 4:
        return "Microscope head is not connected.";
    case 5:
        return "Hardware error.\nLimit switches are broken.\nPlease contact your local Veltrion distributr.";
    case 6:
    case 7:
        return PodFailed(headType == CMeassureSystem::HeadTypeAfm);
    default:
        return kUnknownStatus;
    }
}

void CDiagnosisDlg::UpdateSensorText()
{
    // A suppressed side returns before touching the other side's flag. The two flags can therefore
    // never both be FALSE, and the texts cannot lock each other out.
    if (!m_showSensor) {
        SetDlgItemText(IDC_SENSOR_TEXT, "");
        return;
    }
    // Any status but 105 releases the stage text again, though it is redrawn only at the stage's
    // own next update.
    m_showStage = TRUE;
    // A missing microscope head makes the stage's report meaningless.
    if (m_sensorStatus == 105)
        m_showStage = FALSE;
    SetDlgItemText(IDC_SENSOR_TEXT, SensorText(m_sensorStatus, m_headType));
}

void CDiagnosisDlg::UpdateStageText()
{
    if (!m_showStage) {
        SetDlgItemText(IDC_STAGE_TEXT, "");
        return;
    }
    // Mirrors UpdateSensorText: a stage status other than 6 or 7 lets the sensor text return at
    // its next update.
    m_showSensor = TRUE;
    // A failed drive module makes the sensor's report meaningless.
    if (m_stageStatus == 6 || m_stageStatus == 7)
        m_showSensor = FALSE;
    SetDlgItemText(IDC_STAGE_TEXT, StageText(m_stageStatus, m_headType));
}
