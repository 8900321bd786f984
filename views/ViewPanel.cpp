/*
 * Shows the settings of the current buffer view and writes edited ones back to it. SetDataSetView,
 * SetBufferView and SetBuffer attach the panel from the data-set view down to the buffer, each
 * renewing its own event subscription. Apply pushes the controls into the view; the view's events
 * return through OnBufferViewEvent and rewrite the controls, so Apply works from values read
 * beforehand. m_zRange holds the sample levels behind the range and offset fields. The type list's
 * index goes to the view as its frame, and the data set's frame, found from the input list, as its
 * channel.
 */
#include "views/ViewPanel.h"

#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/NumericHelpers.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "platform/Button.h"
#include "platform/Static.h"
#include "views/BufferView.h"
#include "views/DataInfoPanel.h"
#include "views/DataSetView.h"
#include "views/LineOperationList.h"
#include "views/ViewTypes.h"

#include <algorithm>
#include <cmath>

namespace
{
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CViewPanel::IDD))
        return;
    using P = CViewPanel;
    constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;
    constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
    constexpr DWORD kField = WS_BORDER | WS_TABSTOP | WS_VISIBLE;
    constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
    // The order of the items is also the tab order, and the mnemonic of a static label moves the
    // focus to the control after it, so each label must stay directly before its field. WS_GROUP
    // on Pixel opens the radio group and WS_GROUP on the check box closes it after Percentage.
    static const SDialogItem items[] = {
        {"Static", "Data&Type", P::IDC_TYPE_LABEL, 6, 6, 36, 8, kLabel},
        {"ComboBox", "", P::IDC_TYPE, 44, 4, 110, 80, kList},
        {"Static", "&Input", P::IDC_INPUT_LABEL, 6, 22, 36, 8, kLabel},
        {"ComboBox", "", P::IDC_INPUT, 44, 20, 110, 80, kList},
        {"Static", "Line&Math", P::IDC_LINEMATH_LABEL, 6, 38, 36, 8, kLabel},
        {"ComboBox", "", P::IDC_LINEMATH, 44, 36, 110, 80, kList},
        {"Static", "&Display", P::IDC_DISPLAY_LABEL, 6, 54, 36, 8, kLabel},
        {"ComboBox", "", P::IDC_DISPLAY, 44, 52, 110, 80, kList},
        {"Button", "Apply", P::IDC_APPLY, 6, 69, 36, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "Delet&e", P::IDC_DELETE, 46, 69, 36, 14, kButton},
        {"Button", "Ne&w", P::IDC_NEW, 86, 69, 36, 14, kButton},
        {"Button", "Visible Data Range", P::IDC_RANGE_GROUP, 4, 87, 152, 44, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "&Range", P::IDC_RANGE_LABEL, 10, 100, 30, 8, kLabel},
        {"Edit", "", P::IDC_RANGE, 44, 98, 66, 12, kField},
        {"Static", "&Offset", P::IDC_OFFSET_LABEL, 10, 115, 30, 8, kLabel},
        {"Edit", "", P::IDC_OFFSET, 44, 113, 66, 12, kField},
        {"Button", "&Full", P::IDC_FULL, 114, 98, 38, 12, kButton},
        {"Button", "Optimi&ze", P::IDC_OPTIMIZE, 114, 113, 38, 12, kButton},
        {"Button", "<<", P::IDC_MORE, 130, 69, 24, 14, kButton},
        {"Button", "Display", P::IDC_DISPLAY_GROUP, 4, 134, 152, 44, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "&Size", P::IDC_SIZE_LABEL, 10, 147, 30, 8, kLabel},
        {"Edit", "", P::IDC_SIZE, 44, 145, 50, 12, kField},
        {"Button", "Pi&xel", P::IDC_PIXEL, 100, 145, 52, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE},
        {"Button", "Per&centage", P::IDC_PERCENT, 100, 157, 52, 10, BS_AUTORADIOBUTTON | WS_VISIBLE},
        {"Button", "&Axes and Labels", P::IDC_AXES, 10, 163, 80, 10, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CViewPanel::IDD, "View Panel", 0, 0, 160, 182,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, items});
}

// A list's selection; none counts as beyond every list.
int Selection(const CComboBox& list)
{
    // The huge index fails the comparison with any list length, so FillDataTypes and FillInputs
    // need no separate test for an empty selection.
    const int index = list.GetCurSel();
    return index < 0 ? 0x7FFFFFFF : index;
}

// Round half away from zero of a finite value within the int range.
int RoundClamped(double value, int lo, int hi)
{
    // The limits apply while the value is still a double, because converting a double beyond the
    // int range is undefined; a typed offset far from the buffer's values can give such a centre.
    return static_cast<int>(std::clamp(std::round(value), static_cast<double>(lo), static_cast<double>(hi)));
}

constexpr double kRangeFactor = 0.003937007874015748;   // 1 / 254
// Half of 1/255: UpdateRangeFields multiplies it by the sum of both ends of the range, which is
// twice the centre.
constexpr double kOffsetFactor = 0.00196078431372549;   // 1 / 510
} // namespace

CViewPanel::CViewPanel(CWnd* parent) : CPanel(IDD, parent)
{
    // The template has to be registered before Create, which builds the dialog from it.
    RegisterTemplate();
    Create();
}

CViewPanel::~CViewPanel() = default;

BOOL CViewPanel::OnInitDialog()
{
    m_range.Attach(IDC_RANGE, this, 0.0, "", 3, 1.0, 1, 0.0, 1316134.0, TRUE);
    m_offset.Attach(IDC_OFFSET, this, 0.0, "", 3, 0.1, 0, -1e10, 1e9, TRUE);
    m_size.Attach(IDC_SIZE, this, 0.0, "", 0, 10.0, 0, 2.0, 4096.0, TRUE);
    CPanel::OnInitDialog();
    m_type.SubclassDlgItem(IDC_TYPE, this);
    m_input.SubclassDlgItem(IDC_INPUT, this);
    m_lineMath.SubclassDlgItem(IDC_LINEMATH, this);
    m_display.SubclassDlgItem(IDC_DISPLAY, this);
    m_more.SubclassDlgItem(IDC_MORE, this);
    m_size.SetLongNotify(kDefaultSize);
    CheckDlgButton(IDC_PIXEL, BST_CHECKED);
    CheckDlgButton(IDC_PERCENT, BST_UNCHECKED);
    GetDlgItem(IDC_PERCENT)->EnableWindow(FALSE);
    CheckDlgButton(IDC_AXES, BST_UNCHECKED);
    // Both lists are filled in index order without sorting, so a list position is the very number
    // that SetViewKind and SetLineOperation take.
    const CViewTypes kinds;
    for (WORD i = 0; i < kinds.GetCount(); ++i)
        m_display.AddString(kinds.GetName(i));
    const CLineOperationList operations;
    for (WORD i = 0; i < operations.GetCount(); ++i)
        m_lineMath.AddString(operations.GetName(i));
    // Set only after the starting size above, whose notification therefore cannot reach Apply.
    for (CEntryField* field : {&m_range, &m_offset, &m_size})
        field->SetChangeCallback(CEntryFieldCallback(this, &CViewPanel::OnField));
    m_type.ResetContent();
    m_input.ResetContent();
    UpdateEnables();
    CRect window, group;
    GetWindowRect(&window);
    GetDlgItem(IDC_RANGE_GROUP)->GetWindowRect(&group);
    // The height from the lower edge of the range group to that of the window, less a margin of 5
    // pixels: bottoms at 700 and 600 give 95.
    m_more.SetHeightDiff(static_cast<short>(window.bottom - group.bottom - 5));
    if (CAppServices* app = GetAppServices(); app && app->GetViewPanels())
        app->GetViewPanels()->AddPanel(this, CPanelManager::kViewPanel);
    CenterWindow();
    return TRUE;
}

// The panel lets go of its views first, while its controls still exist, because SetDataSetView
// refreshes them as it detaches. The manager then forgets the panel before the base finishes.
void CViewPanel::OnDestroy()
{
    SetDataSetView(nullptr);
    m_views.RemoveAll();
    if (CPanelManager* manager = GetManager())
        manager->RemovePanel(this);
    CPanel::OnDestroy();
}

// ---- Attaching ----------------------------------------------------------------------------

void CViewPanel::AttachDataSetView(CDataSetView* view)
{
    if (!view)
        return;
    // A view stays in m_views when another one takes its place, so its later activation or
    // destruction is still heard.
    m_views.Add(view);
    SetDataSetView(view);
}

// Drops all three subscriptions and pointers before it takes anything new, so no event of the old
// set arrives between the steps. It is also called with the view already attached, to take up that
// view's new data set. SetBufferView has to come after m_dataSet is set, because it refills the
// lists from it.
void CViewPanel::SetDataSetView(CDataSetView* view)
{
    m_bufferViewSub.Reset();
    m_bufferSub.Reset();
    m_dataSetSub.Reset();
    m_dataSetView = nullptr;
    m_dataSet = nullptr;
    m_bufferView = nullptr;
    m_buffer = nullptr;
    if (view) {
        m_dataSetView = view;
        m_dataSet = view->GetDataSet();
        if (m_dataSet)
            m_dataSetSub.Subscribe(m_dataSet, CEventListener(this, &CViewPanel::OnDataSetEvent));
    }
    SetBufferView(view ? view->GetCurrentView() : nullptr);
    UpdateEnables();
}

void CViewPanel::SetBufferView(CBufferView* view)
{
    m_bufferViewSub.Reset();
    m_bufferView = view;
    // The end of a drawing in the old view will not be heard any more, so the flag must not stay
    // set. Whether the new view is drawing, CanEdit learns from IsBusy.
    m_drawing = FALSE;
    if (view)
        m_bufferViewSub.Subscribe(view, CEventListener(this, &CViewPanel::OnBufferViewEvent));
    // The buffer comes before the refreshes, which take unit, minimum and range for the fields
    // from m_buffer.
    SetBuffer(view ? view->GetBuffer() : nullptr);
    FillDataTypes();
    UpdateFromView();
    UpdateEnables();
}

void CViewPanel::SetBuffer(CDataBuffer* buffer)
{
    // Equal pointers are not enough to leave early: a buffer must also have its subscription, and
    // a null buffer must have none left over.
    if (buffer == m_buffer && m_bufferSub.IsSubscribed() == (buffer != nullptr))
        return;
    m_bufferSub.Reset();
    m_buffer = buffer;
    if (buffer)
        m_bufferSub.Subscribe(buffer, CEventListener(this, &CViewPanel::OnBufferEvent));
}

// Takes over only the data set and keeps the buffer view and its subscription, unlike
// SetDataSetView. It can therefore run inside an event of that buffer view.
void CViewPanel::SyncDataSet()
{
    CDataSet* dataSet = m_dataSetView ? m_dataSetView->GetDataSet() : nullptr;
    if (!m_dataSetView || dataSet == m_dataSet)
        return;
    m_dataSetSub.Reset();
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSetSub.Subscribe(m_dataSet, CEventListener(this, &CViewPanel::OnDataSetEvent));
}

void CViewPanel::SelectBufferAgain()
{
    SetBuffer(m_bufferView ? m_bufferView->GetBuffer() : nullptr);
}

// ---- Lists and fields ---------------------------------------------------------------------

int CViewPanel::PositionToFrame(int channel, int position) const
{
    // The input list shows only frames that hold a buffer, so its positions have to be counted
    // out. With buffers in frames 0, 2 and 3, position 1 is reached when the count becomes 2, at
    // frame 2. A position past the last buffer gives 0.
    if (!m_dataSet || channel < 0 || channel >= m_dataSet->GetChannelCount())
        return 0;
    const int frames = m_dataSet->GetFrameCount(channel);
    int count = 0;
    for (int f = 0; f < frames; ++f) {
        if (m_dataSet->GetBuffer(channel, f) && ++count > position)
            return f;
    }
    return 0;
}

// The reverse of PositionToFrame: with buffers in frames 0, 2 and 3, frame 2 counts two buffers
// and gives position 1. An empty frame gives the position of the nearest buffer before it, so
// frame 1 gives 0, as does a channel without buffers.
int CViewPanel::FrameToPosition(int channel, int frame) const
{
    if (!m_dataSet || channel < 0 || channel >= m_dataSet->GetChannelCount())
        return 0;
    const int last = std::min(frame, m_dataSet->GetFrameCount(channel) - 1);
    int count = 0;
    for (int f = 0; f <= last; ++f)
        if (m_dataSet->GetBuffer(channel, f))
            ++count;
    return count == 0 ? 0 : count - 1;
}

void CViewPanel::FillDataTypes()
{
    if (!m_type.GetSafeHwnd())
        return;
    // Read before ResetContent, which clears the list's selection along with its entries.
    int t = Selection(m_type);
    int i = Selection(m_input);
    m_type.ResetContent();
    if (m_dataSet) {
        if (t >= m_dataSet->GetChannelCount())
            t = 0;
        if (i >= m_dataSet->GetFrameCount(t))
            i = 0;
        for (int c = 0; c < m_dataSet->GetChannelCount(); ++c)
            m_type.AddString(m_dataSet->GetChannelName(c));
        if (m_bufferView) {
            m_zRange = m_bufferView->GetZRange();
            UpdateRangeFields();
        }
        m_type.SetCurSel(t);
        m_input.SetCurSel(i);
        m_type.EnableWindow(TRUE);
        m_input.EnableWindow(TRUE);
    } else {
        m_input.ResetContent();
        m_type.AddString("no datas");
        m_input.AddString("no channels");
        m_type.SetCurSel(0);
        m_input.SetCurSel(0);
        m_type.EnableWindow(FALSE);
        m_input.EnableWindow(FALSE);
    }
}

// Refills the input list for the selected type and keeps the selection by position, not by name.
// Callers that follow the view, like UpdateFromView, therefore select the type first and set the
// right input afterwards.
void CViewPanel::FillInputs()
{
    if (!m_input.GetSafeHwnd())
        return;
    const int t = Selection(m_type);
    int i = Selection(m_input);
    m_input.ResetContent();
    if (!m_dataSet || t >= m_dataSet->GetChannelCount()) {
        m_input.AddString("no channels");
        m_input.SetCurSel(0);
        m_input.EnableWindow(FALSE);
        return;
    }
    const int n = m_dataSet->GetFrameCount(t);
    if (i >= n)
        i = 0;
    for (int f = 0; f < n; ++f)
        if (m_dataSet->GetBuffer(t, f))
            m_input.AddString(m_dataSet->GetValueName(t, f));
    m_input.SetCurSel(i);
    m_input.EnableWindow(TRUE);
    if (m_bufferView) {
        m_zRange = m_bufferView->GetZRange();
        UpdateRangeFields();
    }
}

// Turns the levels in m_zRange into the buffer's units: the range field gets the width, the offset
// field the value at its centre. For a minimum of -1 and a range of 2, levels -128 to 127 show 254
// * 2 / 254 = 2 and -1 + 255 * 2 / 510 = 0; levels 0 to 127 show about 0.992 and 0.502. Without a
// buffer both fields are emptied and disabled.
void CViewPanel::UpdateRangeFields()
{
    if (!m_range.GetSafeHwnd())
        return;
    if (!m_buffer) {
        for (CEntryField* field : {&m_range, &m_offset}) {
            field->SetUnit("");
            field->SetValue(0.0);
            field->EnableWindow(FALSE);
        }
        return;
    }
    const double r = m_buffer->GetDimRange(2);
    const double m = m_buffer->GetDimMin(2);
    const int zmin = m_zRange.GetMin();
    const int zmax = m_zRange.GetMax();
    const CString unit = m_buffer->GetDimUnit(2);
    m_range.SetUnit(unit.GetString());
    m_offset.SetUnit(unit.GetString());
    m_range.SetValue((zmax - zmin - 1) * r * kRangeFactor);
    m_offset.SetValue(m + (zmin + zmax + 256) * r * kOffsetFactor);
    // One spin step moves the offset by a tenth of the shown range, so it stays fine when the
    // range is narrow.
    m_offset.SetStep(m_range.GetValue() * 0.1);
    m_range.EnableWindow(CanEdit());
    m_offset.EnableWindow(CanEdit());
}

void CViewPanel::UpdateFromView()
{
    if (!m_type.GetSafeHwnd())
        return;
    if (!m_bufferView) {
        ResetControls();
        return;
    }
    // The type is selected before FillInputs, which lists the inputs of the selected type; only
    // then can the view's channel be turned into a list position.
    m_type.SetCurSel(m_bufferView->GetFrame());
    FillInputs();
    m_input.SetCurSel(FrameToPosition(m_bufferView->GetFrame(), m_bufferView->GetChannel()));
    m_lineMath.SetCurSel(m_bufferView->GetLineOperation());
    m_display.SetCurSel(m_bufferView->GetViewKind());
    m_zRange = m_bufferView->GetZRange();
    UpdateRangeFields();
    const BOOL percent = m_bufferView->GetViewMode() != 0;
    CheckDlgButton(IDC_PIXEL, percent ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(IDC_PERCENT, percent ? BST_CHECKED : BST_UNCHECKED);
    m_size.SetUnit(percent ? "%" : "");
    m_size.SetLong(m_bufferView->GetViewSize());
    CheckDlgButton(IDC_AXES, m_bufferView->GetGraphMode() != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void CViewPanel::ResetControls()
{
    for (CComboBox* list : {&m_type, &m_input, &m_lineMath, &m_display})
        list->SetCurSel(0);
    m_zRange = CByteRange(-128, 127);
    UpdateRangeFields();
    CheckDlgButton(IDC_PIXEL, BST_CHECKED);
    CheckDlgButton(IDC_PERCENT, BST_UNCHECKED);
    m_size.SetUnit("");
    // The notification runs Apply, which leaves at its test for a view, since the controls are
    // reset only when there is none.
    m_size.SetLongNotify(kDefaultSize);
    CheckDlgButton(IDC_AXES, BST_CHECKED);
}

// Drawing a whole image can pump messages, as CTopView::RenderAll does, so input may arrive in the
// middle of it. m_drawing follows the view's begin and end events, while IsBusy also covers a view
// that was already drawing when the panel took it.
BOOL CViewPanel::CanEdit() const
{
    return m_bufferView && !m_drawing && !m_bufferView->IsBusy();
}

void CViewPanel::UpdateEnables()
{
    // Attaching and detaching also call this when the window may not exist, and GetDlgItem then
    // has no control to give.
    if (!GetSafeHwnd())
        return;
    GetDlgItem(IDC_NEW)->EnableWindow(m_dataSetView != nullptr);
    m_input.EnableWindow(m_dataSet != nullptr);
    m_type.EnableWindow(m_dataSet != nullptr);
    // New needs just a data-set view, while the other buttons act on the current buffer view and
    // wait for its drawing to end.
    const BOOL edit = CanEdit();
    for (int id : {IDC_APPLY, IDC_DELETE, IDC_FULL, IDC_OPTIMIZE, IDC_PERCENT})
        GetDlgItem(id)->EnableWindow(edit);
    m_range.EnableWindow(edit && m_buffer);
    m_offset.EnableWindow(edit && m_buffer);
}

// ---- Applying -----------------------------------------------------------------------------

CViewPanel::SSettings CViewPanel::ReadSettings() const
{
    // A list without selection reports -1, which counts as the first entry here. The input
    // position becomes a frame of the data set already at this point, while list and type still
    // belong together.
    SSettings s;
    s.kind = std::max(m_display.GetCurSel(), 0);
    s.operation = std::max(m_lineMath.GetCurSel(), 0);
    s.type = std::max(m_type.GetCurSel(), 0);
    s.frame = PositionToFrame(s.type, std::max(m_input.GetCurSel(), 0));
    s.size = static_cast<int>(const_cast<CEntryField&>(m_size).GetLong());
    s.axes = IsDlgButtonChecked(IDC_AXES) == BST_CHECKED;
    s.percent = IsDlgButtonChecked(IDC_PERCENT) == BST_CHECKED;
    return s;
}

// A field can be changed by typing or by its spin steps, and both marks have to go; otherwise the
// next Apply would take the old edit for a new one.
void CViewPanel::ClearEdited(CEntryField& field)
{
    field.ClearSpinChanged();
    field.SetModify(FALSE);
}

// Places w levels (1 to 256) around the centre and shifts them, without narrowing, where they
// would leave -128 to 127. Centre 0 with w = 100 gives -49 to 50. Centre 120 stops at the top and
// gives 28 to 127; centre -120 would start at -169 and becomes -128 to -29.
CByteRange CViewPanel::PlaceRange(double centre, int w)
{
    // The limit keeps the sum below from overflowing when the centre is very far off.
    const int c = RoundClamped(centre, -kCentreLimit, kCentreLimit);
    int hi = std::clamp(c + (w + 1) / 2, -128, 127);
    int lo = hi - w + 1;
    if (lo < -128) {
        lo = -128;
        hi = w - 129;
    }
    return CByteRange(static_cast<signed char>(lo), static_cast<signed char>(hi));
}

// Writes every control into the current view, first working out the Z range from the range and
// offset fields if either was edited. It runs for the Apply button and for each change of an entry
// field.
void CViewPanel::Apply()
{
    const SSettings s = ReadSettings();
    // Both range fields are read before either step rewrites them.
    const BOOL offsetEdited = m_offset.IsModified();
    const BOOL rangeEdited = m_range.IsModified();
    const double offset = m_offset.GetValue();
    const double range = m_range.GetValue();
    if (!m_bufferView)
        return;
    CByteRange zRange = m_zRange;
    if (m_buffer && (offsetEdited || rangeEdited)) {
        const double r = m_buffer->GetDimRange(2);
        const double m = m_buffer->GetDimMin(2);
        ClearEdited(m_offset);
        ClearEdited(m_range);
        // Without a value range no level maps to a value: the range stays.
        if (r != 0.0 && std::isfinite(r)) {
            // Inverts the offset formula of UpdateRangeFields. With minimum -1 and range 2, levels
            // -50 to 50 show an offset of about 0.00392, which gives 128 - 129 = -1 here, and
            // PlaceRange with 101 levels returns -50 to 50.
            const double centre = (offset - m) / r * 255.0 - 128.0 - 1.0;
            // An edited offset moves the range with its width unchanged. An edited range then sets
            // a new width around the same centre, so with both edited the second result holds
            // both.
            if (offsetEdited) {
                zRange = PlaceRange(centre, zRange.GetMax() - zRange.GetMin() + 1);
                m_zRange = zRange;
                UpdateRangeFields();
            }
            if (rangeEdited) {
                // Turns the width back into levels: 1.0 of a buffer range of 2.0 gives 127 + 1 =
                // 128. At least 2 levels remain, so that zmax stays above zmin for the division in
                // ColorBarIndex.
                zRange = PlaceRange(centre, RoundClamped(range * 254.0 / r + 1.0, 2, 256));
                m_zRange = zRange;
                UpdateRangeFields();
            }
        } else {
            UpdateRangeFields();
        }
    }
    // Each setter notifies and the panel refreshes in between: everything comes from above.
    CBufferView* view = m_bufferView;
    // A setter's events can move the panel to another view or to none. The values were read for
    // this view, which may then be gone, so the test after each step ends the sequence.
    view->SetViewKind(static_cast<WORD>(s.kind));
    if (m_bufferView != view)
        return;
    view->SetLineOperation(static_cast<WORD>(s.operation));
    if (m_bufferView != view)
        return;
    view->SetFrame(static_cast<WORD>(s.type));
    if (m_bufferView != view)
        return;
    view->SetChannel(static_cast<WORD>(s.frame));
    if (m_bufferView != view)
        return;
    // The local copy is needed: the events of the setters above run UpdateFromView, which loads
    // m_zRange with the range the view still has.
    view->SetZRange(zRange);
    if (m_bufferView != view)
        return;
    view->SetGraphMode(s.axes ? 1 : 0);
    if (m_bufferView != view)
        return;
    view->SetViewMode(s.percent ? 1 : 0);
    if (m_bufferView != view)
        return;
    view->SetViewSize(static_cast<WORD>(s.size));
}

// Builds a view from the current controls and m_zRange and adds it only when it is set up. Unlike
// Apply it needs no current buffer view, just the data-set view.
void CViewPanel::NewView(CDataSetView* dataSetView)
{
    if (!dataSetView)
        return;
    const SSettings s = ReadSettings();
    auto* view = new CBufferView(dataSetView, nullptr);
    view->SetFrame(static_cast<WORD>(s.type));
    view->SetChannel(static_cast<WORD>(s.frame));
    view->SetLineOperation(static_cast<WORD>(s.operation));
    view->SetZRange(m_zRange);
    view->SetViewKind(static_cast<WORD>(s.kind));
    view->SetGraphMode(s.axes ? 1 : 0);
    view->SetViewMode(s.percent ? 1 : 0);
    view->SetViewSize(static_cast<WORD>(s.size));
    view->SetPalette(*dataSetView->GetPalette());
    CBufferView* before = nullptr;
    // The new view goes right after the current one: with views A, B and C and B current, before
    // becomes C. If the current view is the last or not in the set, before stays null.
    for (int i = 0; i + 1 < dataSetView->GetViewCount(); ++i) {
        if (dataSetView->GetViewAt(i) == m_bufferView) {
            before = dataSetView->GetViewAt(i + 1);
            break;
        }
    }
    dataSetView->AddView(view, before);
}

// One changed field applies all controls, so a choice made in the lists but not yet applied takes
// effect with it.
void CViewPanel::OnField(CEntryField*)
{
    Apply();
}

void CViewPanel::OnFull()
{
    m_zRange = CByteRange(-128, 127);
    UpdateRangeFields();
    // Goes straight to the view and not through Apply, so choices waiting in the other controls
    // are not applied with it.
    if (m_bufferView)
        m_bufferView->SetZRange(m_zRange);
}

void CViewPanel::OnOptimize()
{
    if (!m_bufferView)
        return;
    m_zRange = m_bufferView->GetAutoZRange();
    UpdateRangeFields();
    m_bufferView->SetZRange(m_zRange);
}

void CViewPanel::OnDelete()
{
    // A key may come before the enables caught up: nothing without a view to delete.
    CBufferView* view = m_dataSetView ? m_dataSetView->GetCurrentView() : nullptr;
    if (!view)
        return;
    // The view leaves the set before its window is destroyed, so the set does not hold on to a
    // view without a window.
    m_dataSetView->RemoveView(view);
    view->DestroyWindow();
}

void CViewPanel::OnPixel()
{
    if (IsDlgButtonChecked(IDC_PIXEL) != BST_CHECKED || !m_bufferView || !m_dataSet)
        return;
    long size = m_bufferView->GetViewSize();
    if (m_bufferView->GetViewMode() != 0) {
        const CDataBuffer* buffer = m_dataSet->GetBuffer(m_bufferView->GetFrame(), m_bufferView->GetChannel());
        // A percentage refers to the buffer's points: 150 % of 512 points becomes 768 pixels.
        // Without a buffer there is nothing to convert and 100 is taken.
        size = buffer ? std::lround(buffer->GetPoints() * size * 0.01) : 100;
    }
    m_size.SetUnit("");
    // The notification leads through OnField to Apply, which hands the new mode and size to the
    // view.
    m_size.SetLongNotify(size);
}

void CViewPanel::OnPercent()
{
    if (IsDlgButtonChecked(IDC_PERCENT) != BST_CHECKED || !m_bufferView || !m_dataSet)
        return;
    long size = m_bufferView->GetViewSize();
    if (m_bufferView->GetViewMode() == 0) {
        const CDataBuffer* buffer = m_dataSet->GetBuffer(m_bufferView->GetFrame(), m_bufferView->GetChannel());
        // The reverse of OnPixel: 768 pixels for 512 points become 150 %. A buffer without points
        // would mean dividing by zero and gets 100.
        size = buffer && buffer->GetPoints() > 0 ? std::lround(size * 100.0 / buffer->GetPoints()) : 100;
    }
    m_size.SetUnit("%");
    m_size.SetLongNotify(size);
}

void CViewPanel::OnDisplaySelected()
{
    const int kind = m_display.GetCurSel();
    // These two kinds start with the full level range. It only changes in the panel here; the next
    // Apply or New passes it on with the kind.
    if (kind == 0 || kind == 4) {
        m_zRange = CByteRange(-128, 127);
        UpdateRangeFields();
    }
}

BOOL CViewPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = static_cast<int>(LOWORD(wParam));
    const int code = static_cast<int>(HIWORD(wParam));
    // Lists also report focus changes and opening, so they act on a changed selection alone.
    // Input, line math and the axes box need no case, because ReadSettings reads them when they
    // are wanted.
    switch (id) {
    case IDC_APPLY:
        Apply();
        return TRUE;
    case IDC_FULL:
        OnFull();
        return TRUE;
    case IDC_OPTIMIZE:
        OnOptimize();
        return TRUE;
    case IDC_DELETE:
        OnDelete();
        return TRUE;
    case IDC_NEW:
        if (m_dataSetView)
            NewView(m_dataSetView);
        return TRUE;
    case IDC_PIXEL:
        if (code == BN_CLICKED)
            OnPixel();
        return TRUE;
    case IDC_PERCENT:
        if (code == BN_CLICKED)
            OnPercent();
        return TRUE;
    case IDC_DISPLAY:
        if (code == CBN_SELCHANGE)
            OnDisplaySelected();
        return TRUE;
    case IDC_TYPE:
        if (code == CBN_SELCHANGE)
            FillInputs();
        return TRUE;
    default:
        return CPanel::OnCommand(wParam, lParam);
    }
}

// ---- Events -------------------------------------------------------------------------------

void CViewPanel::OnDataSetViewEvent(CEventInfo* info)
{
    CEventSource* sender = info->GetSender();
    // Handled by the sender's address before the cast below, since a source whose derived part is
    // already destroyed can no longer be cast to CDataSetView.
    if (info->GetId() == CEventSource::kDestroyed) {
        // Only the attached view detaches the panel; another one may have been activated in
        // its place already.
        if (CDataSetView* gone = m_views.Forget(sender); gone && gone == m_dataSetView)
            SetDataSetView(nullptr);
        return;
    }
    if (!GetSafeHwnd())
        return;
    auto* view = dynamic_cast<CDataSetView*>(sender);
    if (!view)
        return;
    switch (info->GetId()) {
    case CDataSetView::kActivated:
        // The active view is asked for instead of taking the sender, so a late event of a view
        // that has lost the activation does not bring it back.
        if (CDataSetView* active = CDataSetView::GetActive(); active && active != m_dataSetView)
            AttachDataSetView(active);
        break;
    case CDataSetView::kDataSetReplaced:
        // The attached view's new data set is taken even while that view is not the active
        // one, so that the panel never edits under a data set its view let go.
        if (view->GetDataSet() != m_dataSet) {
            if (view == m_dataSetView)
                SetDataSetView(view);
            else if (CDataSetView* active = CDataSetView::GetActive())
                AttachDataSetView(active);
        }
        break;
    case CDataSetView::kViewsChanged:
    case CDataSetView::kCurrentViewChanged:
        // A view added to an inactive set becomes its current one without 1005. A background
        // view's change of its own current view is none of the panel's.
        if (view == m_dataSetView && view->GetCurrentView() != m_bufferView)
            SetBufferView(view->GetCurrentView());
        break;
    default:
        break;
    }
}

void CViewPanel::OnDataSetEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case CEventSource::kDestroyed:
        // Cleared before the refill, which would otherwise read channels from the dying data set;
        // without one the lists show their placeholders and are disabled.
        m_dataSet = nullptr;
        FillDataTypes();
        break;
    case CDataSet::kChannelsChanged:
    case CDataSet::kChannelNameChanged:
        FillDataTypes();
        break;
    case CDataSet::kFramesChanged:
        FillInputs();
        break;
    default:
        break;
    }
}

void CViewPanel::OnBufferEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case CEventSource::kDestroyed:
        // Cleared first, because the refill ends in UpdateRangeFields, which reads unit and range
        // from m_buffer.
        m_buffer = nullptr;
        FillInputs();
        break;
    case CDataBuffer::kDimNameChanged:
        FillInputs();
        break;
    case CDataBuffer::kDimUnitChanged:
    case CDataBuffer::kDimMinChanged:
    case CDataBuffer::kDimRangeChanged:
        UpdateRangeFields();
        break;
    default:
        break;
    }
}

// Follows the current buffer view. Where an event can change the buffer, SelectBufferAgain comes
// first, so that the range fields are worked out from the new one. A changed channel refills the
// input list and a changed frame the type list, in line with how Apply passes them.
void CViewPanel::OnBufferViewEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case CBufferView::kDataSetReplaced:
        // The data-set view hands its buffer views a new data set (none while the old one is
        // being destroyed) before it tells the panel: the panel takes it first.
        SyncDataSet();
        SelectBufferAgain();
        FillDataTypes();
        UpdateFromView();
        UpdateEnables();
        break;
    case CBufferView::kBufferSelected:
        SelectBufferAgain();
        break;
    case CBufferView::kChannelChanged:
        SelectBufferAgain();
        FillInputs();
        UpdateRangeFields();
        break;
    case CBufferView::kFrameChanged:
        SelectBufferAgain();
        FillDataTypes();
        UpdateRangeFields();
        break;
    case CBufferView::kViewKindChanged:
    case CBufferView::kLineOpChanged:
    case CBufferView::kZRangeChanged:
    case CBufferView::kPaletteReplaced:
    case CBufferView::kViewSizeChanged:
    case CBufferView::kViewModeChanged:
    case CBufferView::kGraphModeChanged:
        UpdateFromView();
        break;
    case CBufferView::kDrawingBegun:
    case CBufferView::kDrawingEnded:
        m_drawing = info->GetId() == CBufferView::kDrawingBegun;
        UpdateEnables();
        break;
    case CBufferView::kDestroying:
        // Detaches while the view still exists, which drops its subscription and puts the controls
        // back to their defaults.
        SetBufferView(nullptr);
        break;
    default:
        break;
    }
}

// ---- Settings -----------------------------------------------------------------------------

BOOL CViewPanel::ReadIni(CProfileSection* profile, CStringValue section)
{
    if (!EnterSection(profile, section, "ViewPanel"))
        return FALSE;
    // An absent or empty entry leaves the button as it is, and any number but 0 counts as
    // expanded.
    const CStringValue state = profile->GetValue("MoreButtonState");
    if (state.GetLength() > 0)
        m_more.SetExpanded(state.ToInt() != 0);
    return TRUE;
}

BOOL CViewPanel::WriteIni(CProfileSection* profile, CStringValue section)
{
    if (!profile)
        return FALSE;
    profile->SetSection(section);
    CString text;
    text.Format("%hd", static_cast<short>(m_more.IsExpanded() ? 1 : 0));
    profile->SetValue("MoreButtonState", CStringValue(text.GetString()));
    return TRUE;
}

// Hands a data-set view to both panels that follow one. Either panel may be missing or of another
// class, in which case the cast gives null and only that panel is passed over.
void AttachToViewPanels(CDataSetView* view)
{
    CAppServices* app = GetAppServices();
    CPanelManager* panels = app ? app->GetViewPanels() : nullptr;
    if (!panels || !view)
        return;
    if (auto* viewPanel = dynamic_cast<CViewPanel*>(panels->FindPanel(CPanelManager::kViewPanel)))
        viewPanel->AttachDataSetView(view);
    if (auto* infoPanel = dynamic_cast<CDataInfoPanel*>(panels->FindPanel(CPanelManager::kDataInfoPanel)))
        infoPanel->AttachDataSetView(view);
}
