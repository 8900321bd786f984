// CScanHeadCalibDlg: the modal "Calibration of Scanhead" dialog, in which the operator edits a
// private copy of the scan-head calibration. After OK the MeassureSystem block copies the
// private copy into the source, deletes the copy, sets the pointer to NULL and keeps the file
// path. Loading and saving calibration files inside the dialog are still to come.
#pragma once

#include "platform/Dialog.h"
#include "platform/String.h"

class CScanHeadCalibration;

class CScanHeadCalibDlg : public CDialog
{
public:
    static constexpr UINT IDD = 159;

    // The file path starts as the application directory + "/unknown".
    explicit CScanHeadCalibDlg(CWnd* parent = nullptr);
    // Deletes a private copy that is still there.
    ~CScanHeadCalibDlg() override;

    // Keeps the source and makes a private copy of it (deleting an earlier copy); NULL keeps
    // no source and no copy.
    void SetCalibration(CScanHeadCalibration* source);

    // The calibration file loaded or saved last.
    CString m_filePath;
    // The block's calibration (not owned) and the private copy (owned while set).
    CScanHeadCalibration* m_source = nullptr;
    CScanHeadCalibration* m_copy = nullptr;
};
