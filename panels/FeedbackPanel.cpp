/*
 * Lets the operator set the feedback loop's set point, gains and mode, and keeps the controls in
 * step with the block. Edits travel through OnFieldChanged and OnLoopMode to the block, and the
 * block's announcements return through OnBlockNotice. The measuring system is reached only through
 * m_systemNotices; it supplies the head type, which picks the defaults, and receives the tip
 * potential. Calibration events drive a separate progress window held by m_progress. OnInitDialog
 * has to attach the fields before it loads the defaults, and CompactLayout has to run on the
 * uncompacted template positions.
 */
#include "panels/FeedbackPanel.h"

#include "control/FeedbackControl.h"
#include "control/FrqCalState.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "control/Signal.h"
#include "core/AppServices.h"
#include "core/BaseWnd.h"
#include "core/NumericHelpers.h"
#include "panels/ProcessDlg.h"
#include "platform/Button.h"
#include "platform/MessageBox.h"
#include "platform/Static.h"

#include <algorithm>
#include <cmath>

namespace
{
using FC = CFeedbackControl;
using MS = CMeassureSystem;

// Each event here has its case in OnBlockEvent; a case added there needs its event in this list
// too.
constexpr int kProgressEvents[] = {
    FC::EventCalRefFrqStart, FC::EventCalRefFrqCoarseStart, FC::EventCalRefFrqFineStart,
    FC::EventCalRefFrqCurFrq, FC::EventCalRefFrqEnd,
};

// The fields' formats as attached; the set point then shows one decimal and steps by 1.0.
constexpr double kFieldMin = -2147483648.0;
// These are the limits of a signed 32-bit integer, so the set point and tip fields are practically
// unbounded, while the gain fields are held to 0 through kGainMax.
constexpr double kFieldMax = 2147483647.0;
constexpr double kGainMax = 256.0;
constexpr WORD kSetPointPrecision = 1;
constexpr double kSetPointStep = 1.0;
// The head type whose tip potential the operator may set.
constexpr LONG kTipPotentialHead = MS::HeadTypeRStm;

void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CFeedbackPanel::IDD))
        return;
    using P = CFeedbackPanel;
    constexpr DWORD kField = WS_BORDER | WS_TABSTOP | WS_VISIBLE;
    // In tab order: the fields, then the buttons and the loop group.
    static const SDialogItem items[] = {
        {"Static", "&SetPoint", P::IDC_SETPOINT_LABEL, 7, 7, 40, 8, SS_LEFT | WS_VISIBLE},
        {"Edit", "", P::IDC_SETPOINT, 48, 5, 56, 12, kField},
        {"Static", "&P-Gain", P::IDC_PGAIN_LABEL, 7, 21, 40, 8, SS_LEFT | WS_VISIBLE},
        {"Edit", "", P::IDC_PGAIN, 48, 19, 56, 12, kField},
        {"Static", "&I-Gain", P::IDC_IGAIN_LABEL, 7, 35, 40, 8, SS_LEFT | WS_VISIBLE},
        {"Edit", "", P::IDC_IGAIN, 48, 33, 56, 12, kField},
        {"Static", "&GapVoltage", P::IDC_TIP_LABEL, 7, 49, 40, 8, SS_LEFT | WS_VISIBLE},
        {"Edit", "", P::IDC_TIP, 48, 47, 56, 12, kField},
        {"Button", "Apply", P::IDC_APPLY, 108, 4, 28, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "Default", P::IDC_DEFAULT, 108, 18, 28, 14, WS_TABSTOP | WS_VISIBLE},
        {"Button", "<<", P::IDC_MORE, 108, 47, 28, 12, WS_TABSTOP | WS_VISIBLE},
        {"Button", "Feedback Loop", P::IDC_LOOP_GROUP, 7, 61, 129, 33, BS_GROUPBOX | WS_VISIBLE},
        {"Button", "&Running", P::IDC_RUNNING, 12, 71, 52, 10,
         BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE},
        {"Button", "S&top", P::IDC_STOP, 12, 82, 52, 10, BS_AUTORADIOBUTTON | WS_VISIBLE},
        {"Button", "Stop && &Clear", P::IDC_STOP_CLEAR, 70, 71, 62, 10, BS_AUTORADIOBUTTON | WS_VISIBLE},
    };
    // The height of 97 units is that of the full layout; CompactLayout shortens the window
    // afterwards.
    RegisterDialogTemplate({CFeedbackPanel::IDD, "Feedback Panel", 0, 0, 142, 97,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, items});
}


// The gains are written as the field's value plus 0.5, truncated.
long GainOf(double value)
{
    // For the non-negative values the gain fields allow, this rounds to the nearest whole number:
    // 12.4 becomes 12.9 and gives 12, while 12.5 becomes 13.0 and gives 13.
    return TruncateToInt(value + 0.5);
}
} // namespace

CFeedbackPanel::CFeedbackPanel(CFxBlock* block, CWnd* parent) : CBlockPanel(IDD, block, parent)
{
    // The template has to exist before Create asks for it by its id.
    RegisterTemplate();
    Create();
}

// A head type without a case of its own gets the last row. Only HeadTypeRStm, the head named by
// kTipPotentialHead, starts with a tip potential other than zero.
CFeedbackPanel::SHeadDefaults CFeedbackPanel::DefaultsFor(LONG headType)
{
    switch (headType) {
    case MS::HeadTypeDfm6:
    case MS::HeadTypeDfm7:
        return {0.1, 12, 13, 0.0};
    case MS::HeadTypeAfm:
    case MS::HeadTypeRAfm:
        return {30.0, 10, 11, 0.0};
    case MS::HeadTypeRStm:
        return {1.0, 11, 12, 0.05};
    default:
        return {1.0, 12, 12, 0.0};
    }
}

// Gives the share of the sweep already covered, in either direction: 150 between 100 and 300 is a
// quarter of kProgressFull, and so is 250 on the way from 300 down to 100. Positions outside the
// sweep are held at its ends.
double CFeedbackPanel::SweepProgress(double current, double start, double end)
{
    // An empty sweep would divide by zero.
    if (end == start)
        return 0.0;
    const double percent = (current - start) / (end - start) * kProgressFull;
    // NaN has to be caught first, because its comparisons are all false and clamp would pass it
    // through.
    return std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, kProgressFull);
}

// The subscription is the only record of this block, so callers must expect null. The cast relies
// on m_systemNotices being subscribed to nothing but a CFxBlock.
CFxBlock* CFeedbackPanel::System() const
{
    return static_cast<CFxBlock*>(m_systemNotices.GetSource());
}

// Asked afresh at each call, so a changed head is seen at once; without a measuring system the
// answer is 0.
LONG CFeedbackPanel::HeadType() const
{
    CFxBlock* system = System();
    CFxValue value(0L);
    return system ? system->GetValue(value, MS::ParamHeadType).GetLong() : 0;
}

BOOL CFeedbackPanel::OnInitDialog()
{
    // The units given here are only starting values: RefreshUnits replaces them with the blocks'
    // own where a block exists.
    m_setPoint.Attach(IDC_SETPOINT, this, 0.0, "nA", 3, 0.01, 0, kFieldMin, kFieldMax, TRUE);
    m_pGain.Attach(IDC_PGAIN, this, 0.0, "", 0, 1.0, 0, 0.0, kGainMax, TRUE);
    m_iGain.Attach(IDC_IGAIN, this, 0.0, "", 0, 1.0, 0, 0.0, kGainMax, TRUE);
    m_tip.Attach(IDC_TIP, this, 0.0, "V", 3, 0.01, 0, kFieldMin, kFieldMax, TRUE);
    CPanel::OnInitDialog();
    Listen(kProgressEvents);

    CAppServices* app = GetAppServices();
    CFxNet* net = app ? app->GetFxNet() : nullptr;
    // Each step yields null when the one before it is missing. The panel then still opens, but
    // without tip output and with the defaults for head type 0.
    if (CFxBlock* system = net ? net->FindBlock(CFxBlock::kMeassureSystem) : nullptr) {
        m_systemNotices.Subscribe(system, CEventListener(this, &CFeedbackPanel::OnSystemNotice));
        auto* measure = dynamic_cast<CMeassureSystem*>(system);
        if (CScanHeadCalibration* calibration = measure ? measure->GetCalibration() : nullptr) {
            m_tipSignal.Subscribe(calibration, CScanHeadCalibration::OutputChannel(), {kTipSignalId},
                                  CEventListener(this, &CFeedbackPanel::OnTipSignal));
            // The label is filled once by hand, since OnTipSignal acts only on a later change of
            // the signal. The ampersand makes the name's first letter the access key.
            CSignal signal;
            SetDlgItemText(IDC_TIP_LABEL, CString("&") + calibration->GetOutputSignal(signal, kTipSignalId).GetDisplayName().GetCString());
        }
    }
    for (CEntryField* field : {&m_setPoint, &m_pGain, &m_iGain, &m_tip})
        field->SetChangeCallback(CEntryFieldCallback(this, &CFeedbackPanel::OnFieldChanged));

    RefreshUnits();
    LoadHeadDefaults();
    // The hidden controls still exist: their fields go on taking values, and CompactLayout
    // measures the hidden P-gain field.
    for (int id : {IDC_TIP_LABEL, IDC_TIP, IDC_PGAIN, IDC_PGAIN_LABEL, IDC_DEFAULT})
        ShowDlgItem(id, FALSE);
    // One decimal is enough for the smallest default set point, 0.1.
    m_setPoint.SetPrecision(kSetPointPrecision);
    m_setPoint.SetStep(kSetPointStep);
    CompactLayout();
    AddToPanelManager();
    // Centring waits until CompactLayout has given the window its final height.
    CenterWindow();
    return TRUE;
}

// The loop gain takes the hidden P-gain's row, the expander and the loop group follow it up,
// and the panel ends 5 pixels below the group; collapsed, the group is cut off.
void CFeedbackPanel::CompactLayout()
{
    // The rectangles are in screen pixels, so only differences between them are used, and they are
    // read again after each move.
    const auto rectOf = [this](int id) {
        CRect rect;
        if (CWnd* item = GetDlgItem(id))
            item->GetWindowRect(&rect);
        return rect;
    };
    // In template units the P-gain field ends at 31 and the I-gain field at 45, so the shift is
    // -14, upwards.
    const int fieldShift = rectOf(IDC_PGAIN).bottom - rectOf(IDC_IGAIN).bottom;
    for (int id : {IDC_IGAIN, IDC_IGAIN_LABEL})
        MoveChildBy(this, GetDlgItem(id), 0, fieldShift);
    m_more.SubclassDlgItem(IDC_MORE, this);
    // The moved gain field now ends at 31 and the expander at 59, so this shift is -28 and the
    // loop group goes from 61 to 94 up to 33 to 66.
    const int groupShift = rectOf(IDC_IGAIN).bottom - rectOf(IDC_MORE).bottom;
    for (int id : {IDC_MORE, IDC_LOOP_GROUP, IDC_RUNNING, IDC_STOP, IDC_STOP_CLEAR})
        MoveChildBy(this, GetDlgItem(id), 0, groupShift);
    SetDlgItemText(IDC_IGAIN_LABEL, "&Loop-Gain");
    const CRect group = rectOf(IDC_LOOP_GROUP);
    // The distance from the expander's bottom to the group's bottom, 35 template units, is the
    // height that collapsing takes away.
    m_more.SetHeightDiff(static_cast<short>(group.bottom - rectOf(IDC_MORE).bottom));
    CRect window;
    GetWindowRect(&window);
    // Its content ends there, whatever frame the window manager draws around it.
    const CSize client = GetClientSize(this);
    // Both bottoms are screen positions, so their difference is the spare space below the group.
    // If the group ends 30 pixels above the window's edge, the client height changes by 5 - 30, or
    // -25.
    SetClientSize(this, client.cx, client.cy + group.bottom + 5 - window.bottom);
}

// ---- Writing the block's values ------------------------------------------------------------

void CFeedbackPanel::OnFieldChanged(CEntryField*)
{
    // Every edit is taken before the first write: the block's announcements during a write
    // would overwrite the other fields.
    double setPoint = 0.0, pGain = 0.0, loopGain = 0.0, tip = 0.0;
    const BOOL setPointEdited = TakeFieldValue(m_setPoint, &setPoint);
    const BOOL pGainEdited = TakeFieldValue(m_pGain, &pGain);
    const BOOL loopGainEdited = TakeFieldValue(m_iGain, &loopGain);
    const BOOL tipEdited = TakeFieldValue(m_tip, &tip);
    if (m_block) {
        if (setPointEdited)
            m_block->SetValue(FC::ParamSetPoint, CFxValue(setPoint));
        // The block is tested again before each further write, since listeners run during a write
        // and may take it away.
        if (pGainEdited && m_block)
            m_block->SetValue(FC::ParamPGain, CFxValue(GainOf(pGain)));
        if (loopGainEdited && m_block) {
            m_block->SetValue(FC::ParamIGain, CFxValue(GainOf(loopGain)));
            // On these heads one loop gain drives both gains.
            const LONG head = HeadType();
            // This follows the P-gain's own write, so the loop gain wins when both were edited: 12
            // and 13 leave 13 in both parameters.
            if ((head == MS::HeadTypeAfm || head == MS::HeadTypeDfm6 || head == MS::HeadTypeDfm7) && m_block)
                m_block->SetValue(FC::ParamPGain, CFxValue(GainOf(loopGain)));
        }
    }
    // The tip potential belongs to the measuring system, so it is written even when there is no
    // feedback block.
    if (tipEdited) {
        if (CFxBlock* system = System())
            system->SetValue(MS::ParamAOut0, CFxValue(tip));
    }
}

void CFeedbackPanel::OnLoopMode()
{
    if (!m_block)
        return;
    // The button ids must stay consecutive and in the order of the block's modes, because the
    // offset from IDC_RUNNING is the value written: Running gives 0.
    for (int button = IDC_RUNNING; button <= IDC_STOP_CLEAR; ++button) {
        if (IsDlgButtonChecked(button) == BST_CHECKED) {
            m_block->SetValue(FC::ParamFeedbackMode, CFxValue(static_cast<long>(button - IDC_RUNNING)));
            return;
        }
    }
}

void CFeedbackPanel::LoadHeadDefaults()
{
    const SHeadDefaults defaults = DefaultsFor(HeadType());
    m_setPoint.SetValueNotify(defaults.setPoint);
    m_pGain.SetLongNotify(defaults.pGain);
    m_iGain.SetLongNotify(defaults.loopGain);
    m_tip.SetValueNotify(defaults.tipPotential);
    // Checking the button by code does not send its click, so OnLoopMode is called to write the
    // mode. As OnInitDialog comes through here, opening the panel sets the loop running.
    CheckRadioButton(IDC_RUNNING, IDC_STOP_CLEAR, IDC_RUNNING);
    OnLoopMode();
}

// Each field takes its unit from the block that its value is written to; if that block is missing,
// the unit stays as it was.
void CFeedbackPanel::RefreshUnits()
{
    CString unit;
    if (m_block)
        m_setPoint.SetUnit(CStringValue(m_block->GetUnit(unit, FC::ParamSetPoint, 0)));
    if (CFxBlock* system = System())
        m_tip.SetUnit(CStringValue(system->GetUnit(unit, MS::ParamAOut0, 0)));
}

BOOL CFeedbackPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = static_cast<int>(LOWORD(wParam));
    switch (id) {
    case IDC_APPLY:
        // The handler ignores its argument and looks at every field, so Apply takes all pending
        // edits at once.
        OnFieldChanged(nullptr);
        return TRUE;
    case IDC_DEFAULT:
        LoadHeadDefaults();
        return TRUE;
    case IDC_RUNNING:
    case IDC_STOP:
    case IDC_STOP_CLEAR:
        OnLoopMode();
        return TRUE;
    default:
        return CBlockPanel::OnCommand(wParam, lParam);
    }
}

// ---- Following the blocks ------------------------------------------------------------------

int CFeedbackPanel::ChangedParameter(CEventInfo* info)
{
    // Unit changes are dealt with here for both blocks. They then return 0, as does any notice
    // that is not a value change, and the callers ignore it.
    if (info->GetId() == CFxBlock::NotifyUnitChanged)
        RefreshUnits();
    return info->GetId() == CFxBlock::NotifyValueChanged ? CFxBlock::ParameterIdOf(info) : 0;
}

void CFeedbackPanel::OnBlockNotice(CEventInfo* info)
{
    CFxValue value(0L);
    switch (ChangedParameter(info)) {
    case FC::ParamIGain:
        // The fields are filled with the plain setters and not the notifying ones of
        // LoadHeadDefaults, as a value that came from the block must not be written back to it.
        m_iGain.SetLong(m_block->GetValue(value, FC::ParamIGain).GetLong());
        break;
    case FC::ParamPGain:
        m_pGain.SetLong(m_block->GetValue(value, FC::ParamPGain).GetLong());
        break;
    case FC::ParamSetPoint:
        m_setPoint.SetValue(m_block->GetValue(value, FC::ParamSetPoint).GetDouble());
        break;
    case FC::ParamFeedbackMode: {
        const LONG mode = m_block->GetValue(value, FC::ParamFeedbackMode).GetLong();
        // CheckDlgButton changes one button only, so the old mark has to be removed by hand.
        for (int button = IDC_RUNNING; button <= IDC_STOP_CLEAR; ++button)
            CheckDlgButton(button, BST_UNCHECKED);
        // A mode outside 0 to 2, such as 3, has no button: Running is marked and the operator is
        // told, but the block keeps its value.
        if (mode >= 0 && mode <= 2) {
            CheckDlgButton(IDC_RUNNING + mode, BST_CHECKED);
        } else {
            CheckDlgButton(IDC_RUNNING, BST_CHECKED);
            AppMessageBox(kUnknownModeText, MB_ICONEXCLAMATION | MB_OK);
        }
        break;
    }
    default:
        break;
    }
}

void CFeedbackPanel::OnSystemNotice(CEventInfo* info)
{
    CFxBlock* system = System();
    if (!system)
        return;
    CFxValue value(0L);
    switch (ChangedParameter(info)) {
    case MS::ParamAOut0:
        m_tip.SetValue(system->GetValue(value, MS::ParamAOut0).GetDouble());
        break;
    case MS::ParamHeadType: {
        // A new head only switches the tip controls; the set point and gains are not reloaded for
        // it.
        const BOOL enable = HeadType() == kTipPotentialHead;
        for (int id : {IDC_TIP, IDC_TIP_LABEL})
            if (CWnd* item = GetDlgItem(id))
                item->EnableWindow(enable);
        break;
    }
    default:
        break;
    }
}

void CFeedbackPanel::OnTipSignal(CEventInfo* info)
{
    if (info->GetId() != CSignal::kChanged)
        return;
    // The cast relies on a kChanged event being sent by the signal itself, which is why the id is
    // tested first.
    const auto* signal = static_cast<const CSignal*>(info->GetSender());
    if (HeadType() == kTipPotentialHead && signal)
        SetDlgItemText(IDC_TIP_LABEL, CString("&") + signal->GetDisplayName().GetCString());
    else
        SetDlgItemText(IDC_TIP_LABEL, "not available");
}

void CFeedbackPanel::OnBlockEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case FC::EventCalRefFrqStart:
        // A start that arrives while a progress window is still open reuses it.
        if (!m_progress) {
            auto* dialog = new CProcessDlg();
            // The object is not yet in m_progress and has no window to end its life, so it is
            // deleted here. The search goes on without a display, which is why the later cases
            // test m_progress.
            if (!dialog->GetSafeHwnd()) {
                delete dialog;
                return;
            }
            m_progress.Set(dialog);
        }
        m_progress->SetText("Preparing automatic operating frequency search...");
        m_progress->ShowWindow(SW_SHOW);
        break;
    case FC::EventCalRefFrqCoarseStart:
        if (m_progress)
            m_progress->SetText("Operating frequency search running...");
        break;
    case FC::EventCalRefFrqFineStart:
        if (m_progress)
            m_progress->SetText("Fine tuning of operating frequency...");
        break;
    case FC::EventCalRefFrqCurFrq: {
        auto* block = dynamic_cast<CFeedbackControl*>(m_block);
        const CFrqCalState* cal = block ? block->GetFrqCalibration() : nullptr;
        // The position is measured between curStart and curEnd, so the bar begins anew when those
        // bounds change.
        if (cal && m_progress)
            m_progress->SetProgress(static_cast<float>(SweepProgress(cal->currentFrequency, cal->curStart, cal->curEnd)));
        break;
    }
    case FC::EventCalRefFrqEnd:
        EndProgress();
        break;
    default:
        break;
    }
}

void CFeedbackPanel::EndProgress()
{
    // With no window open this does nothing, so both the end event and OnDestroy may call it. The
    // reference is emptied afterwards so that the next search builds a new window.
    if (CProcessDlg* dialog = m_progress.Get())
        dialog->DestroyWindow();
    m_progress.Reset();
}

// ---- Settings and end ----------------------------------------------------------------------

BOOL CFeedbackPanel::ReadIni(CProfileSection* profile, CStringValue section)
{
    // Only the expander's state is kept between sessions; the set point and gains start from the
    // head's defaults.
    return ReadMoreButtonState(profile, section, "FeedbackPanel", m_more);
}

BOOL CFeedbackPanel::WriteIni(CProfileSection* profile, CStringValue section)
{
    return WriteMoreButtonState(profile, section, m_more);
}

void CFeedbackPanel::OnDestroy()
{
    // The progress window and both subscriptions end before the base class handles the
    // destruction, so no late notice reaches controls that are going away.
    EndProgress();
    m_tipSignal.Reset();
    m_systemNotices.Reset();
    CBlockPanel::OnDestroy();
}
