// CFreqErrorDlg: the modeless notice "Tessaro Calibration Error" that the Approach panel shows
// when no operating frequency was found. OK hides it and the panel shows the same window again
// next time. When its window goes it tells its owner (unless the owner let it go first) and
// deletes itself.
#pragma once

#include "platform/Dialog.h"

class CApproachPanel;

class CFreqErrorDlg : public CDialog
{
public:
    static constexpr UINT IDD = 180;
    enum : int
    {
        IDC_ICON = 1301,
        IDC_TEXT = 1225,
    };
    static constexpr const char* kText =
        "Operating frequency not found !\n\nPossible reasons:\n- soft static mode cantilever is mounted\n"
        "- cantilever is brocken or bad mounted\n- a too low operating amplitude is selected\n"
        "- a wrong frequency search range is defined .";

    // Creates the modeless dialog at once, owned by the panel's window, and centres it.
    explicit CFreqErrorDlg(CApproachPanel* owner);

    // The owner is going: the notice no longer tells it.
    void ReleaseOwner() { m_owner = nullptr; }

protected:
    BOOL OnInitDialog() override;
    void PostNcDestroy() override;

private:
    CApproachPanel* m_owner;
};
