// CSpecPanel: the modeless tool window of the Spectroscopy block. The operator sets the
// modulated output and its range, time and averaging, the samples, the input range and offset,
// the start and end point of a spectroscopy line with its number of points, and what a stop
// aborts; the toolbar starts and stops the spectroscopy, defines a point or a path on the
// image and captures the data. It hosts a data-set view of the block's data set (the image
// handed over from the Scan panel and the measured curves).
#pragma once

#include "control/FxValue.h"
#include "control/ScanHeadCalibration.h"
#include "core/EntryField.h"
#include "core/TimerWnd.h"
#include "panels/ViewHostPanel.h"
#include "platform/String.h"

class CComboBox;

class CSpecPanel : public CViewHostPanel
{
public:
    static constexpr UINT IDD = 164;
    static constexpr UINT kToolBarResource = 149;
    enum : int
    {
        IDC_TIME = 1167,
        IDC_TIME_LABEL = 1168,
        IDC_SAMPLES = 1169,
        IDC_SAMPLES_LABEL = 1170,
        IDC_APPLY = 1171,
        IDC_MORE = 1172,
        IDC_FROM_LABEL = 1173,
        IDC_FROM = 1174,
        IDC_TO_LABEL = 1175,
        IDC_TO = 1176,
        IDC_AVERAGES_LABEL = 1177,
        IDC_AVERAGES = 1178,
        IDC_REL = 1179,
        IDC_OUTPUT_LABEL = 1180,
        IDC_OUTPUT = 1181,
        IDC_LINE_GROUP = 1182,
        IDC_XFROM_LABEL = 1183,
        IDC_XFROM = 1184,
        IDC_YFROM_LABEL = 1185,
        IDC_YFROM = 1186,
        IDC_XTO_LABEL = 1187,
        IDC_XTO = 1188,
        IDC_YTO_LABEL = 1189,
        IDC_YTO = 1190,
        IDC_POINTS = 1191,
        IDC_POINTS_LABEL = 1192,
        IDC_INPUT_GROUP = 1193,
        IDC_RANGE_LABEL = 1194,
        IDC_RANGE = 1195,
        IDC_OFFSET_LABEL = 1196,
        IDC_OFFSET = 1197,
        IDC_ABORT_MOD = 1198,
        IDC_ABORT_POINT = 1199,
        IDC_ABORT_SPEC = 1200,
        IDC_WARNING = 1201,
    };
    // Toolbar commands.
    enum : UINT
    {
        ID_START = 32837,
        ID_POINT = 32838,
        ID_LINE = 32839,
        ID_PHOTO = 32840,
    };
    // Tool ids of the spectroscopy path and point tools.
    static constexpr int kPathTool = 6;
    static constexpr int kPointTool = 7;
    // How long the warning sign shows after the last aborted line.
    static constexpr UINT kWarningMs = 2000;
    // A Range of 0 or less is applied as this.
    static constexpr double kSmallestRange = 1e-8;
    // The output signals the Output list offers (item 0 and 1).
    static constexpr int kOutputSignals[] = {2, 4};

    // Creates the modeless dialog at once; it registers in the block-panel manager when
    // initialised.
    CSpecPanel(CFxBlock* block, CWnd* parent);

    CString GetTitle() override { return "Spectroscopy Panel"; }

    // After an image was handed over: the image view shows the first scan channel when it
    // shows no scan channel (the data set's curves come first).
    void ShowScanImage();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    CTool* MakeTool(int toolId) override;
    void ShowParameter(int id) override;
    void ShowUnits() override;
    void OnBlockEvent(CEventInfo* info) override;

private:
    void AttachFields();
    void ApplyChanges() override;
    void OnOutputChanged();
    void RefreshOutputList();
    void UpdateUnits();
    void OnToolCommand(UINT id) override;
    void OnWarningTimer(CTimerWnd* timer);

    void OnSignalEvent(CEventInfo* info) override;

    CFxValue Get(int id) const { return BlockValue(id); }
    CComboBox* OutputList() const;

    CEntryField m_averages;
    CEntryField m_from;
    CEntryField m_to;
    CEntryField m_time;
    CEntryField m_samples;
    CEntryField m_xFrom;
    CEntryField m_yFrom;
    CEntryField m_xTo;
    CEntryField m_yTo;
    CEntryField m_points;
    CEntryField m_range;
    CEntryField m_offset;
    CTimerWnd m_warningTimer;
};
