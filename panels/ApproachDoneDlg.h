// CApproachDoneDlg: the short modeless notice "Approach Done !" that the Approach panel shows
// when an approach has ended. OK and the close box hide it; the panel shows the same window
// again after the next approach. When its window goes it tells its owner (unless the owner let
// it go first) and deletes itself.
#pragma once

#include "platform/Dialog.h"

class CApproachPanel;

class CApproachDoneDlg : public CDialog
{
public:
    static constexpr UINT IDD = 141;
    enum : int
    {
        IDC_TEXT = 1000,
    };

    // Creates the modeless dialog at once, owned by the panel's window, and centres it.
    explicit CApproachDoneDlg(CApproachPanel* owner);

    // The owner is going: the notice no longer tells it.
    void ReleaseOwner() { m_owner = nullptr; }

protected:
    void PostNcDestroy() override;

private:
    CApproachPanel* m_owner;
};
