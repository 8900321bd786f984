#include "panels/FeedbackPanel.h"

#include "control/FeedbackControl.h"
#include "control/FrqCalState.h"
#include "platform/Button.h"
#include "platform/Static.h"

namespace
{
constexpr int kProgressEvents[] = {
    CFeedbackControl::EventCalRefFrqStart,     CFeedbackControl::EventCalRefFrqCoarseStart,
    CFeedbackControl::EventCalRefFrqFineStart, CFeedbackControl::EventCalRefFrqCurFrq,
    CFeedbackControl::EventCalRefFrqEnd,
};

void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CFeedbackPanel::IDD))
        return;
    using P = CFeedbackPanel;
    static const SDialogItem items[] = {
        {"Static", "&SetPoint", P::IDC_SETPOINT_LABEL, 7, 9, 40, 8, SS_LEFT | WS_VISIBLE},
        {"Edit", "", P::IDC_SETPOINT, 50, 7, 85, 12, WS_BORDER | WS_TABSTOP | WS_VISIBLE},
        {"Static", "&P-Gain", P::IDC_PGAIN_LABEL, 7, 24, 40, 8, SS_LEFT},
        {"Edit", "", P::IDC_PGAIN, 50, 22, 85, 12, WS_BORDER | WS_TABSTOP},
        {"Static", "&Loop-Gain", P::IDC_IGAIN_LABEL, 7, 24, 40, 8, SS_LEFT | WS_VISIBLE},
        {"Edit", "", P::IDC_IGAIN, 50, 22, 85, 12, WS_BORDER | WS_TABSTOP | WS_VISIBLE},
        {"Button", "Apply", P::IDC_APPLY, 85, 38, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "Feedback Loop", P::IDC_LOOP_GROUP, 7, 54, 128, 38, BS_GROUPBOX | WS_VISIBLE},
        {"Button", "&Running", P::IDC_RUNNING, 14, 64, 60, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE},
        {"Button", "S&top", P::IDC_STOP, 14, 76, 60, 10, BS_AUTORADIOBUTTON | WS_VISIBLE},
        {"Button", "Stop && &Clear", P::IDC_STOP_CLEAR, 76, 64, 58, 10, BS_AUTORADIOBUTTON | WS_VISIBLE},
    };
    RegisterDialogTemplate({CFeedbackPanel::IDD, "Feedback Panel", 0, 0, 142, 97,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, items});
}
} // namespace

CFeedbackPanel::CFeedbackPanel(CFeedbackControl* block, CWnd* parent) : CBlockPanel(IDD, block, parent)
{
    RegisterTemplate();
    Create();
}

BOOL CFeedbackPanel::OnInitDialog()
{
    m_setPoint.Attach(IDC_SETPOINT, this, 0.0, "nA", 3, 0.01, 0, -2147483648.0, 2147483647.0, TRUE);
    m_pGain.Attach(IDC_PGAIN, this, 0.0, "", 0, 1.0, 0, 0.0, 256.0, TRUE);
    m_iGain.Attach(IDC_IGAIN, this, 0.0, "", 0, 1.0, 0, 0.0, 256.0, TRUE);
    CPanel::OnInitDialog();
    Listen(kProgressEvents);
    for (CEntryField* field : {&m_setPoint, &m_pGain, &m_iGain})
        field->SetChangeCallback(CEntryFieldCallback(this, &CFeedbackPanel::OnFieldChanged));
    m_setPoint.SetPrecision(1);
    m_setPoint.SetStep(1.0);
    ShowBlockValues();
    AddToPanelManager();
    return TRUE;
}

void CFeedbackPanel::ShowBlockValues()
{
    if (!m_block)
        return;
    CFxValue value(0L);
    CString unit;
    m_setPoint.SetUnit(m_block->GetUnit(unit, CFeedbackControl::ParamSetPoint, 0).GetString());
    m_setPoint.SetValue(m_block->GetValue(value, CFeedbackControl::ParamSetPoint).GetDouble());
    m_pGain.SetLong(m_block->GetValue(value, CFeedbackControl::ParamPGain).GetLong());
    m_iGain.SetLong(m_block->GetValue(value, CFeedbackControl::ParamIGain).GetLong());
    const LONG mode = m_block->GetValue(value, CFeedbackControl::ParamFeedbackMode).GetLong();
    const int selected = mode == 0 ? IDC_RUNNING : mode == 1 ? IDC_STOP : IDC_STOP_CLEAR;
    for (int button = IDC_RUNNING; button <= IDC_STOP_CLEAR; ++button)
        CheckDlgButton(button, button == selected ? BST_CHECKED : BST_UNCHECKED);
}

void CFeedbackPanel::OnFieldChanged(CEntryField*)
{
    if (!m_block)
        return;
    if (m_setPoint.IsModified()) {
        m_setPoint.ClearSpinChanged();
        m_block->SetValue(CFeedbackControl::ParamSetPoint, CFxValue(m_setPoint.GetValue()));
    }
    if (m_pGain.IsModified()) {
        m_pGain.ClearSpinChanged();
        m_block->SetValue(CFeedbackControl::ParamPGain, CFxValue(static_cast<long>(m_pGain.GetValue() + 0.5)));
    }
    if (m_iGain.IsModified()) {
        m_iGain.ClearSpinChanged();
        m_block->SetValue(CFeedbackControl::ParamIGain, CFxValue(static_cast<long>(m_iGain.GetLong())));
    }
}

BOOL CFeedbackPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = static_cast<int>(wParam & 0xFFFF);
    if (id == IDC_APPLY) {
        OnFieldChanged(nullptr);
        return TRUE;
    }
    if (id >= IDC_RUNNING && id <= IDC_STOP_CLEAR && m_block) {
        for (int button = IDC_RUNNING; button <= IDC_STOP_CLEAR; ++button) {
            if (IsDlgButtonChecked(button)) {
                m_block->SetValue(CFeedbackControl::ParamFeedbackMode, CFxValue(static_cast<long>(button - IDC_RUNNING)));
                break;
            }
        }
        return TRUE;
    }
    return CPanel::OnCommand(wParam, lParam);
}

void CFeedbackPanel::OnBlockNotice(CEventInfo* info)
{
    if (info->GetId() == CFxBlock::NotifyValueChanged || info->GetId() == CFxBlock::NotifyUnitChanged)
        ShowBlockValues();
}

void CFeedbackPanel::OnBlockEvent(CEventInfo* info)
{
    m_progressEvent = info->GetId();
    auto* block = static_cast<CFeedbackControl*>(m_block);
    const CFrqCalState* cal = block ? block->GetFrqCalibration() : nullptr;
    switch (m_progressEvent) {
    case CFeedbackControl::EventCalRefFrqStart: m_progressText = "Frequency search"; break;
    case CFeedbackControl::EventCalRefFrqCoarseStart:
    case CFeedbackControl::EventCalRefFrqFineStart:
        if (cal)
            m_progressText.Format("%s sweep %.0f .. %.0f Hz",
                                  m_progressEvent == CFeedbackControl::EventCalRefFrqCoarseStart ? "Coarse" : "Fine",
                                  cal->curStart, cal->curEnd);
        break;
    case CFeedbackControl::EventCalRefFrqCurFrq:
        if (cal)
            m_progressText.Format("%.0f Hz", cal->currentFrequency);
        break;
    case CFeedbackControl::EventCalRefFrqEnd: m_progressText.Empty(); break;
    default: break;
    }
}
