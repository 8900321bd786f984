/*
 * Runs the operator's side of a spectroscopy block: its settings, toolbar commands, tools for
 * placing the measured point or line, and views of the scan image and the curves. Settings travel
 * both ways: ApplyChanges writes edited controls to the block, and ShowParameter puts the block's
 * values back into the controls. The output list is the exception, written at once by
 * OnOutputChanged without waiting for Apply. Block events drive the Start and Photo buttons and a
 * warning icon that a timer hides again. The constructor registers the template before creating
 * the window, and OnInitDialog attaches the fields before anything fills them.
 */
#include "panels/SpecPanel.h"

#include "core/ResourceIds.h"

#include "control/FxBlock.h"
#include "control/MeassureSystem.h"
#include "control/Signal.h"
#include "control/Spectroscopy.h"
#include "core/DataSet.h"
#include "core/NumericHelpers.h"
#include "platform/Button.h"
#include "platform/ComboBox.h"
#include "platform/Icon.h"
#include "platform/Static.h"
#include "tools/SpecPathTool.h"
#include "tools/SpecPointTool.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/LineOperationList.h"
#include "views/ViewArea.h"
#include "views/ViewPanel.h"
#include "views/ViewTypes.h"

namespace
{
using S = CSpectroscopy;

// The events handed to the host in OnInitDialog; each has its case in OnBlockEvent, so a new one
// needs an entry in both places.
constexpr int kFollowedEvents[] = {
    S::EventSpectroscopyStarted, S::EventSpectroscopyFinished, S::EventCaptureStarted, S::EventCaptureFinished,
    S::EventSpecLineAborted,
};

const UINT kToolBarCommands[] = {CSpecPanel::ID_START, 0, CSpecPanel::ID_POINT, CSpecPanel::ID_LINE, 0,
                                 CSpecPanel::ID_PHOTO};
// One text for each nonzero entry of kToolBarCommands, in the same order; the zeros get none, so
// six entries there match four texts here.
const char* const kButtonTexts[] = {"Start", "Point", "Line", "Photo"};

// Every control of the control block, which moves as one, the Output list first.
constexpr int kControlBlock[] = {
    CSpecPanel::IDC_OUTPUT,      CSpecPanel::IDC_OUTPUT_LABEL, CSpecPanel::IDC_FROM_LABEL,   CSpecPanel::IDC_FROM,
    CSpecPanel::IDC_TO_LABEL,    CSpecPanel::IDC_TO,           CSpecPanel::IDC_APPLY,        CSpecPanel::IDC_TIME_LABEL,
    CSpecPanel::IDC_TIME,        CSpecPanel::IDC_SAMPLES_LABEL, CSpecPanel::IDC_SAMPLES,     CSpecPanel::IDC_AVERAGES_LABEL,
    CSpecPanel::IDC_AVERAGES,    CSpecPanel::IDC_MORE,         CSpecPanel::IDC_REL,          CSpecPanel::IDC_POINTS_LABEL,
    CSpecPanel::IDC_POINTS,      CSpecPanel::IDC_LINE_GROUP,   CSpecPanel::IDC_XTO_LABEL,    CSpecPanel::IDC_XTO,
    CSpecPanel::IDC_YTO_LABEL,   CSpecPanel::IDC_YTO,          CSpecPanel::IDC_XFROM_LABEL,  CSpecPanel::IDC_XFROM,
    CSpecPanel::IDC_YFROM_LABEL, CSpecPanel::IDC_YFROM,        CSpecPanel::IDC_INPUT_GROUP,  CSpecPanel::IDC_RANGE_LABEL,
    CSpecPanel::IDC_RANGE,       CSpecPanel::IDC_OFFSET_LABEL, CSpecPanel::IDC_OFFSET,       CSpecPanel::IDC_ABORT_MOD,
    CSpecPanel::IDC_ABORT_POINT, CSpecPanel::IDC_ABORT_SPEC,   CSpecPanel::IDC_WARNING,
};

void RegisterTemplate()
{
    // Each panel's constructor comes through here, so a second panel finds the template in place
    // and leaves it alone.
    if (IsDialogTemplateRegistered(CSpecPanel::IDD))
        return;
    using P = CSpecPanel;
    constexpr DWORD label = SS_LEFT | WS_VISIBLE;
    constexpr DWORD edit = WS_BORDER | WS_TABSTOP | WS_VISIBLE;
    constexpr DWORD radio = BS_AUTORADIOBUTTON | WS_VISIBLE;
    // Two rows of the modulation, the line and the input level below, the abort mode beside.
    static const SDialogItem items[] = {
        {"Static", "O&utput", P::IDC_OUTPUT_LABEL, 3, 5, 40, 8, label},
        {"ComboBox", "", P::IDC_OUTPUT, 44, 3, 62, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE},
        {"Static", "&From", P::IDC_FROM_LABEL, 112, 5, 40, 8, label},
        {"Edit", "", P::IDC_FROM, 153, 3, 56, 12, edit},
        {"Static", "&To", P::IDC_TO_LABEL, 215, 5, 40, 8, label},
        {"Edit", "", P::IDC_TO, 256, 3, 56, 12, edit},
        {"Button", "Apply", P::IDC_APPLY, 318, 2, 36, 13, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Static", "Time/&Mod.", P::IDC_TIME_LABEL, 3, 20, 40, 8, label},
        {"Edit", "", P::IDC_TIME, 44, 18, 62, 12, edit},
        {"Static", "&Samples", P::IDC_SAMPLES_LABEL, 112, 20, 40, 8, label},
        {"Edit", "", P::IDC_SAMPLES, 153, 18, 56, 12, edit},
        {"Static", "A&verages", P::IDC_AVERAGES_LABEL, 215, 20, 40, 8, label},
        {"Edit", "", P::IDC_AVERAGES, 256, 18, 56, 12, edit},
        {"Button", "<<", P::IDC_MORE, 318, 17, 36, 13, WS_TABSTOP | WS_VISIBLE},
        {"Button", "&Rel.", P::IDC_REL, 3, 34, 40, 10, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE},
        {"Static", "&Points/Line", P::IDC_POINTS_LABEL, 112, 35, 40, 8, label},
        {"Edit", "", P::IDC_POINTS, 153, 33, 56, 12, edit},
        {"Button", "Spectroscopy Line", P::IDC_LINE_GROUP, 3, 45, 206, 38, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "X-T&o", P::IDC_XTO_LABEL, 8, 57, 34, 8, label},
        {"Edit", "", P::IDC_XTO, 44, 55, 62, 12, edit},
        {"Static", "&Y-To", P::IDC_YTO_LABEL, 112, 57, 40, 8, label},
        {"Edit", "", P::IDC_YTO, 153, 55, 52, 12, edit},
        {"Static", "&X-From", P::IDC_XFROM_LABEL, 8, 71, 34, 8, label},
        {"Edit", "", P::IDC_XFROM, 44, 69, 62, 12, edit},
        {"Static", "Y-F&rom", P::IDC_YFROM_LABEL, 112, 71, 40, 8, label},
        {"Edit", "", P::IDC_YFROM, 153, 69, 52, 12, edit},
        {"Button", "Input Level", P::IDC_INPUT_GROUP, 215, 31, 97, 52, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "R&ange", P::IDC_RANGE_LABEL, 220, 44, 32, 8, label},
        {"Edit", "", P::IDC_RANGE, 253, 42, 55, 12, edit},
        {"Static", "Offs&et", P::IDC_OFFSET_LABEL, 220, 62, 32, 8, label},
        {"Edit", "", P::IDC_OFFSET, 253, 60, 55, 12, edit},
        {"Button", "Mo&d.", P::IDC_ABORT_MOD, 318, 33, 36, 10, radio | WS_GROUP | WS_TABSTOP},
        {"Button", "Po&int", P::IDC_ABORT_POINT, 318, 44, 36, 10, radio},
        {"Button", "Spe&c.", P::IDC_ABORT_SPEC, 318, 55, 36, 10, radio},
        {"Static", "", P::IDC_WARNING, 326, 65, 20, 16, SS_ICON},
    };
    RegisterDialogTemplate({CSpecPanel::IDD, "Spectroscopy Panel", 0, 0, 358, 86,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, items});
    RegisterToolBarResource(CSpecPanel::kToolBarResource, kToolBarCommands, CSize(1, 1), nullptr);
}

} // namespace

// The order in the body matters: the field list and the template must be in place before Create
// makes the window. Creating it here rather than in a base constructor also means that the members
// exist and virtual calls such as OnInitDialog reach this class.
CSpecPanel::CSpecPanel(CFxBlock* block, CWnd* parent)
    : CViewHostPanel(IDD, block, parent, "SpecPanel", kControlBlock, IDC_APPLY)
{
    SetFields({&m_averages, &m_from, &m_to, &m_time, &m_samples, &m_xFrom, &m_yFrom, &m_xTo, &m_yTo, &m_points, &m_range,
               &m_offset});
    RegisterTemplate();
    Create();
}

CComboBox* CSpecPanel::OutputList() const
{
    return static_cast<CComboBox*>(GetDlgItem(IDC_OUTPUT));
}

// Binds each entry field to its control with its starting unit, decimals and limits. Most units
// are left empty because they depend on the block and the chosen output; UpdateUnits fills them
// in. The time field keeps the "s" given here, as UpdateUnits does not touch it.
void CSpecPanel::AttachFields()
{
    // The limits of a signed 32-bit integer, used where the panel sets no narrower range of its
    // own.
    constexpr double lo = -2147483648.0;
    constexpr double hi = 2147483647.0;
    // The time limits come from the block's class, so that the field and the block share one
    // definition.
    constexpr CFieldRange modTime = CSpectroscopy::kModTimeRange;
    m_averages.Attach(IDC_AVERAGES, this, 0.0, "", 0, 1.0, 1, 1.0, 65536.0, TRUE);
    m_from.Attach(IDC_FROM, this, 0.0, "", 3, 0.1, 0, lo, hi, TRUE);
    m_to.Attach(IDC_TO, this, 0.0, "", 3, 0.1, 0, lo, hi, TRUE);
    m_time.Attach(IDC_TIME, this, 0.0, "s", 3, 0.1, 0, modTime.min, modTime.max, TRUE);
    m_samples.Attach(IDC_SAMPLES, this, 0.0, "", 0, 1.0, 1, 0.0, 65536.0, TRUE);
    m_xFrom.Attach(IDC_XFROM, this, 0.0, "", 3, 1.0, 0, lo, hi, TRUE);
    m_yFrom.Attach(IDC_YFROM, this, 0.0, "", 3, 1.0, 0, lo, hi, TRUE);
    m_xTo.Attach(IDC_XTO, this, 0.0, "", 3, 1.0, 0, lo, hi, TRUE);
    m_yTo.Attach(IDC_YTO, this, 0.0, "", 3, 1.0, 0, lo, hi, TRUE);
    m_points.Attach(IDC_POINTS, this, 0.0, "", 0, 1.0, 1, 0.0, 65536.0, TRUE);
    m_range.Attach(IDC_RANGE, this, 0.0, "", 2, 1.0, 1, lo, hi, TRUE);
    m_offset.Attach(IDC_OFFSET, this, 0.0, "", 3, 0.1, 0, lo, hi, TRUE);
}

BOOL CSpecPanel::OnInitDialog()
{
    AttachFields();
    CPanel::OnInitDialog();
    m_more.SubclassDlgItem(IDC_MORE, this);

    // Tells the shared host which events, signals, controls and commands belong to this panel.
    // SetUpHost has to run before the code below, which uses m_dataSetView without a check.
    SHostSetUp setUp;
    setUp.events = kFollowedEvents;
    setUp.outputSignals = kOutputSignals;
    setUp.lowestId = IDC_YFROM;
    setUp.lastCollapsedId = IDC_AVERAGES;
    setUp.toolBarResource = kToolBarResource;
    setUp.buttonTexts = kButtonTexts;
    setUp.firstCommand = ID_START;
    setUp.lastCommand = ID_PHOTO;
    setUp.dataSetParam = S::ParamDataSet;
    SetUpHost(setUp);

    // The handed-over image, and the curves.
    CDataSet* data = m_dataSetView->GetDataSet();
    // A view's frame is a channel's index, while the lookup goes by channel id: 0 for the image, 1
    // for the curves. Without a data set or a matching id the result is -1, and the views fall
    // back to index 1 for the image and 0 for the curves.
    const int scanChannel = data ? data->FindChannelById(0) : -1;
    const int specChannel = data ? data->FindChannelById(1) : -1;
    const CByteRange imageRange(-20, 20);
    // The image is added first, and ShowScanImage relies on that when it asks for the view at
    // index 0.
    AddBufferView(static_cast<WORD>(scanChannel >= 0 ? scanChannel : 1), 1, &imageRange, CLineOperationList::kPlane,
                  CViewTypes::kTopView);
    AddBufferView(static_cast<WORD>(specChannel >= 0 ? specChannel : 0), 0, nullptr, CLineOperationList::kRaw,
                  CViewTypes::kDualLineView);

    AttachToViewPanels(m_dataSetView);

    HookFields();
    RefreshOutputList();
    UpdateUnits();
    // Must follow RefreshOutputList, since an empty list has no second entry to select.
    OutputList()->SetCurSel(1);
    CheckDlgButton(IDC_REL, BST_UNCHECKED);

    // The starting settings, each written where it changes a value (the integer ones always).
    m_averages.SetLongNotify(4);
    m_from.SetValueNotify(0.0);
    m_to.SetValueNotify(2.0);
    m_time.SetValueNotify(0.1);
    m_samples.SetLongNotify(128);
    for (CEntryField* position : {&m_xFrom, &m_yFrom, &m_xTo, &m_yTo})
        position->SetValueNotify(0.0);
    m_points.SetLongNotify(1);
    m_range.SetValueNotify(200000.0);
    m_offset.SetValueNotify(0.0);
    CheckRadioButton(IDC_ABORT_MOD, IDC_ABORT_SPEC, IDC_ABORT_SPEC);

    // The icon starts hidden. EventSpecLineAborted shows it and starts this timer, whose callback
    // hides it after kWarningMs.
    m_warningTimer.SetInterval(kWarningMs);
    m_warningTimer.SetCallback(CTimerCallback(this, &CSpecPanel::OnWarningTimer));
    if (auto* warning = static_cast<CStatic*>(GetDlgItem(IDC_WARNING))) {
        warning->SetIcon(LoadIcon(kWarningIconId));
        warning->ShowWindow(SW_HIDE);
    }

    FinishSetUp();
    return TRUE;
}

void CSpecPanel::OnDestroy()
{
    // Stopped before the base class tears down the window, so that the callback does not look for
    // controls of a window that is going away.
    m_warningTimer.Stop();
    CViewHostPanel::OnDestroy();
}

// The apply step

void CSpecPanel::ApplyChanges()
{
    if (!m_block)
        return;
    // Every changed control is read before anything is written: a write announces other
    // parameters, whose display would otherwise replace an edit not taken yet.
    using SField = STakenField;
    // TakeField reports for each field a value and whether it was changed; the fields left
    // unchanged are not written below.
    const auto take = &CBlockPanel::TakeField;
    const SField averages = take(m_averages);
    const SField from = take(m_from);
    const SField to = take(m_to);
    const BOOL relative = IsDlgButtonChecked(IDC_REL) == BST_CHECKED;
    const SField time = take(m_time);
    const SField samples = take(m_samples);
    const SField points = take(m_points);
    const SField xFrom = take(m_xFrom);
    const SField yFrom = take(m_yFrom);
    const SField xTo = take(m_xTo);
    const SField yTo = take(m_yTo);
    const SField range = take(m_range);
    const SField offset = take(m_offset);
    // The abort mode is the checked button's distance from IDC_ABORT_MOD, the mapping
    // ShowParameter uses in reverse. It stays -1 if no button is checked, and then nothing is
    // written.
    LONG abort = -1;
    for (int id : {IDC_ABORT_MOD, IDC_ABORT_POINT, IDC_ABORT_SPEC})
        if (IsDlgButtonChecked(id) == BST_CHECKED)
            abort = id - IDC_ABORT_MOD;

    // Checks m_block at each write and not just once at the top, because the events set off by one
    // write could detach the block before the next.
    auto set = [this](int id, const CFxValue& value) {
        if (m_block)
            m_block->SetValue(id, value);
    };
    if (averages.changed)
        set(S::ParamAverages, CFxValue(static_cast<long>(RoundToInt(averages.value))));
    if (from.changed)
        set(S::ParamModFrom, CFxValue(from.value));
    if (to.changed)
        set(S::ParamModTo, CFxValue(to.value));
    // Both sides are reduced to true or false first, so that any nonzero block value counts as
    // equal to a checked box.
    if ((Get(S::ParamModRelValue).GetLong() != 0) != (relative != FALSE))
        set(S::ParamModRelValue, CFxValue::FromBOOL(relative));
    if (time.changed)
        set(S::ParamModTime, CFxValue(time.value));
    if (samples.changed)
        set(S::ParamSamples, CFxValue(static_cast<long>(RoundToInt(samples.value))));
    // Written before the positions because the start position below reads the point count back
    // from the block to decide whether the end must follow.
    if (points.changed)
        set(S::ParamSpecPoints, CFxValue(static_cast<long>(RoundToInt(points.value))));
    // One changed coordinate writes the whole vector. It is read from the block first so that z,
    // which has no field here, keeps its value.
    if (xFrom.changed || yFrom.changed) {
        CVector3 v;
        Get(S::ParamSpecPosFrom).GetVector(v);
        v.x = xFrom.value;
        v.y = yFrom.value;
        set(S::ParamSpecPosFrom, CFxValue(v));
        // Fewer than two points make no line, so the end is put on the start. If one Apply sets
        // Points/Line from 5 to 1 and X-From to 3, the count is already 1 here and the end also
        // gets x = 3, with the same y and z.
        if (Get(S::ParamSpecPoints).GetLong() < 2)
            set(S::ParamSpecPosTo, CFxValue(v));
    }
    // Comes after the start position, so an end edited in the same Apply replaces the one copied
    // from the start.
    if (xTo.changed || yTo.changed) {
        CVector3 v;
        Get(S::ParamSpecPosTo).GetVector(v);
        v.x = xTo.value;
        v.y = yTo.value;
        set(S::ParamSpecPosTo, CFxValue(v));
    }
    // The operator enters a range but the block stores a gain. Zero and negative entries become
    // kSmallestRange first, so GainForInputRange gets a positive range whenever that constant is
    // positive.
    if (range.changed) {
        const double r = range.value > 0.0 ? range.value : kSmallestRange;
        set(S::ParamCh0Gain, CFxValue(static_cast<long>(GainForInputRange(0, r))));
    }
    if (offset.changed)
        set(S::ParamCh0Offset, CFxValue(offset.value));
    const LONG mode = Get(S::ParamAbortMode).GetLong();
    if (abort >= 0 && abort != mode)
        set(S::ParamAbortMode, CFxValue(static_cast<long>(abort)));
}

// Takes effect as soon as an entry is picked. The relative setting is reset with it: picking entry
// 0 switches it on, and picking entry 1 switches it off, whatever the check box showed. Nothing is
// written if there is no selection or the block already has that output.
void CSpecPanel::OnOutputChanged()
{
    if (!m_block)
        return;
    const int selected = OutputList()->GetCurSel();
    if (selected < 0 || selected == Get(S::ParamOutputType).GetLong())
        return;
    m_block->SetValue(S::ParamOutputType, CFxValue(static_cast<long>(selected)));
    // Checked again because the write above can set off events that detach the block.
    if (m_block)
        m_block->SetValue(S::ParamModRelValue, CFxValue::FromBOOL(selected == 0));
}

// What the block reports

void CSpecPanel::ShowUnits()
{
    RefreshOutputList();
    UpdateUnits();
}

// Copies one block parameter into its control, the reverse of ApplyChanges. It uses SetValue and
// SetLong, not the notifying variants that OnInitDialog uses to send its starting settings. Ids
// without a control here are ignored.
void CSpecPanel::ShowParameter(int id)
{
    CVector3 v;
    switch (id) {
    case S::ParamSpecPosFrom:
        Get(id).GetVector(v);
        m_xFrom.SetValue(v.x);
        m_yFrom.SetValue(v.y);
        break;
    case S::ParamSpecPosTo:
        Get(id).GetVector(v);
        m_xTo.SetValue(v.x);
        m_yTo.SetValue(v.y);
        break;
    case S::ParamOutputType: {
        const LONG type = Get(id).GetLong();
        // Only 0 and 1 have a list entry; for other values the selection stays as it was.
        if (type >= 0 && type < 2)
            OutputList()->SetCurSel(type);
        // Runs after the selection is set, since rebuilding the list keeps whichever entry is
        // selected at that moment.
        RefreshOutputList();
        // The ramp's units are the chosen output's.
        UpdateUnits();
        break;
    }
    case S::ParamAverages:
        m_averages.SetLong(Get(id).GetLong());
        break;
    case S::ParamModTime:
        m_time.SetValue(Get(id).GetDouble());
        break;
    case S::ParamModFrom:
        m_from.SetValue(Get(id).GetDouble());
        break;
    case S::ParamModTo:
        m_to.SetValue(Get(id).GetDouble());
        break;
    case S::ParamModRelValue:
        CheckDlgButton(IDC_REL, Get(id).GetLong() ? BST_CHECKED : BST_UNCHECKED);
        break;
    case S::ParamSpecPoints: {
        const LONG n = Get(id).GetLong();
        m_points.SetLong(n);
        // A single point has no separate end, so the X-To and Y-To fields open only from two
        // points on. With n = 1 both are disabled; with n = 2 both are enabled and the panel is
        // expanded to bring the line's fields into view. Going back to one point does not collapse
        // it.
        m_xTo.EnableWindow(n >= 2);
        m_yTo.EnableWindow(n >= 2);
        if (n >= 2)
            m_more.SetExpanded(TRUE);
        break;
    }
    case S::ParamSamples:
        m_samples.SetLong(Get(id).GetLong());
        break;
    case S::ParamCh0Gain:
        // Turns the stored gain back into the range the operator knows, which needs the scaling of
        // input signal 0. Without a calibration the field keeps what it shows.
        if (m_calibration) {
            CSignal signal;
            m_calibration->GetInputSignal(signal, 0);
            m_range.SetValue(RangeForGain(signal.FromFraction(2.0), Get(id).GetLong()));
        }
        break;
    case S::ParamCh0Offset:
        m_offset.SetValue(Get(id).GetDouble());
        break;
    case S::ParamDataSet:
        ShowBlockDataSet(id);
        break;
    case S::ParamAbortMode: {
        const LONG mode = Get(id).GetLong();
        // A mode outside 0 to 2 has no button, so the current choice is left standing.
        if (mode >= 0 && mode <= 2)
            CheckRadioButton(IDC_ABORT_MOD, IDC_ABORT_SPEC, IDC_ABORT_MOD + static_cast<int>(mode));
        break;
    }
    default:
        break;
    }
}

// Rebuilds the entries from the calibration's signal names. An entry's position in kOutputSignals
// is also its ParamOutputType value, so the order must not change.
void CSpecPanel::RefreshOutputList()
{
    CComboBox* list = OutputList();
    if (!list || !m_calibration)
        return;
    // ResetContent clears the selection, so it is saved here and restored at the end; -1, for no
    // selection, passes through unchanged.
    const int selected = list->GetCurSel();
    list->ResetContent();
    for (int id : kOutputSignals) {
        CSignal signal;
        m_calibration->GetOutputSignal(signal, id);
        list->AddString(signal.GetDisplayName().GetString());
    }
    list->SetCurSel(selected);
}

// Asks the block for the units anew, since those of the ramp change with the chosen output. For
// positions the last argument picks the component, 0 for x and 1 for y.
void CSpecPanel::UpdateUnits()
{
    if (!m_block)
        return;
    CString unit;
    m_from.SetUnit(m_block->GetUnit(unit, S::ParamModFrom, 0).GetString());
    m_to.SetUnit(m_block->GetUnit(unit, S::ParamModTo, 0).GetString());
    // The field shows a range while the parameter behind it is a gain, so the unit is taken from
    // the offset of the same channel.
    m_range.SetUnit(m_block->GetUnit(unit, S::ParamCh0Offset, 0).GetString());
    m_offset.SetUnit(m_block->GetUnit(unit, S::ParamCh0Offset, 0).GetString());
    m_xFrom.SetUnit(m_block->GetUnit(unit, S::ParamSpecPosFrom, 0).GetString());
    m_yFrom.SetUnit(m_block->GetUnit(unit, S::ParamSpecPosFrom, 1).GetString());
    m_xTo.SetUnit(m_block->GetUnit(unit, S::ParamSpecPosTo, 0).GetString());
    m_yTo.SetUnit(m_block->GetUnit(unit, S::ParamSpecPosTo, 1).GetString());
}

// The buttons follow what the block reports, so a run or capture that ends by itself also resets
// its button.
void CSpecPanel::OnBlockEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case S::EventSpectroscopyStarted:
        SetButton(ID_START, "Stop", TRUE, TRUE, TRUE);
        break;
    case S::EventSpectroscopyFinished:
        SetButton(ID_START, "Start", TRUE, FALSE, FALSE);
        break;
    case S::EventCaptureStarted:
        m_toolBar.CheckButton(ID_PHOTO, TRUE);
        break;
    case S::EventCaptureFinished:
        m_toolBar.CheckButton(ID_PHOTO, FALSE);
        break;
    case S::EventSpecLineAborted:
        if (CWnd* warning = GetDlgItem(IDC_WARNING))
            warning->ShowWindow(SW_SHOW);
        m_warningTimer.Start();
        break;
    default:
        break;
    }
}

// Brings the first view back to the scan image, the channel with id 0. It does nothing if that
// channel is already shown or if there is no data set or view, and a data set without such a
// channel leaves the view on its present frame.
void CSpecPanel::ShowScanImage()
{
    CDataSet* data = m_dataSetView ? m_dataSetView->GetDataSet() : nullptr;
    CBufferView* image = m_dataSetView ? m_dataSetView->GetViewAt(0) : nullptr;
    if (!data || !image || data->GetChannelId(image->GetFrame()) == 0)
        return;
    const int scanChannel = data->FindChannelById(0);
    if (scanChannel >= 0)
        image->SetFrame(static_cast<WORD>(scanChannel));
}

void CSpecPanel::OnWarningTimer(CTimerWnd*)
{
    if (CWnd* warning = GetDlgItem(IDC_WARNING))
        warning->ShowWindow(SW_HIDE);
}

// Commands

BOOL CSpecPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word holds the control or command id, the high word the notification code.
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    switch (id) {
    case IDC_OUTPUT:
        // Only a changed selection is acted on, yet every notification of the list ends here; all
        // other ids go on to the base class.
        if (code == CBN_SELCHANGE)
            OnOutputChanged();
        return TRUE;
    default:
        break;
    }
    return CViewHostPanel::OnCommand(wParam, lParam);
}

void CSpecPanel::OnToolCommand(UINT id)
{
    if (!m_block)
        return;
    switch (id) {
    case ID_START:
        // One button serves both ways, so the start and the stop command are passed together; the
        // Photo button does the same with capture and abort.
        ToggleRun(ID_START, S::CmdStartSpectroscopy, S::CmdStopSpectroscopy);
        break;
    case ID_PHOTO:
        ToggleCapture(ID_PHOTO, S::CmdCaptureDataSet, S::CmdAbortCapturing);
        break;
    case ID_POINT:
    case ID_LINE: {
        // The point and line tools work on the current view, so without one the command is dropped
        // silently, while a view on frame 0 is refused through RefuseRequest.
        CBufferView* current = m_dataSetView ? m_dataSetView->GetCurrentView() : nullptr;
        if (!current)
            return;
        // The curves' channel is no image to place a point on.
        if (current->GetFrame() == 0) {
            RefuseRequest();
            return;
        }
        // The flow gets the tool's id and not the tool itself; MakeTool turns that id into an
        // object.
        RunToolFlow(id, id == ID_POINT ? kPointTool : kPathTool, CurrentArea());
        break;
    }
    default:
        break;
    }
}

// Makes the tool for an id used in OnToolCommand, bound to the panel's block. The result is null
// for an unknown id or when no block is attached, so callers must allow for that.
CTool* CSpecPanel::MakeTool(int toolId)
{
    if (!m_block)
        return nullptr;
    if (toolId == kPointTool)
        return new CSpecPointTool(m_block);
    if (toolId == kPathTool)
        return new CSpecPathTool(m_block);
    return nullptr;
}

// Listeners

void CSpecPanel::OnSignalEvent(CEventInfo*)
{
    // A changed signal can alter both the output names and the units, so both are read again.
    ShowUnits();
}
