// CDfmAdvancedDlg: the modal "Avanced DFM Configuration" dialog opened from the DFM modes: the
// sweep range and step of the operating-frequency search, the amplitude reduction that defines
// the flank, and the choice of the upper side band. OK writes all five to FeedbackControl.
#pragma once

#include "core/EntryField.h"
#include "platform/Dialog.h"

class CDfmAdvancedDlg : public CDialog
{
public:
    static constexpr UINT IDD = 179;
    enum : int
    {
        IDC_START_FREQUENCY = 1235,
        IDC_END_FREQUENCY = 1236,
        IDC_FREQUENCY_STEP = 1237,
        IDC_PEAK_REDUCE = 1240,
        IDC_UPPER_SIDE = 1241,
    };

    explicit CDfmAdvancedDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CEntryField m_start;
    CEntryField m_end;
    CEntryField m_step;
    CEntryField m_reduce;
};
