// CDfmModesDlg: the modal DFM modes dialog of the FeedbackControl block. It starts the block's
// automatic operating-frequency calibration (command 7 "Start CalRefFrq") and reference-phase
// calibration (command 10 "Start CalRefPhase"), and while it is open shows the name of the last
// of the block's events 10, 15, 16 and 17. The block is found through the application's
// network; without it the buttons do nothing. The parameter fields are still to come.
#pragma once

#include "control/FeedbackControl.h"
#include "core/EventSubscription.h"
#include "platform/Dialog.h"

class CFxBlock;

class CDfmModesDlg : public CDialog
{
public:
    static constexpr UINT IDD = 178;
    enum : int
    {
        IDC_START_CALREFFRQ = 4,
        IDC_START_CALREFPHASE = 1233,
        IDC_EVENT_TEXT = 1234,
    };
    // FeedbackControl's commands, and the events the dialog follows.
    enum : int
    {
        CommandStartCalRefFrq = CFeedbackControl::CmdStartCalRefFrq,
        CommandStartCalRefPhase = CFeedbackControl::CmdStartCalRefPhase,
    };
    static constexpr int kFollowedEvents[] = {
        CFeedbackControl::EventCalRefFrqStart,
        CFeedbackControl::EventCalRefFrqPeakFound,
        CFeedbackControl::EventCalRefFrqPeakNotFound,
        CFeedbackControl::EventCalRefFrqEnd,
    };

    explicit CDfmModesDlg(CWnd* parent = nullptr);
    ~CDfmModesDlg() override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void StopFollowing();
    void Trigger(int command);
    void OnBlockEvent(CEventInfo* info);
    void OnBlockNotice(CEventInfo* info);

    // The block the dialog subscribed to, forgotten when it reports its end.
    CFxBlock* m_followed = nullptr;
    CEventSubscription m_notices;
    CEventSubscription m_events;
};
