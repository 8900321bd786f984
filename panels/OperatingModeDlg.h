// COperatingModeDlg: the modal "Operating Mode" dialog. It finds the MeassureSystem block
// itself and offers the operating modes the mounted head allows as radio buttons, with the
// external channel-2 input; on OK it sets "EnableAIn2" as a bool and "SPMMode" as a long.
// Without the block every control stays disabled and OK writes nothing.
#pragma once

#include "platform/Dialog.h"

class COperatingModeDlg : public CDialog
{
public:
    static constexpr UINT IDD = 177;
    enum : int
    {
        IDC_MODE_GROUP = 1226,
        IDC_STATIC_FORCE = 1227,
        IDC_DYNAMIC_FORCE = 1228,
        IDC_PHASE_CONTRAST = 1229,
        IDC_FORCE_MODULATION = 1230,
        IDC_EXTERNAL_INPUT = 1263,
    };

    explicit COperatingModeDlg(CWnd* parent = nullptr);

    // The mode OK writes.
    int GetMode() const { return m_mode; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    // Enables what the head allows and selects the remembered mode.
    void UpdateControls();
    void Enable(int id, BOOL enable);

    LONG m_headType = 0;
    int m_mode = 0;
};
