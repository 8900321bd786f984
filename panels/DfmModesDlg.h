// CDfmModesDlg: the modal "DFM Modes Configuration" dialog of the FeedbackControl block: the
// free operating amplitude, the operating frequency and the reference phase with their
// automatic setting, the force-modulation settings, the tip-potential output, and the search
// of the operating point, started at once from here. The head type of MeassureSystem decides
// which rows can be used. Cancel puts back what the dialog or a search started here changed.
// Both blocks are found through the application's network; without them the dialog keeps its
// defaults and writes nothing.
#pragma once

#include "control/FeedbackControl.h"
#include "core/EntryField.h"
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
        IDC_ADVANCED = 3,
        IDC_FREQUENCY_LABEL = 1165,
        IDC_FREQUENCY = 1166,
        IDC_PHASE_LABEL = 1167,
        IDC_PHASE = 1168,
        IDC_AMPLITUDE_LABEL = 1228,
        IDC_AMPLITUDE = 1229,
        IDC_AUTO_FREQUENCY = 1230,
        IDC_AUTO_PHASE = 1231,
        IDC_SHOW_RESULTS = 1232,
        IDC_OUTPUT = 1242,
        IDC_OUTPUT_LABEL = 1243,
        IDC_MOD_FREQUENCY_LABEL = 1244,
        IDC_MOD_FREQUENCY = 1245,
        IDC_MOD_AMPLITUDE_LABEL = 1246,
        IDC_MOD_AMPLITUDE = 1247,
        IDC_MOD_INPUT_LABEL = 1248,
        IDC_MOD_INPUT = 1305,
        IDC_MOD_GROUP = 1306,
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

    // Whether the running search was started from this dialog.
    BOOL IsSearchStartedHere() const { return m_startedHere; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void StopFollowing();
    void Enable(int id, BOOL enable);
    void FillFromBlocks();
    void EnableByHead(LONG headType);
    void Readjust();
    void OnBlockEvent(CEventInfo* info);
    void OnBlockNotice(CEventInfo* info);

    CEntryField m_amplitude;
    CEntryField m_frequency;
    CEntryField m_phase;
    CEntryField m_output;
    CEntryField m_modFrequency;
    CEntryField m_modAmplitude;
    // The block the dialog subscribed to, forgotten when it reports its end.
    CFxBlock* m_followed = nullptr;
    CEventSubscription m_notices;
    CEventSubscription m_events;
    BOOL m_startedHere = FALSE;
    // What Cancel puts back.
    BOOL m_savedShowResults = FALSE;
    double m_savedAmplitude = 0.0;
    double m_savedFrequency = 0.0;
    double m_savedPhase = 0.0;
};
