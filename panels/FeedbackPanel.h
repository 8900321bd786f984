// CFeedbackPanel: the modeless tool window of the FeedbackControl block. The operator sets the
// set point and the loop gain and switches the feedback loop between running, stopped and
// stopped-and-cleared; while the block runs its automatic operating-frequency search the panel
// shows a progress window. The P-gain, the tip potential and "Default" are kept as hidden
// controls: they are filled, take part in Apply and in the defaults by head type.
#pragma once

#include "core/EntryField.h"
#include "core/EventSubscription.h"
#include "core/MoreButton.h"
#include "panels/BlockPanel.h"
#include "panels/ProcessDlg.h"
#include "platform/String.h"
#include "platform/WndRef.h"

class CFeedbackPanel : public CBlockPanel
{
public:
    static constexpr UINT IDD = 145;
    enum : int
    {
        IDC_SETPOINT = 1042,
        IDC_APPLY = 1043,
        IDC_SETPOINT_LABEL = 1044,
        IDC_PGAIN_LABEL = 1045,
        IDC_PGAIN = 1046,
        IDC_DEFAULT = 1047,
        IDC_IGAIN_LABEL = 1048,
        IDC_IGAIN = 1049,
        IDC_TIP_LABEL = 1053,
        IDC_TIP = 1054,
        IDC_MORE = 1055,
        IDC_LOOP_GROUP = 1056,
        IDC_RUNNING = 1057,
        IDC_STOP = 1058,
        IDC_STOP_CLEAR = 1059,
    };
    // MeassureSystem's output signal of the tip potential ("AOut0").
    static constexpr int kTipSignalId = 4;
    // The progress bar runs in percent.
    static constexpr double kProgressFull = 100.0;
    static constexpr const char* kUnknownModeText = "FeedbackPanel: Unknown Controlmode detected!";

    // The defaults of one head type.
    struct SHeadDefaults
    {
        double setPoint;
        LONG pGain;
        LONG loopGain;
        double tipPotential;
    };
    static SHeadDefaults DefaultsFor(LONG headType);
    // The share of the sweep done, in percent: 0 for an empty sweep (end = start), else within
    // 0 to 100 (a value that is no number gives 0).
    static double SweepProgress(double current, double start, double end);

    // Creates the modeless dialog at once; it registers in the block-panel manager when
    // initialised.
    CFeedbackPanel(CFxBlock* block, CWnd* parent);

    CString GetTitle() override { return "Feedback Panel"; }
    // The section's "MoreButtonState"; a newer "Version" refuses it with the version message.
    BOOL ReadIni(CProfileSection* profile, CStringValue section) override;
    BOOL WriteIni(CProfileSection* profile, CStringValue section) override;

    CEntryField& SetPointField() { return m_setPoint; }
    CEntryField& PGainField() { return m_pGain; }
    CEntryField& IGainField() { return m_iGain; }
    CEntryField& TipField() { return m_tip; }
    CMoreButton& MoreButton() { return m_more; }
    // The progress window of a running frequency search; NULL otherwise.
    CProcessDlg* GetProgressDlg() const { return m_progress.Get(); }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    // Value and unit notices show the block's values; the progress events as above.
    void OnBlockNotice(CEventInfo* info) override;
    void OnBlockEvent(CEventInfo* info) override;

private:
    CFxBlock* System() const;
    LONG HeadType() const;
    void OnFieldChanged(CEntryField* field);
    void OnLoopMode();
    void LoadHeadDefaults();
    void RefreshUnits();
    // The parameter of a value notice, 0 for other notices; a unit notice refreshes the units.
    int ChangedParameter(CEventInfo* info);
    void CompactLayout();
    void OnSystemNotice(CEventInfo* info);
    void OnTipSignal(CEventInfo* info);
    void EndProgress();

    CEntryField m_setPoint;
    CEntryField m_pGain;
    CEntryField m_iGain;
    CEntryField m_tip;
    CMoreButton m_more;
    // MeassureSystem's notices and the tip potential's signal; each forgets its source when
    // that ends.
    CEventSubscription m_systemNotices;
    CEventSubscription m_tipSignal;
    CWndRef<CProcessDlg> m_progress;
};
