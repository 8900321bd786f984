// CApproachPanel: the modeless tool window of the TipApproach block. The operator approaches
// the tip and withdraws it, moves it up and down while a button is held, sets the step size of
// the automatic approach and its step counts, and sees the step position or the approach
// status. It shows the "Approach Done !" notice when an approach has ended and the
// frequency-error notice when FeedbackControl's operating-frequency search found no peak.
#pragma once

#include "core/CallbackButton.h"
#include "core/EntryField.h"
#include "core/EventSubscription.h"
#include "core/MoreButton.h"
#include "panels/BlockPanel.h"
#include "platform/String.h"

class CApproachDoneDlg;
class CFreqErrorDlg;
class CScrollBar;

class CApproachPanel : public CBlockPanel
{
public:
    static constexpr UINT IDD = 140;
    enum : int
    {
        IDC_POSITION_GROUP = 1028,
        IDC_STEPS = 1029,
        IDC_STATUS = 1041,
        IDC_ZERO = 1015,
        IDC_MOVE_GROUP = 1030,
        IDC_UP = 1019,
        IDC_DOWN = 1020,
        IDC_WITHDRAW = 1017,
        IDC_APPROACH = 1018,
        IDC_MORE = 1016,
        IDC_AUTO_GROUP = 1031,
        IDC_STEPSIZE = 1032,
        IDC_SPEED = 1022,
        IDC_MAX = 1036,
        IDC_MIN = 1037,
        IDC_RETRIES_LABEL = 1034,
        IDC_RETRIES = 1024,
        IDC_WITHDRAW_LABEL = 1035,
        IDC_WITHDRAW_STEPS = 1025,
        IDC_APPLY = 1026,
        IDC_DEFAULT = 1027,
        IDC_STEP = 1033,
        IDC_T1 = 1224,
        IDC_T2 = 1092,
        IDC_T3 = 1093,
    };
    // The step size bar runs in percent of the block's ApproachSpeed (0.0 to 1.0).
    static constexpr int kSpeedMax = 100;
    static constexpr int kSpeedPage = 10;
    // Bit 0 of MeassureSystem's WorkMode: set shows the step position, clear the status.
    static constexpr LONG kPositionModeBit = 1;
    static constexpr LONG kInitialWorkMode = 1;
    // The status-mode activity mark: one place per kStepsPerMark steps, kMarkPlaces places.
    static constexpr LONG kStepsPerMark = 4;
    static constexpr LONG kMarkPlaces = 16;

    // Creates the modeless dialog at once; it registers in the block-panel manager when
    // initialised.
    CApproachPanel(CFxBlock* block, CWnd* parent);

    CString GetTitle() override { return "Approach Panel"; }
    // The section's "MoreButtonState"; a newer "Version" refuses it with the version message.
    BOOL ReadIni(CProfileSection* profile, CStringValue section) override;
    BOOL WriteIni(CProfileSection* profile, CStringValue section) override;

    // The text of the status static (the status or the activity mark).
    CString GetStatusText() const { return ItemText(IDC_STATUS); }
    LONG GetStepCounter() const { return m_counter; }
    LONG GetWorkMode() const { return m_workMode; }
    BOOL IsApproaching() const { return m_approaching; }
    BOOL IsWithdrawing() const { return m_withdrawing; }
    BOOL IsParking() const { return m_parking; }
    CMoreButton& MoreButton() { return m_more; }
    CEntryField& RetriesField() { return m_retries; }
    CEntryField& WithdrawStepsField() { return m_withdrawSteps; }

    // Shows the frequency-error notice, made on first need and kept until this window goes.
    void ShowFreqErrorDlg();
    CFreqErrorDlg* GetFreqErrorDlg() const { return m_freqErrorDlg; }
    // The notice's window has gone.
    void OnFreqErrorDlgGone(CFreqErrorDlg* dialog);
    // The same for the approach-done notice.
    void ShowApproachDoneDlg();
    CApproachDoneDlg* GetApproachDoneDlg() const { return m_doneDlg; }
    void OnApproachDoneDlgGone(CApproachDoneDlg* dialog);

    // n blanks and "*", n the counter's mark place: (counter / kStepsPerMark) mod kMarkPlaces,
    // truncating, a negative remainder brought into 0 to kMarkPlaces - 1.
    static CString ActivityMark(LONG counter);
    // The bar position of an ApproachSpeed: speed x 100 + 0.5, truncated (saturating, NaN 0).
    static int SpeedPercent(double speed);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scrollBar) override;
    void OnDestroy() override;
    void OnBlockNotice(CEventInfo* info) override;
    void OnBlockEvent(CEventInfo* info) override;

private:
    CString ItemText(int id) const;
    CScrollBar* SpeedBar() const;
    void EnableItem(int id, BOOL enable);
    void EnableMoves(BOOL approach, BOOL others);

    void ApplyWorkMode(LONG mode);
    void ShowSteps();
    void ShowSpeed(int percent);
    void OnStatus(int code);
    void ApplyFields();
    void ConnectFeedback();

    void OnSystemNotice(CEventInfo* info);
    void OnFeedbackEvent(CEventInfo* info);
    void OnFieldChanged(CEntryField* field);
    void OnUpDown(CCallbackButton* button);
    void OnDownDown(CCallbackButton* button);
    void OnMoveUp(CCallbackButton* button);
    void OnStopMove(CCallbackButton* button);

    CEntryField m_retries;
    CEntryField m_withdrawSteps;
    CCallbackButton m_up;
    CCallbackButton m_down;
    CMoreButton m_more;
    // The peers: MeassureSystem's notices, FeedbackControl's events 4 and 16. Each forgets its
    // block when the block ends.
    CEventSubscription m_systemNotices;
    CEventSubscription m_feedbackEvents;

    CFreqErrorDlg* m_freqErrorDlg = nullptr;
    CApproachDoneDlg* m_doneDlg = nullptr;
    BOOL m_approaching = FALSE;
    BOOL m_withdrawing = FALSE;
    BOOL m_parking = FALSE;
    LONG m_counter = 0;
    // An approach's final status stays shown until the next movement starts.
    BOOL m_statusHeld = FALSE;
    LONG m_workMode = kInitialWorkMode;
};
