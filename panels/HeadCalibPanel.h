// CHeadCalibPanel: the modeless "Head Calibration Panel" for tuning the live scan-head
// calibration of MeassureSystem while the instrument runs: the two head-dependent lever
// values, the scan-fit model with its fifteen coefficients A to O, and the two scan scales.
// Every applied change goes straight into the calibration, whose notices redisplay the panel;
// a button writes the calibration back to the file the block loaded. The panel keeps the
// block and its calibration and forgets each when it reports its end.
#pragma once

#include "core/EntryField.h"
#include "core/EventSource.h"
#include "core/EventSubscription.h"
#include "core/Panel.h"

class CMeassureSystem;
class CScanHeadCalibration;

class CHeadCalibPanel : public CPanel
{
public:
    static constexpr UINT IDD = 197;
    enum : int
    {
        IDC_APPLY = 1264,
        IDC_FIT = 1295,
        IDC_COEFFICIENT_GROUP = 1296,
        IDC_SCALE_XY_LABEL = 1297,
        IDC_SCALE_XY = 1298,
        IDC_SCALE_Z_LABEL = 1299,
        IDC_SCALE_Z = 1300,
        IDC_SCALE_GROUP = 1301,
        IDC_APPROACH_START_LABEL = 1302,
        IDC_APPROACH_START = 1303,
        IDC_DYN_REF_AMP_LABEL = 1304,
        IDC_DYN_REF_AMP = 1305,
        IDC_LEVER_GROUP = 1306,
        IDC_FIT_LABEL = 1307,
        IDC_SAVE = 1308,
    };
    static constexpr int kCoefficientCount = 15;
    // The edit, letter and term of coefficients A to O.
    static constexpr int kCoefficientIds[kCoefficientCount] = {1265, 1269, 1272, 1275, 1278, 1281, 1284, 1287,
                                                               1290, 1293, 1310, 1313, 1316, 1319, 1322};
    static constexpr int kLetterIds[kCoefficientCount] = {1266, 1268, 1271, 1274, 1277, 1280, 1283, 1286,
                                                          1289, 1292, 1309, 1312, 1315, 1318, 1321};
    static constexpr int kTermIds[kCoefficientCount] = {1267, 1270, 1273, 1276, 1279, 1282, 1285, 1288,
                                                        1291, 1294, 1311, 1314, 1317, 1320, 1323};
    static constexpr const char* kNoDestination = "Save error: Destination not defined!";

    // Finds MeassureSystem through the application's network and creates the modeless dialog.
    explicit CHeadCalibPanel(CWnd* parent);
    ~CHeadCalibPanel() override;

    CString GetTitle() override { return "Head Calibration Panel"; }
    BOOL ReadIni(CProfileSection* profile, CStringValue section) override;
    BOOL WriteIni(CProfileSection* profile, CStringValue section) override;

    // The term that each coefficient multiplies under a fit (0 None, 1 Pomfit, 2 Manta).
    static const char* TermLabel(int fit, int coefficient);

    CScanHeadCalibration* GetCalibration() const { return m_calibration; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

private:
    void ShowLeverValues();
    void ShowScales();
    void ShowFit();
    void Apply();
    void OnFieldChanged(CEntryField* field);
    void SelectFit();
    void Save();
    void OnBlockNotify(CEventInfo* info);
    void OnCalibrationNotify(CEventInfo* info);

    CMeassureSystem* m_block = nullptr;
    CScanHeadCalibration* m_calibration = nullptr;
    CEventSubscription m_blockNotices;
    CEventSubscription m_calibrationNotices;
    CEntryField m_approachStart;
    CEntryField m_dynRefAmp;
    CEntryField m_scaleXY;
    CEntryField m_scaleZ;
};
