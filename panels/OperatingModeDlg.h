// COperatingModeDlg: the modal "Operating Mode" dialog. It finds the MeassureSystem block
// itself, shows its "EnableAIn2" (a check box), "HeadType" (a text) and "SPMMode" (a number),
// and on OK sets "EnableAIn2" as a bool and "SPMMode" as a long. Without the block every control
// is disabled and OK writes nothing.
#pragma once

#include "platform/Dialog.h"

class COperatingModeDlg : public CDialog
{
public:
    static constexpr UINT IDD = 177;
    enum : int
    {
        IDC_EXTERNAL_INPUT = 1263,
        IDC_HEAD_TYPE = 1264,
        IDC_MODE = 1265,
    };

    explicit COperatingModeDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    int m_externalInput = 0;
    int m_mode = 0;
};
