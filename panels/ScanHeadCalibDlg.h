// CScanHeadCalibDlg: the modal "Calibration of Scanhead" dialog, in which the operator edits a
// private copy of the scan-head calibration: the output and input signals with display name,
// unit, full-scale value and offset, the X/Y orthogonality error as two rotations, the
// control-input correction, the set-point sign check and two polarities. The copy can be
// replaced by loading a calibration or an old signal-mapping file and written to a new file.
// A read-only calibration file is shown but not edited. After OK the MeassureSystem block
// copies the private copy into the source, deletes the copy, sets the pointer to NULL and
// keeps the file path.
#pragma once

#include "control/Signal.h"
#include "core/EntryField.h"
#include "core/EventSource.h"
#include "core/EventSubscription.h"
#include "platform/Dialog.h"
#include "platform/String.h"

class CScanHeadCalibration;

class CScanHeadCalibDlg : public CDialog
{
public:
    static constexpr UINT IDD = 159;
    enum : int
    {
        IDC_LOAD = 1092,
        IDC_SAVE_AS = 1093,
        IDC_OK = 1094,
        IDC_OUTPUTS = 1128,
        IDC_INPUTS = 1129,
        IDC_OUTPUT_GROUP = 1130,
        IDC_INPUT_GROUP = 1131,
        IDC_NAME = 1134,
        IDC_UNIT = 1136,
        IDC_MAXIMUM = 1139,
        IDC_OFFSET = 1141,
        IDC_ROT_X = 1144,
        IDC_ROT_Y = 1146,
        IDC_CH0_NONE = 1148,
        IDC_CH0_ADD = 1149,
        IDC_CH0_SUB = 1150,
        IDC_CHECK_NONE = 1152,
        IDC_CHECK_EQUAL = 1153,
        IDC_CHECK_COMPLEMENT = 1154,
        IDC_IN_POSITIVE = 1156,
        IDC_IN_NEGATIVE = 1157,
        IDC_Z_POSITIVE = 1159,
        IDC_Z_NEGATIVE = 1160,
    };
    // The output whose display name the option texts use.
    static constexpr int kTipSignalId = 4;
    static constexpr const char* kConfirm = "Do you really want to change the calibration ?";
    // Registry: where the load and save folders are remembered.
    static constexpr const char* kDirectoriesSection = "Directories";
    static constexpr const char* kLoadPathKey = "CalibrationLoadPath";
    static constexpr const char* kSavePathKey = "CalibrationSavePath";

    // The file path starts as the system's calibration file, else the application directory
    // + "/unknown"; the load and save folders come from the registry.
    explicit CScanHeadCalibDlg(CWnd* parent = nullptr);
    // Deletes a private copy that is still there.
    ~CScanHeadCalibDlg() override;

    // Keeps the source and makes a private copy of it (deleting an earlier copy); NULL keeps
    // no source and no copy. Refills an open dialog.
    void SetCalibration(CScanHeadCalibration* source);

    const CString& GetLoadDirectory() const { return m_loadDirectory; }
    const CString& GetSaveDirectory() const { return m_saveDirectory; }

    // The calibration file loaded or saved last.
    CString m_filePath;
    // The block's calibration (not owned) and the private copy (owned while set).
    CScanHeadCalibration* m_source = nullptr;
    CScanHeadCalibration* m_copy = nullptr;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void ReplaceCopy(CScanHeadCalibration* copy);
    void Fill();
    void UpdateOptionTexts();
    void ShowSignal(const CSignal* signal);
    void StoreShownSignal();
    void ApplyControls();
    void OnListSelected(BOOL output);
    void Confirm();
    void Load();
    void SaveAs();
    void Enable(int id, BOOL enable);
    void OnTipSignal(CEventInfo* info);

    CString m_loadDirectory;
    CString m_saveDirectory;
    CSignal m_tipSignal;
    // The tip signal of the copy; the copy's end takes it out by itself.
    CEventSubscription m_tip;
    BOOL m_editable = TRUE;
    // The signal in the Signal and Calibration groups: which list it came from and its entry.
    BOOL m_shown = FALSE;
    BOOL m_shownOutput = FALSE;
    WORD m_shownIndex = 0;
    CEntryField m_maximum;
    CEntryField m_offset;
    CEntryField m_rotX;
    CEntryField m_rotY;
};
