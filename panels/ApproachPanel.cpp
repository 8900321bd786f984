/*
 * Turns button presses, scroll bar movement and edited fields into commands and parameter writes
 * on the block, and turns the block's notices and events back into what the window shows. Button
 * labels and the approaching, withdrawing and parking flags follow the statuses and events that
 * come back, not the clicks. The work mode read from MeassureSystem decides whether the summed
 * step count or a status text is visible. OnInitDialog has the fields and subscriptions ready
 * before it loads the block's defaults, and OnDestroy ends the notices and peer subscriptions
 * again.
 */
#include "panels/ApproachPanel.h"

#include "control/FeedbackControl.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/TipApproach.h"
#include "core/AppServices.h"
#include "core/NumericHelpers.h"
#include "core/ResourceIds.h"
#include "panels/ApproachDoneDlg.h"
#include "panels/FreqErrorDlg.h"
#include "platform/Button.h"
#include "platform/Icon.h"
#include "platform/MessageBox.h"
#include "platform/ScrollBar.h"
#include "platform/Static.h"

#include <algorithm>

namespace
{
using TA = CTipApproach;

// The events handed to Listen. OnBlockEvent has a case for each of them, so a new case there needs
// its id here too.
constexpr int kApproachEvents[] = {
    TA::EventApproachStarted, TA::EventApproachDone,   TA::EventApproachAborted,
    TA::EventWithdrawStarted, TA::EventWithdrawDone,   TA::EventMovingStarted,
    TA::EventMovingStopped,   TA::EventParkingStarted, TA::EventParkingDone,
};

// The entry fields' format: no unit, whole steps, 0 to 65535.
constexpr double kStepsMax = 65535.0;
// The two initial values fill the fields until the block announces its own step counts, which
// OnBlockNotice then puts in their place.
constexpr double kRetriesInitial = 10000.0;
constexpr double kRetriesStep = 10.0;
constexpr double kWithdrawInitial = 500.0;
constexpr double kWithdrawStep = 100.0;

// The statuses an approach ends with.
bool EndsApproach(int code)
{
    switch (code) {
    case TA::StatusApproachDone:
    case TA::StatusApproachAborted:
    case TA::StatusSensorFailed:
    case TA::StatusApproachFailed:
    case TA::StatusUserBreak:
    case TA::StatusApproachAtMaxLimit:
        return true;
    default:
        return false;
    }
}

void RegisterTemplate()
{
    // Each new panel comes through here, but the template is registered under its id only once.
    if (IsDialogTemplateRegistered(CApproachPanel::IDD))
        return;
    using P = CApproachPanel;
    constexpr DWORD kPush = WS_TABSTOP | WS_VISIBLE;
    // Two groups of items share one place. The step count and the status text overlap, and the
    // status starts hidden because the initial work mode is the position mode; ApplyWorkMode swaps
    // them. Step, T1, T2 and T3 lie on top of each other and are hidden in OnInitDialog.
    static const SDialogItem items[] = {
        {"Button", "Position", P::IDC_POSITION_GROUP, 7, 3, 128, 27, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "Steps", P::IDC_STEPS, 14, 15, 70, 8, SS_LEFT | WS_VISIBLE},
        {"Static", "Status", P::IDC_STATUS, 14, 15, 114, 8, SS_LEFT | SS_NOPREFIX},
        {"Button", "&Zero", P::IDC_ZERO, 90, 12, 38, 13, kPush},
        {"Button", "Move", P::IDC_MOVE_GROUP, 7, 32, 128, 44, BS_GROUPBOX | WS_VISIBLE},
        {"Button", "Up", P::IDC_UP, 14, 43, 24, 26, BS_ICON | kPush},
        {"Button", "Down", P::IDC_DOWN, 41, 43, 24, 26, BS_ICON | kPush},
        {"Button", "&Withdraw", P::IDC_WITHDRAW, 70, 42, 58, 13, kPush},
        {"Button", "&Approach", P::IDC_APPROACH, 70, 57, 42, 13, kPush},
        {"Button", "<<", P::IDC_MORE, 114, 57, 14, 13, kPush},
        {"Button", "Automatic Move Configuration", P::IDC_AUTO_GROUP, 7, 79, 128, 75, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "Step&Size: 0%", P::IDC_STEPSIZE, 14, 91, 114, 8, SS_LEFT | WS_VISIBLE},
        {"ScrollBar", "", P::IDC_SPEED, 14, 101, 114, 10, SBS_HORZ | WS_TABSTOP | WS_VISIBLE},
        {"Static", "Min", P::IDC_MIN, 14, 112, 30, 8, SS_LEFT | WS_VISIBLE},
        {"Static", "Max", P::IDC_MAX, 98, 112, 30, 8, SS_RIGHT | WS_VISIBLE},
        {"Static", "&Retries", P::IDC_RETRIES_LABEL, 14, 125, 36, 8, SS_LEFT | WS_VISIBLE},
        {"Edit", "", P::IDC_RETRIES, 54, 123, 74, 12, WS_BORDER | WS_TABSTOP | WS_VISIBLE},
        {"Static", "&Withdraw", P::IDC_WITHDRAW_LABEL, 14, 140, 36, 8, SS_LEFT | WS_VISIBLE},
        {"Edit", "", P::IDC_WITHDRAW_STEPS, 54, 138, 74, 12, WS_BORDER | WS_TABSTOP | WS_VISIBLE},
        {"Button", "Step", P::IDC_STEP, 7, 158, 20, 14, kPush},
        {"Button", "T1", P::IDC_T1, 7, 158, 20, 14, kPush},
        {"Button", "T2", P::IDC_T2, 7, 158, 20, 14, kPush},
        {"Button", "T3", P::IDC_T3, 7, 158, 20, 14, kPush},
        {"Button", "Default", P::IDC_DEFAULT, 30, 158, 50, 14, kPush},
        {"Button", "Apply", P::IDC_APPLY, 85, 158, 50, 14, BS_DEFPUSHBUTTON | kPush},
    };
    RegisterDialogTemplate({CApproachPanel::IDD, "Approach Panel", 0, 0, 142, 178, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                            0, items});
}

// Reads a parameter as a long through a temporary value. The block is used without a test, so
// callers check it for null first.
LONG LongValue(CFxBlock* block, int id)
{
    CFxValue value(0L);
    return block->GetValue(value, id).GetLong();
}

} // namespace

CApproachPanel::CApproachPanel(CFxBlock* block, CWnd* parent) : CBlockPanel(IDD, block, parent)
{
    // Registration has to come before Create, which builds the window from the template with this
    // id.
    RegisterTemplate();
    Create();
}

CString CApproachPanel::ItemText(int id) const
{
    CString text;
    GetDlgItemText(id, text);
    return text;
}

// The cast relies on the template making this item a ScrollBar. Callers test the result for null
// before they use it.
CScrollBar* CApproachPanel::SpeedBar() const
{
    return static_cast<CScrollBar*>(GetDlgItem(IDC_SPEED));
}

void CApproachPanel::EnableItem(int id, BOOL enable)
{
    if (CWnd* item = GetDlgItem(id))
        item->EnableWindow(enable);
}

// The Approach button has its own flag; Withdraw, Up and Down are switched together by the other.
// Callers that must leave one of those three alone use EnableItem instead.
void CApproachPanel::EnableMoves(BOOL approach, BOOL others)
{
    EnableItem(IDC_APPROACH, approach);
    for (int id : {IDC_WITHDRAW, IDC_UP, IDC_DOWN})
        EnableItem(id, others);
}

BOOL CApproachPanel::OnInitDialog()
{
    m_retries.Attach(IDC_RETRIES, this, kRetriesInitial, "", 0, kRetriesStep, 0, 0.0, kStepsMax, TRUE);
    m_withdrawSteps.Attach(IDC_WITHDRAW_STEPS, this, kWithdrawInitial, "", 0, kWithdrawStep, 0, 0.0, kStepsMax, TRUE);
    CPanel::OnInitDialog();
    Listen(kApproachEvents);

    CAppServices* app = GetAppServices();
    CFxNet* net = app ? app->GetFxNet() : nullptr;
    // Without a MeassureSystem block the panel stays in the initial work mode, which is the layout
    // the template already shows. With one, the mode is read once here and later changes arrive
    // through OnSystemNotice.
    if (CFxBlock* system = net ? net->FindBlock(CFxBlock::kMeassureSystem) : nullptr) {
        m_systemNotices.Subscribe(system, CEventListener(this, &CApproachPanel::OnSystemNotice));
        ApplyWorkMode(LongValue(system, CMeassureSystem::ParamWorkMode));
    }

    m_up.SubclassDlgItem(IDC_UP, this);
    m_down.SubclassDlgItem(IDC_DOWN, this);
    // A move lasts as long as the mouse button is held: the press starts it and the release stops
    // it. Each press callback therefore needs its release callback, or letting go would not send
    // the stop.
    m_up.SetLeftDownCallback(CButtonCallback(this, &CApproachPanel::OnUpDown));
    m_up.SetLeftUpCallback(CButtonCallback(this, &CApproachPanel::OnStopMove));
    m_down.SetLeftDownCallback(CButtonCallback(this, &CApproachPanel::OnDownDown));
    m_down.SetLeftUpCallback(CButtonCallback(this, &CApproachPanel::OnStopMove));
    // The right mouse button on the Down button moves up, so the direction can be reversed without
    // leaving the button.
    m_down.SetRightDownCallback(CButtonCallback(this, &CApproachPanel::OnMoveUp));
    m_down.SetRightUpCallback(CButtonCallback(this, &CApproachPanel::OnStopMove));
    m_up.SetIcon(LoadIcon(kArrowUpIconId));
    m_down.SetIcon(LoadIcon(kArrowDownIconId));

    for (CEntryField* field : {&m_retries, &m_withdrawSteps})
        field->SetChangeCallback(CEntryFieldCallback(this, &CApproachPanel::OnFieldChanged));
    // The range is set before a speed is shown, since ShowSpeed passes percent straight on as the
    // bar position.
    if (CScrollBar* bar = SpeedBar())
        bar->SetScrollRange(0, kSpeedMax);

    // Collapsed, the panel ends 5 pixels below the "Move" group.
    m_more.SubclassDlgItem(IDC_MORE, this);
    // Both rectangles are in screen coordinates and are taken while the window still has its full
    // height. With the window's bottom at 400 and the group's at 170, the difference is 225, and
    // the collapsed window ends at 175.
    CRect window, group;
    GetWindowRect(&window);
    GetDlgItem(IDC_MOVE_GROUP)->GetWindowRect(&group);
    m_more.SetHeightDiff(static_cast<short>(window.bottom - group.bottom - 5));

    for (int id : {IDC_STEP, IDC_T1, IDC_T2, IDC_T3})
        ShowDlgItem(id, FALSE);
    // Opening the panel makes the block load its defaults. This comes after Listen and the field
    // set-up, so that values announced on the way find the fields and the bar ready to show them.
    if (m_block)
        m_block->LoadDefaults();
    AddToPanelManager();
    CenterWindow();
    return TRUE;
}

// ---- Display ------------------------------------------------------------------------------

CString CApproachPanel::ActivityMark(LONG counter)
{
    // Counter 70 gives 70 / 4 = 17 and 17 mod 16 = 1, so one blank and the star. Counter -5 gives
    // -1, brought to 15 by the correction below. Counters -3 to 3 all give place 0, because the
    // division truncates toward zero.
    LONG place = (counter / kStepsPerMark) % kMarkPlaces;
    if (place < 0)
        place += kMarkPlaces;
    CString mark;
    for (LONG i = 0; i < place; ++i)
        mark += ' ';
    mark += '*';
    return mark;
}

int CApproachPanel::SpeedPercent(double speed)
{
    // The added half rounds to the nearest percent: 0.376 gives 38.1 and so 38. It also absorbs
    // floating-point error, so a bar position written as a fraction and read back lands on the
    // same percent.
    return TruncateToInt(speed * kSpeedMax + 0.5);
}

// Switches between step count and status text and starts the count again at 0. Calling it with the
// mode already in force would lose the operator's count, which is why OnSystemNotice compares
// first.
void CApproachPanel::ApplyWorkMode(LONG mode)
{
    m_workMode = mode;
    m_counter = 0;
    const BOOL position = (mode & kPositionModeBit) != 0;
    SetDlgItemText(IDC_POSITION_GROUP, position ? "Position" : "Status");
    ShowDlgItem(IDC_ZERO, position);
    ShowDlgItem(IDC_STEPS, position);
    ShowDlgItem(IDC_STATUS, !position);
    if (position)
        ShowSteps();
    else
        SetDlgItemText(IDC_STATUS, CTipApproach::StatusText(CTipApproach::StatusReady));
}

// Shows the counter in the form the mode asks for: the number in position mode, the moving star in
// status mode. While an approach's final status is held, the star is not drawn over it, though the
// counter goes on counting.
void CApproachPanel::ShowSteps()
{
    if (!m_block)
        return;
    if (m_workMode & kPositionModeBit) {
        CString text;
        text.Format("Steps: %d", static_cast<int>(m_counter));
        SetDlgItemText(IDC_STEPS, text);
    } else if (!m_statusHeld) {
        SetDlgItemText(IDC_STATUS, ActivityMark(m_counter));
    }
}

// Changes the display only. Writing the speed to the block is left to OnHScroll, so showing a
// value the block has announced does not send it back.
void CApproachPanel::ShowSpeed(int percent)
{
    CString text;
    text.Format("Stepsize: %d%%", percent);
    SetDlgItemText(IDC_STEPSIZE, text);
    if (CScrollBar* bar = SpeedBar())
        bar->SetScrollPos(percent);
}

// ---- The block's notices and events -------------------------------------------------------

void CApproachPanel::OnBlockNotice(CEventInfo* info)
{
    switch (info->GetId()) {
    case CFxBlock::NotifyConnected:
        ConnectFeedback();
        break;
    // The steps in a notice are added to the count, not taken as a position: notices of 3 and 5
    // after Zero show 8, and in status mode put the star at place 2.
    case CTipApproach::NotifyMoveSteps:
    case CTipApproach::NotifyApproachSteps:
        // Both carry the step count.
        m_counter += info->As(CTipApproach::NotifyMoveSteps);
        ShowSteps();
        break;
    // The notice is used only to learn which parameter changed; the value itself is read from the
    // block, so the panel shows what the block now holds. The Retries field stands for
    // ParamApproachSteps.
    case CFxBlock::NotifyValueChanged: {
        CFxValue value(0L);
        switch (CFxBlock::ParameterIdOf(info)) {
        case CTipApproach::ParamApproachSteps:
            m_retries.SetLong(m_block->GetValue(value, CTipApproach::ParamApproachSteps).GetLong());
            break;
        case CTipApproach::ParamWithdrawSteps:
            m_withdrawSteps.SetLong(m_block->GetValue(value, CTipApproach::ParamWithdrawSteps).GetLong());
            break;
        case CTipApproach::ParamApproachSpeed:
            ShowSpeed(SpeedPercent(m_block->GetValue(value, CTipApproach::ParamApproachSpeed).GetDouble()));
            break;
        default:
            break;
        }
        break;
    }
    case CTipApproach::NotifyStatus:
        OnStatus(info->As(CTipApproach::NotifyStatus));
        break;
    default:
        break;
    }
}

// Handles the text and, for the adjusting and approaching phases, the buttons. Statuses without a
// case of their own leave the buttons to OnBlockEvent.
void CApproachPanel::OnStatus(int code)
{
    // The text is written in status mode only, but the held flag below is updated in both modes. A
    // status that does not end an approach releases the hold.
    if (!(m_workMode & kPositionModeBit))
        SetDlgItemText(IDC_STATUS, CTipApproach::StatusText(code));
    // Step counts the electronics report after the end leave the end's status in place.
    m_statusHeld = EndsApproach(code);
    switch (code) {
    // During the adjustment the operator can start nothing here, and the Approach button cannot be
    // used as a stop until the approaching status enables it again.
    case CTipApproach::StatusAdjusting:
        SetDlgItemText(IDC_APPROACH, "&Wait");
        EnableMoves(FALSE, FALSE);
        break;
    // From here the Approach button is the stop button: the flag set with the label makes the next
    // click send the stop command.
    case CTipApproach::StatusApproaching:
        SetDlgItemText(IDC_APPROACH, "&Stop");
        EnableMoves(TRUE, TRUE);
        m_approaching = TRUE;
        break;
    case CTipApproach::StatusAdjustmentFailed:
        SetDlgItemText(IDC_APPROACH, "&Approach");
        EnableMoves(TRUE, TRUE);
        m_approaching = FALSE;
        break;
    case CTipApproach::StatusAdjustmentDone:
        // An approach that follows the adjustment keeps its buttons.
        if (!m_approaching) {
            SetDlgItemText(IDC_APPROACH, "&Approach");
            EnableMoves(TRUE, TRUE);
        }
        break;
    default:
        break;
    }
}

void CApproachPanel::OnBlockEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case TA::EventApproachStarted:
        m_approaching = TRUE;
        break;
    case TA::EventApproachDone:
        // The flag and the label change together, as OnCommand goes by the flag while the operator
        // goes by the label. Only the Approach button is enabled here; Withdraw, Up and Down keep
        // their state.
        m_approaching = FALSE;
        SetDlgItemText(IDC_APPROACH, "&Approach");
        EnableItem(IDC_APPROACH, TRUE);
        MessageBeep(MB_OK);
        ShowApproachDoneDlg();
        break;
    case TA::EventApproachAborted:
        m_approaching = FALSE;
        SetDlgItemText(IDC_APPROACH, "&Approach");
        EnableMoves(TRUE, TRUE);
        break;
    case TA::EventWithdrawStarted:
        m_withdrawing = TRUE;
        SetDlgItemText(IDC_WITHDRAW, "&Stop");
        // Withdraw itself is left enabled, since it now serves as the stop button. The other three
        // wait for the end of the withdrawal or of the movement.
        EnableItem(IDC_APPROACH, FALSE);
        EnableItem(IDC_UP, FALSE);
        EnableItem(IDC_DOWN, FALSE);
        break;
    case TA::EventWithdrawDone:
        m_withdrawing = FALSE;
        SetDlgItemText(IDC_WITHDRAW, "&Withdraw");
        EnableMoves(TRUE, TRUE);
        break;
    case TA::EventMovingStarted:
        // With the hold released, the next step count in status mode may replace the old final
        // status with the activity mark.
        m_statusHeld = FALSE;
        break;
    case TA::EventMovingStopped:
        // The end of a movement also ends parking, whether or not EventParkingDone comes as well.
        m_parking = FALSE;
        EnableMoves(TRUE, TRUE);
        break;
    case TA::EventParkingStarted:
        m_parking = TRUE;
        break;
    case TA::EventParkingDone:
        m_parking = FALSE;
        break;
    default:
        break;
    }
}

// Runs on each NotifyConnected of the panel's own block. FeedbackControl may not be found yet at
// that time; the function then returns, and the next connection tries again.
void CApproachPanel::ConnectFeedback()
{
    CAppServices* app = GetAppServices();
    CFxNet* net = app ? app->GetFxNet() : nullptr;
    CFxBlock* feedback = net ? net->FindBlock(CFxBlock::kFeedbackControl) : nullptr;
    // Every connection announces itself: the events are subscribed once per block.
    if (!feedback || m_feedbackEvents.GetSource() == feedback)
        return;
    // Narrowed to the two events OnFeedbackEvent handles. If another block is found later, the
    // subscription is made anew for it.
    m_feedbackEvents.Subscribe(feedback, CFxBlock::EventChannel(),
                               {CFeedbackControl::EventCalibratingFailed, CFeedbackControl::EventCalRefFrqPeakNotFound},
                               CEventListener(this, &CApproachPanel::OnFeedbackEvent));
}

void CApproachPanel::OnSystemNotice(CEventInfo* info)
{
    if (info->GetId() != CFxBlock::NotifyValueChanged || CFxBlock::ParameterIdOf(info) != CMeassureSystem::ParamWorkMode)
        return;
    // The source is tested because the subscription forgets its block when that block ends.
    if (auto* system = static_cast<CFxBlock*>(m_systemNotices.GetSource())) {
        const LONG mode = LongValue(system, CMeassureSystem::ParamWorkMode);
        // An announcement of the same mode is ignored, so it resets neither the step count nor the
        // status text.
        if (mode != m_workMode)
            ApplyWorkMode(mode);
    }
}

// A failed calibration writes into the status text, which is visible only in status mode. A
// missing peak opens a notice of its own and so is seen in both modes.
void CApproachPanel::OnFeedbackEvent(CEventInfo* info)
{
    if (info->GetId() == CFeedbackControl::EventCalibratingFailed)
        SetDlgItemText(IDC_STATUS, "Calibration failed.");
    else if (info->GetId() == CFeedbackControl::EventCalRefFrqPeakNotFound)
        ShowFreqErrorDlg();
}

// ---- Operator input -----------------------------------------------------------------------

BOOL CApproachPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = static_cast<int>(LOWORD(wParam));
    // Without a block the command is dropped, but OnCommand still reports the click as handled.
    const auto trigger = [this](int command) {
        if (m_block)
            m_block->Trigger(command);
    };
    switch (id) {
    case IDC_APPLY:
        ApplyFields();
        return TRUE;
    case IDC_DEFAULT:
        if (m_block)
            m_block->LoadDefaults();
        return TRUE;
    case IDC_ZERO:
        // Zero affects the panel's own count only. Nothing is sent to the block, so the next step
        // notice counts on from 0.
        m_counter = 0;
        ShowSteps();
        return TRUE;
    case IDC_APPROACH:
        if (m_approaching) {
            trigger(TA::CmdStopMoving);
        } else {
            // Disabled before the command goes out, so a second click cannot start another
            // approach before the block has answered. A later status or event enables the button
            // again; doing this after the trigger could undo an answer that came during the call.
            EnableItem(IDC_APPROACH, FALSE);
            trigger(TA::CmdStartApproach);
        }
        return TRUE;
    case IDC_WITHDRAW:
        // The same button starts and stops. The flag changes only with the block's withdraw
        // events, so a click before EventWithdrawStarted sends the start command again.
        trigger(m_withdrawing ? TA::CmdStopMoving : TA::CmdStartWithdraw);
        return TRUE;
    case IDC_STEP:
        trigger(TA::CmdMakeSnoop);
        return TRUE;
    case IDC_T1:
        trigger(TA::CmdTestFunc1);
        return TRUE;
    case IDC_T2:
        trigger(TA::CmdTestFunc2);
        return TRUE;
    case IDC_T3:
        trigger(TA::CmdTestFunc3);
        return TRUE;
    default:
        return CBlockPanel::OnCommand(wParam, lParam);
    }
}

// Scrolling shows each new percent at once but writes the speed only when a movement is finished,
// so dragging the thumb does not flood the block with values.
void CApproachPanel::OnHScroll(UINT code, UINT pos, CWnd* scrollBar)
{
    CScrollBar* bar = SpeedBar();
    if (bar && scrollBar == bar) {
        // Starts from the position last shown. For SB_ENDSCROLL, which changes nothing itself,
        // this is the value the line and page steps before it have reached, and that value is
        // written.
        int p = bar->GetScrollPos();
        bool known = true;
        bool write = false;
        switch (code) {
        case SB_LINELEFT: p = std::max(p - 1, 0); break;
        case SB_LINERIGHT: p = std::min(p + 1, kSpeedMax); break;
        // Steps are clamped to the bar's range: a page right from 95 gives 100 and not 105, which
        // would be a speed above 1.0.
        case SB_PAGELEFT: p = std::max(p - kSpeedPage, 0); break;
        case SB_PAGERIGHT: p = std::min(p + kSpeedPage, kSpeedMax); break;
        case SB_THUMBTRACK: p = static_cast<int>(pos); break;
        case SB_THUMBPOSITION:
            p = static_cast<int>(pos);
            write = true;
            break;
        case SB_ENDSCROLL: write = true; break;
        // Codes without a case neither write nor change the display.
        default: known = false; break;
        }
        if (known) {
            // Written before it is shown: the block's announcement of what it realised follows.
            if (write && m_block)
                m_block->SetValue(CTipApproach::ParamApproachSpeed, CFxValue(p * (1.0 / kSpeedMax)));
            ShowSpeed(p);
        }
    }
    CBlockPanel::OnHScroll(code, pos, scrollBar);
}

void CApproachPanel::OnFieldChanged(CEntryField*)
{
    ApplyFields();
}

// Serves both the Apply button and a change in either field, so a change in one field also takes a
// pending edit in the other.
void CApproachPanel::ApplyFields()
{
    if (!m_block)
        return;
    // Every edit is taken before the first write: the block's announcements during a write
    // would overwrite the other field.
    double approachSteps = 0.0;
    double withdrawSteps = 0.0;
    const BOOL approach = TakeFieldValue(m_retries, &approachSteps);
    const BOOL withdraw = TakeFieldValue(m_withdrawSteps, &withdrawSteps);
    if (approach)
        m_block->SetValue(CTipApproach::ParamApproachSteps, CFxValue(static_cast<long>(RoundToInt(approachSteps))));
    // The block is tested again because the first write sets off announcements, and what handles
    // them may have taken the block away.
    if (withdraw && m_block)
        m_block->SetValue(CTipApproach::ParamWithdrawSteps, CFxValue(static_cast<long>(RoundToInt(withdrawSteps))));
}

void CApproachPanel::OnUpDown(CCallbackButton*)
{
    if (m_block)
        m_block->Trigger(TA::CmdStartMovingUp);
}

// Handler for the right mouse button on Down. It shares the command of the Up button, so both ways
// of moving up stay the same.
void CApproachPanel::OnMoveUp(CCallbackButton* button)
{
    OnUpDown(button);
}

void CApproachPanel::OnDownDown(CCallbackButton*)
{
    if (m_block)
        m_block->Trigger(TA::CmdStartMovingDown);
}

// Serves all three release callbacks. One stop command is enough, as it does not depend on the
// direction.
void CApproachPanel::OnStopMove(CCallbackButton*)
{
    if (m_block)
        m_block->Trigger(TA::CmdStopMoving);
}

// ---- Settings -----------------------------------------------------------------------------

BOOL CApproachPanel::ReadIni(CProfileSection* profile, CStringValue section)
{
    // Only the state of the More button is read and written here. Step counts and speed belong to
    // the block and are not stored with the panel.
    return ReadMoreButtonState(profile, section, "ApproachPanel", m_more);
}

BOOL CApproachPanel::WriteIni(CProfileSection* profile, CStringValue section)
{
    return WriteMoreButtonState(profile, section, m_more);
}

// ---- Notices ------------------------------------------------------------------------------

namespace
{
// A notice of the panel, made on first need and then shown again.
template <class Notice>
void ShowNotice(CApproachPanel* panel, Notice*& held)
{
    if (!held) {
        auto* dialog = new Notice(panel);
        // The constructor cannot return a failure, so a missing window is how it shows. The object
        // is then deleted and the held pointer stays null, and the next request tries again.
        if (!dialog->GetSafeHwnd()) {
            delete dialog;
            return;
        }
        held = dialog;
    }
    held->ShowWindow(SW_SHOW);
}

// The notice goes with the panel, told first that its owner no longer waits for it.
template <class Notice>
void EndNotice(Notice*& held)
{
    if (Notice* dialog = held) {
        // The held pointer is cleared before the window is destroyed, so nothing that runs during
        // the destruction can reach the notice through the panel.
        held = nullptr;
        // Must come before DestroyWindow, or the notice would call back into a panel that is
        // going. The pointer is not used after DestroyWindow, since CApproachDoneDlg deletes
        // itself at its end.
        dialog->ReleaseOwner();
        dialog->DestroyWindow();
    }
}
} // namespace

void CApproachPanel::ShowFreqErrorDlg()
{
    ShowNotice(this, m_freqErrorDlg);
}

void CApproachPanel::OnFreqErrorDlgGone(CFreqErrorDlg* dialog)
{
    // Only the notice still held is forgotten. A late call from an earlier one does not clear the
    // pointer to its successor.
    if (m_freqErrorDlg == dialog)
        m_freqErrorDlg = nullptr;
}

void CApproachPanel::ShowApproachDoneDlg()
{
    ShowNotice(this, m_doneDlg);
}

void CApproachPanel::OnApproachDoneDlgGone(CApproachDoneDlg* dialog)
{
    if (m_doneDlg == dialog)
        m_doneDlg = nullptr;
}

void CApproachPanel::OnDestroy()
{
    // The notices go first, while the panel's window they belong to still exists.
    EndNotice(m_freqErrorDlg);
    EndNotice(m_doneDlg);
    // The peer blocks can outlive this panel, and their listeners point to it, so both
    // subscriptions end before the base class finishes the teardown.
    m_systemNotices.Reset();
    m_feedbackEvents.Reset();
    CBlockPanel::OnDestroy();
}
