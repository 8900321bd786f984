// CFeedbackPanel: the modeless tool window of the FeedbackControl block. The operator sets the
// set point, the gains and the loop mode through it; it follows the block's value notices and
// the progress of the automatic operating-frequency search (events 10, 11, 12, 14 and 17).
#pragma once

#include "core/EntryField.h"
#include "panels/BlockPanel.h"
#include "platform/String.h"

class CFeedbackControl;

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
        IDC_IGAIN_LABEL = 1048,
        IDC_IGAIN = 1049,
        IDC_LOOP_GROUP = 1056,
        IDC_RUNNING = 1057,
        IDC_STOP = 1058,
        IDC_STOP_CLEAR = 1059,
    };

    // Creates the modeless dialog at once; it registers in the block-panel manager when
    // initialised.
    CFeedbackPanel(CFeedbackControl* block, CWnd* parent);

    CString GetTitle() override { return "Feedback Panel"; }

    CEntryField& SetPointField() { return m_setPoint; }
    CEntryField& PGainField() { return m_pGain; }
    CEntryField& IGainField() { return m_iGain; }
    // The progress of the frequency search as the panel shows it: the last of the events 10,
    // 11, 12, 14 and 17 (0 before the first), and its text.
    int GetProgressEvent() const { return m_progressEvent; }
    const CString& GetProgressText() const { return m_progressText; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Value and unit notices show the block's values again; the progress events as above.
    void OnBlockNotice(CEventInfo* info) override;
    void OnBlockEvent(CEventInfo* info) override;

private:
    void OnFieldChanged(CEntryField* field);
    void ShowBlockValues();

    CEntryField m_setPoint;
    CEntryField m_pGain;
    CEntryField m_iGain;
    int m_progressEvent = 0;
    CString m_progressText;
};
