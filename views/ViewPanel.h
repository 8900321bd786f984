// CViewPanel: the floating "View Panel" through which the operator edits the current buffer
// view of the active data-set view: data type and input, scan-line operation, view kind, the
// visible Z range as a physical range and offset, the size in pixels or percent and the axes;
// it also adds a buffer view after the current one or deletes the current one. Every data-set
// view is attached to it once when made; it then follows whichever of them becomes active.
// Registered in the frame-panel manager as view panel 1.
#pragma once

#include "core/ByteRange.h"
#include "core/EntryField.h"
#include "core/EventSubscription.h"
#include "core/MoreButton.h"
#include "core/Panel.h"
#include "platform/ComboBox.h"
#include "platform/String.h"
#include "views/DataSetViewRecords.h"

class CBufferView;
class CDataBuffer;
class CDataSet;
class CDataSetView;

class CViewPanel : public CPanel
{
public:
    static constexpr UINT IDD = 152;
    enum : int
    {
        IDC_FULL = 1092,
        IDC_TYPE_LABEL = 1093,
        IDC_INPUT_LABEL = 1094,
        IDC_LINEMATH_LABEL = 1095,
        IDC_DISPLAY_LABEL = 1096,
        IDC_TYPE = 1097,
        IDC_INPUT = 1098,
        IDC_LINEMATH = 1099,
        IDC_DISPLAY = 1100,
        IDC_RANGE_GROUP = 1101,
        IDC_RANGE_LABEL = 1102,
        IDC_OFFSET_LABEL = 1103,
        IDC_OPTIMIZE = 1104,
        IDC_RANGE = 1105,
        IDC_OFFSET = 1106,
        IDC_APPLY = 1107,
        IDC_DELETE = 1108,
        IDC_NEW = 1109,
        IDC_DISPLAY_GROUP = 1110,
        IDC_SIZE_LABEL = 1111,
        IDC_SIZE = 1112,
        IDC_PIXEL = 1113,
        IDC_PERCENT = 1114,
        IDC_AXES = 1115,
        IDC_MORE = 1116,
    };
    // The size the panel starts and resets with, in pixels.
    static constexpr LONG kDefaultSize = 256;
    // The centre of a Z range is limited to this many levels either side before the range is
    // placed, so that far offsets saturate instead of overflowing.
    static constexpr int kCentreLimit = 1024;

    // Creates the modeless dialog hidden at once; it registers as view panel 1 when initialised.
    explicit CViewPanel(CWnd* parent);
    ~CViewPanel() override;

    CString GetTitle() override { return "View Panel"; }
    BOOL ReadIni(CProfileSection* profile, CStringValue section) override;
    BOOL WriteIni(CProfileSection* profile, CStringValue section) override;

    // Follows the view from now on and attaches it; NULL is ignored.
    void AttachDataSetView(CDataSetView* view);
    // Attaches the view (NULL: detaches).
    void SetDataSetView(CDataSetView* view);
    void SetBufferView(CBufferView* view);
    // Applies every setting of the panel to the current buffer view.
    void Apply();
    // A buffer view with the panel's settings after the panel's current one.
    void NewView(CDataSetView* view);

    CDataSetView* GetDataSetView() const { return m_dataSetView; }
    CDataSet* GetDataSet() const { return m_dataSet; }
    CBufferView* GetBufferView() const { return m_bufferView; }
    CDataBuffer* GetBuffer() const { return m_buffer; }
    CByteRange GetZRange() const { return m_zRange; }
    CEntryField& RangeField() { return m_range; }
    CEntryField& OffsetField() { return m_offset; }
    CEntryField& SizeField() { return m_size; }
    CMoreButton& MoreButton() { return m_more; }

    // List position of the input list <-> frame of channel `channel` of the data set, counting
    // the frames that hold a buffer.
    int PositionToFrame(int channel, int position) const;
    int FrameToPosition(int channel, int frame) const;
    // The Z range from width w around centre, as the panel places it.
    static CByteRange PlaceRange(double centre, int w);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Detaches and leaves every data-set view before the window goes.
    void OnDestroy() override;

private:
    // What Apply and NewView take from the controls, read before anything changes.
    struct SSettings
    {
        int kind, operation, type, frame, size;
        BOOL axes, percent;
    };
    SSettings ReadSettings() const;
    void SetBuffer(CDataBuffer* buffer);
    void SelectBufferAgain();
    // The attached view's data set, when it differs from the one held.
    void SyncDataSet();
    void FillDataTypes();
    void FillInputs();
    void UpdateRangeFields();
    void UpdateFromView();
    void ResetControls();
    void UpdateEnables();
    BOOL CanEdit() const;
    void OnField(CEntryField* field);
    void OnFull();
    void OnOptimize();
    void OnDelete();
    void OnPixel();
    void OnPercent();
    void OnDisplaySelected();
    static void ClearEdited(CEntryField& field);

    void OnDataSetViewEvent(CEventInfo* info);
    void OnDataSetEvent(CEventInfo* info);
    void OnBufferEvent(CEventInfo* info);
    void OnBufferViewEvent(CEventInfo* info);
    CEventListener ViewListener() { return CEventListener(this, &CViewPanel::OnDataSetViewEvent); }

    CDataSetView* m_dataSetView = nullptr;
    CDataSet* m_dataSet = nullptr;
    CBufferView* m_bufferView = nullptr;
    CDataBuffer* m_buffer = nullptr;
    CEventSubscription m_dataSetSub;
    CEventSubscription m_bufferViewSub;
    CEventSubscription m_bufferSub;
    // The data-set views that hold one record of the panel.
    CDataSetViewRecords m_views{ViewListener()};
    CByteRange m_zRange{-128, 127};
    // Between the current view's 1015 and 1016.
    BOOL m_drawing = FALSE;

    CComboBox m_type;
    CComboBox m_input;
    CComboBox m_lineMath;
    CComboBox m_display;
    CEntryField m_range;
    CEntryField m_offset;
    CEntryField m_size;
    CMoreButton m_more;
};

// Attaches a data-set view just made to the View and Data Info panels (view panels 1 and 2),
// each when it exists.
void AttachToViewPanels(CDataSetView* view);
