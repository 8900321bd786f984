// CApproachPanel: the modeless tool window of the TipApproach block; it shows the text of every
// approach status the block reports.
#pragma once

#include "panels/BlockPanel.h"
#include "platform/String.h"

class CFreqErrorDlg;

class CApproachPanel : public CBlockPanel
{
public:
    static constexpr UINT IDD = 147;
    enum : int
    {
        IDC_STATUS = 1030,
    };

    // Creates the modeless dialog at once; it registers in the block-panel manager when
    // initialised.
    CApproachPanel(CFxBlock* block, CWnd* parent);

    CString GetTitle() override { return "Approach Panel"; }

    // The text of the status static.
    CString GetStatusText() const { return GetDlgItemTextOf(IDC_STATUS); }

    // Shows the frequency-error notice, made on first need and kept until this window goes.
    void ShowFreqErrorDlg();
    CFreqErrorDlg* GetFreqErrorDlg() const { return m_freqErrorDlg; }
    // The notice's window has gone.
    void OnFreqErrorDlgGone(CFreqErrorDlg* dialog);

protected:
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    void OnBlockNotice(CEventInfo* info) override;

private:
    CString GetDlgItemTextOf(int id) const;

    CFreqErrorDlg* m_freqErrorDlg = nullptr;
};
