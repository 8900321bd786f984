// CSensorConfigDlg: the modal "Sensor Configuration" dialog for the cantilever spring constant
// held in the scan-head calibration. It edits a private copy; on OK the entered value goes into
// the copy and then into the source (which notifies 1006 when it changed) before the dialog
// returns IDOK. Cancel writes nothing.
#pragma once

#include "core/EntryField.h"
#include "platform/Dialog.h"

class CScanHeadCalibration;

class CSensorConfigDlg : public CDialog
{
public:
    static constexpr UINT IDD = 160;
    enum : int
    {
        IDC_SPRING_GROUP = 1162,
        IDC_SPRING_LABEL = 1163,
        IDC_SPRING_CONST = 1164,
    };

    explicit CSensorConfigDlg(CWnd* parent = nullptr);
    ~CSensorConfigDlg() override;

    // Keeps the source and makes a private copy (deleting an earlier copy); when the window
    // exists the field shows the copy's spring constant and is enabled.
    void SetCalibration(CScanHeadCalibration* source);

    CScanHeadCalibration* GetSource() const { return m_source; }
    CScanHeadCalibration* GetCopy() const { return m_copy; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void ShowCopy();

    CEntryField m_springConst;
    CScanHeadCalibration* m_source = nullptr;   // not owned
    CScanHeadCalibration* m_copy = nullptr;     // owned
};
