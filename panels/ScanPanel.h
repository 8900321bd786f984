// CScanPanel: the modeless tool window of the TipScan block. The operator edits the scan
// geometry, the measured direction, the scan mode, the recorded channel pair and the input
// range of the shown channel through it; its toolbar starts, finishes and restarts frames,
// zooms, moves and resets the scanned area, hands the image to the Spectroscopy panel and
// captures it. It hosts a data-set view of the block's data set, drawn line by line while a
// scan runs, and keeps its layout in the workspace.
#pragma once

#include "control/FxValue.h"
#include "control/ScanHeadCalibration.h"
#include "core/EntryField.h"
#include "core/EventSubscription.h"
#include "panels/ViewHostPanel.h"
#include "platform/String.h"

class CBufferView;
class CComboBox;
class CMeassureSystem;
class CScanHeadCalibration;
class CViewArea;

class CScanPanel : public CViewHostPanel
{
public:
    static constexpr UINT IDD = 146;
    static constexpr UINT kToolBarResource = 148;
    enum : int
    {
        IDC_SAMPLES_LABEL = 1061,
        IDC_SAMPLES = 1062,
        IDC_YOFFSET_LABEL = 1063,
        IDC_YOFFSET = 1064,
        IDC_ROTATION_LABEL = 1065,
        IDC_ROTATION = 1066,
        IDC_XOFFSET_LABEL = 1067,
        IDC_XOFFSET = 1068,
        IDC_ZOFFSET_LABEL = 1069,
        IDC_ZOFFSET = 1070,
        IDC_SCANRANGE_LABEL = 1071,
        IDC_SCANRANGE = 1072,
        IDC_ZRANGE_LABEL = 1073,
        IDC_ZRANGE = 1074,
        IDC_TIME_LABEL = 1075,
        IDC_TIME = 1076,
        IDC_XSLOPE_LABEL = 1077,
        IDC_XSLOPE = 1078,
        IDC_YSLOPE_LABEL = 1079,
        IDC_YSLOPE = 1080,
        IDC_MEASURE_LABEL = 1081,
        IDC_MEASURE = 1082,
        IDC_SCANDIR_LABEL = 1083,
        IDC_SCANDIR = 1084,
        IDC_MEAS_GROUP = 1085,
        IDC_CH01 = 1086,
        IDC_CH12 = 1087,
        IDC_APPLY = 1088,
        IDC_MORE = 1089,
    };
    // Toolbar commands.
    enum : UINT
    {
        ID_START = 32786,
        ID_FINISH = 32787,
        ID_UP = 32788,
        ID_DOWN = 32789,
        ID_ZOOM = 32790,
        ID_FULL = 32791,
        ID_MOVE = 32792,
        ID_SPEC = 32793,
        ID_PHOTO = 32794,
    };
    // `SampleMask` of the two channel pairs.
    static constexpr LONG kMaskCh01 = 3;
    static constexpr LONG kMaskCh12 = 6;
    // Full asks for this range; the block confines it to the head's largest.
    static constexpr double kFullRange = 1000000.0;
    // A Z-Range of 0 or less is applied as this.
    static constexpr double kSmallestZRange = 1e-8;
    // Tool ids of the zoom-area and move-path tools.
    static constexpr int kZoomTool = 3;
    static constexpr int kMoveTool = 4;

    // Creates the modeless dialog at once; it registers in the block-panel manager when
    // initialised.
    CScanPanel(CFxBlock* block, CWnd* parent);

    CString GetTitle() override { return "Scan Panel"; }

    // The channel whose input range the Z-Range field shows.
    int GetCurrentChannel() const { return m_channel; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CTool* MakeTool(int toolId) override;
    void OnDataSetViewNotice(CEventInfo* info) override;
    void ShowParameter(int id) override;
    void ShowUnits() override;
    void OnBlockEvent(CEventInfo* info) override;

private:
    void AttachFields();
    void ApplyChanges() override;
    void UpdateZRange();
    void UpdateUnits();
    void UpdateChannelButtons();
    void SwitchChannelPair(int clicked);
    void SetChannel(int channel);
    void OnToolCommand(UINT id) override;
    void HandOverToSpectroscopy();
    void ListenToBufferViews();

    void OnSignalEvent(CEventInfo* info) override;
    void OnBufferViewEvent(CEventInfo* info);

    CFxValue Get(int id) const { return BlockValue(id); }
    LONG GetLongValue(int id) const { return BlockValue(id).GetLong(); }
    CComboBox* List(int id) const;

    CEntryField m_zRange;
    CEntryField m_scanRange;
    CEntryField m_time;
    CEntryField m_zOffset;
    CEntryField m_xSlope;
    CEntryField m_ySlope;
    CEntryField m_rotation;
    CEntryField m_samples;
    CEntryField m_xOffset;
    CEntryField m_yOffset;
    int m_channel = 1;
};
