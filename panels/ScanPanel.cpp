/*
 * Connects the scan panel's fields, lists and toolbar with the scan block. Operator input goes out
 * through ApplyChanges, SwitchChannelPair and OnToolCommand, while the block's state comes back
 * through ShowParameter and OnBlockEvent. m_channel links the views with the Z-Range field: a
 * change of view or of its channel decides which gain the field shows and which one ApplyChanges
 * writes. A write can make the block report other parameters before it returns, so controls are
 * read first and m_block is tested again between writes.
 */
#include "panels/ScanPanel.h"

#include "control/FxBlock.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/Signal.h"
#include "control/Spectroscopy.h"
#include "control/TipScan.h"
#include "core/AppServices.h"
#include "core/BaseWnd.h"
#include "core/DataSet.h"
#include "core/NumericHelpers.h"
#include "core/ProfileSection.h"
#include "panels/SpecPanel.h"
#include "platform/Button.h"
#include "platform/ComboBox.h"
#include "platform/Menu.h"
#include "platform/Static.h"
#include "tools/MovePathTool.h"
#include "tools/ZoomAreaTool.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/LineOperationList.h"
#include "views/ViewArea.h"
#include "views/ViewPanel.h"
#include "views/ViewTypes.h"

#include <cmath>

namespace
{
constexpr int kFollowedEvents[] = {
    CTipScan::EventScanStarted,    CTipScan::EventScanFinished,   CTipScan::EventFrameUpStarted,
    CTipScan::EventFrameDownStarted, CTipScan::EventCaptureStarted, CTipScan::EventCaptureFinished,
};
// The three channels whose gain the Z-Range field can edit. Their signals supply its scale and
// unit, so OnSignalEvent recalculates the field.
constexpr int kInputSignals[] = {0, 1, 2};

const UINT kToolBarCommands[] = {
    CScanPanel::ID_START, CScanPanel::ID_FINISH, 0, CScanPanel::ID_UP, CScanPanel::ID_DOWN, 0,
    CScanPanel::ID_ZOOM,  CScanPanel::ID_FULL,   CScanPanel::ID_MOVE, 0, CScanPanel::ID_SPEC, 0,
    CScanPanel::ID_PHOTO,
};
// The texts stand in the order of the nonzero commands above, nine of each. A new button needs an
// entry in both lists at the same place.
const char* const kButtonTexts[] = {"Start", "Finish", "Up", "Down", "Zoom", "Full", "Move", "Spec", "Photo"};

// Every control of the control block, which moves as one.
constexpr int kControlBlock[] = {
    CScanPanel::IDC_ZRANGE,         CScanPanel::IDC_ZRANGE_LABEL, CScanPanel::IDC_TIME_LABEL,     CScanPanel::IDC_TIME,
    CScanPanel::IDC_MEASURE_LABEL,  CScanPanel::IDC_MEASURE,  CScanPanel::IDC_APPLY,          CScanPanel::IDC_ZOFFSET_LABEL,
    CScanPanel::IDC_ZOFFSET,        CScanPanel::IDC_SCANRANGE_LABEL, CScanPanel::IDC_SCANRANGE, CScanPanel::IDC_SCANDIR_LABEL,
    CScanPanel::IDC_SCANDIR,        CScanPanel::IDC_MORE,     CScanPanel::IDC_XSLOPE_LABEL,   CScanPanel::IDC_XSLOPE,
    CScanPanel::IDC_XOFFSET_LABEL,  CScanPanel::IDC_XOFFSET,  CScanPanel::IDC_MEAS_GROUP,     CScanPanel::IDC_CH01,
    CScanPanel::IDC_CH12,           CScanPanel::IDC_YSLOPE_LABEL, CScanPanel::IDC_YSLOPE,     CScanPanel::IDC_YOFFSET_LABEL,
    CScanPanel::IDC_YOFFSET,        CScanPanel::IDC_ROTATION_LABEL, CScanPanel::IDC_ROTATION, CScanPanel::IDC_SAMPLES_LABEL,
    CScanPanel::IDC_SAMPLES,
};

// The toolbar resource is registered behind the same test as the template, so both are registered
// once however many panels are made.
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CScanPanel::IDD))
        return;
    using P = CScanPanel;
    constexpr DWORD label = SS_LEFT | WS_VISIBLE;
    constexpr DWORD edit = WS_BORDER | WS_TABSTOP | WS_VISIBLE;
    constexpr DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;
    // Five rows of fields in two columns, the lists and the channel pair beside them.
    static const SDialogItem items[] = {
        {"Static", "Z-&Range", P::IDC_ZRANGE_LABEL, 3, 5, 36, 8, label},
        {"Edit", "", P::IDC_ZRANGE, 40, 3, 58, 12, edit},
        {"Static", "&Time/Line", P::IDC_TIME_LABEL, 104, 5, 40, 8, label},
        {"Edit", "", P::IDC_TIME, 145, 3, 58, 12, edit},
        {"Static", "&Measure", P::IDC_MEASURE_LABEL, 209, 5, 32, 8, label},
        {"ComboBox", "", P::IDC_MEASURE, 242, 3, 54, 60, list},
        {"Button", "Apply", P::IDC_APPLY, 302, 2, 36, 13, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Static", "Z-&Offset", P::IDC_ZOFFSET_LABEL, 3, 20, 36, 8, label},
        {"Edit", "", P::IDC_ZOFFSET, 40, 18, 58, 12, edit},
        {"Static", "&ScanRange", P::IDC_SCANRANGE_LABEL, 104, 20, 40, 8, label},
        {"Edit", "", P::IDC_SCANRANGE, 145, 18, 58, 12, edit},
        {"Static", "Scan&Dir", P::IDC_SCANDIR_LABEL, 209, 20, 32, 8, label},
        {"ComboBox", "", P::IDC_SCANDIR, 242, 18, 54, 60, list},
        {"Button", "<<", P::IDC_MORE, 302, 17, 36, 13, WS_TABSTOP | WS_VISIBLE},
        {"Static", "&X-Slope", P::IDC_XSLOPE_LABEL, 3, 35, 36, 8, label},
        {"Edit", "", P::IDC_XSLOPE, 40, 33, 58, 12, edit},
        {"Static", "X-O&ffset", P::IDC_XOFFSET_LABEL, 104, 35, 40, 8, label},
        {"Edit", "", P::IDC_XOFFSET, 145, 33, 58, 12, edit},
        {"Button", "Meas.", P::IDC_MEAS_GROUP, 209, 31, 87, 27, BS_GROUPBOX | WS_VISIBLE},
        {"Button", "Ch0+1", P::IDC_CH01, 215, 42, 36, 10, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE},
        {"Button", "Ch1+2", P::IDC_CH12, 255, 42, 36, 10, BS_RADIOBUTTON | WS_VISIBLE},
        {"Static", "&Y-Slope", P::IDC_YSLOPE_LABEL, 3, 50, 36, 8, label},
        {"Edit", "", P::IDC_YSLOPE, 40, 48, 58, 12, edit},
        {"Static", "Y-Offs&et", P::IDC_YOFFSET_LABEL, 104, 50, 40, 8, label},
        {"Edit", "", P::IDC_YOFFSET, 145, 48, 58, 12, edit},
        {"Static", "Rotatio&n", P::IDC_ROTATION_LABEL, 3, 65, 36, 8, label},
        {"Edit", "", P::IDC_ROTATION, 40, 63, 58, 12, edit},
        {"Static", "S&amples", P::IDC_SAMPLES_LABEL, 104, 65, 40, 8, label},
        {"Edit", "", P::IDC_SAMPLES, 145, 63, 58, 12, edit},
    };
    RegisterDialogTemplate({CScanPanel::IDD, "Scan Panel", 0, 0, 342, 78,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, items});
    RegisterToolBarResource(CScanPanel::kToolBarResource, kToolBarCommands, CSize(1, 1), nullptr);
}

} // namespace

CScanPanel::CScanPanel(CFxBlock* block, CWnd* parent)
    : CViewHostPanel(IDD, block, parent, "ScanPanel", kControlBlock, IDC_APPLY)
{
    // Fields and template must be ready before Create, which brings up the dialog and with it
    // OnInitDialog. Create is called in this constructor because virtual calls reach this class's
    // overrides here; in a base class constructor they would not.
    SetFields({&m_zRange, &m_scanRange, &m_time, &m_zOffset, &m_xSlope, &m_ySlope, &m_rotation, &m_samples, &m_xOffset,
               &m_yOffset});
    RegisterTemplate();
    Create();
}

CComboBox* CScanPanel::List(int id) const
{
    // The cast is unchecked, so only ids of combo boxes may be passed. The result is null when the
    // control does not exist.
    return static_cast<CComboBox*>(GetDlgItem(id));
}

void CScanPanel::AttachFields()
{
    const char* degree = "\xB0";
    // The limits of line time and samples come from the block's class, so field and block share
    // one definition.
    constexpr CFieldRange lineTime = CTipScan::kScanTimeRange;
    constexpr CFieldRange points = CTipScan::kDatapointsRange;
    m_zRange.Attach(IDC_ZRANGE, this, 0.0, "nm", 3, 0.1, 1, 0.0, 2147483647.0, TRUE);
    m_scanRange.Attach(IDC_SCANRANGE, this, 0.0, "nm", 2, 1.0, 1, 0.0, 2147483647.0, TRUE);
    m_time.Attach(IDC_TIME, this, 0.0, "s", 3, 0.1, 0, lineTime.min, lineTime.max, TRUE);
    m_zOffset.Attach(IDC_ZOFFSET, this, 0.0, "nm", 2, 0.1, 0, -2147483648.0, 2147483647.0, TRUE);
    m_xSlope.Attach(IDC_XSLOPE, this, 0.0, degree, 2, 0.5, 0, -720.0, 720.0, TRUE);
    m_ySlope.Attach(IDC_YSLOPE, this, 0.0, degree, 2, 0.5, 0, -720.0, 720.0, TRUE);
    m_rotation.Attach(IDC_ROTATION, this, 0.0, degree, 1, 5.0, 0, -720.0, 720.0, TRUE);
    m_samples.Attach(IDC_SAMPLES, this, 4.0, "", 0, 1.0, 1, points.min, points.max, TRUE);
    m_xOffset.Attach(IDC_XOFFSET, this, 0.0, "nm", 2, 1.0, 0, -2147483648.0, 2147483647.0, TRUE);
    m_yOffset.Attach(IDC_YOFFSET, this, 0.0, "nm", 2, 1.0, 0, -2147483648.0, 2147483647.0, TRUE);
}

BOOL CScanPanel::OnInitDialog()
{
    // The fields are attached before the base class initialises the dialog.
    AttachFields();
    CPanel::OnInitDialog();
    m_more.SubclassDlgItem(IDC_MORE, this);
    // The order of these texts is part of the coding: the list index plus 1 is the measure mask,
    // so Forward is 1, Backward 2 and both together 3.
    if (CComboBox* measure = List(IDC_MEASURE))
        for (const char* text : {"Forward", "Backward", "Fw. & Bw."})
            measure->AddString(text);
    // Here the list index is the scan mode itself, from 0 to 2.
    if (CComboBox* dir = List(IDC_SCANDIR))
        for (const char* text : {"Continous", "Cont. Up", "Cont. Down"})
            dir->AddString(text);

    // The channel of the Z-Range field.
    m_channel = 1;
    SHostSetUp setUp;
    setUp.events = kFollowedEvents;
    setUp.inputSignals = kInputSignals;
    setUp.lowestId = IDC_SAMPLES;
    setUp.lastCollapsedId = IDC_SCANRANGE;
    setUp.toolBarResource = kToolBarResource;
    setUp.buttonTexts = kButtonTexts;
    setUp.firstCommand = ID_START;
    setUp.lastCommand = ID_PHOTO;
    setUp.dataSetParam = CTipScan::ParamDataSet;
    SetUpHost(setUp);

    // The topography of the first scan channel as a line view with axes, and as an image,
    // -20 to 20 in sample values.
    const CByteRange imageRange(-20, 20);
    AddBufferView(0, 1, nullptr, CLineOperationList::kRaw, CViewTypes::kLineView);
    AddBufferView(0, 1, &imageRange, CLineOperationList::kRaw, CViewTypes::kTopView);
    // Follows the views present at this moment, so it runs after both have been added. Later ones
    // are picked up when the data set view reports a change.
    ListenToBufferViews();

    AttachToViewPanels(m_dataSetView);

    HookFields();
    List(IDC_MEASURE)->SetCurSel(0);
    List(IDC_SCANDIR)->SetCurSel(0);

    // The starting geometry; the notifying sets write theirs to the block, and the parameter
    // files loaded later are shown back.
    m_xSlope.SetValue(0.0);
    m_ySlope.SetValue(0.0);
    m_rotation.SetValue(0.0);
    m_xOffset.SetValue(0.0);
    m_yOffset.SetValue(0.0);
    m_samples.SetValue(128.0);
    // Range, Z offset and line time are set with notification, unlike the values above, so these
    // three reach the block at once.
    m_scanRange.SetValueNotify(500.0);
    m_zOffset.SetValueNotify(0.0);
    m_time.SetValueNotify(0.16);

    // A starting state only: UpdateChannelButtons, three lines on, corrects the pair from the
    // block's sample mask.
    CheckDlgButton(IDC_CH01, BST_CHECKED);
    UpdateZRange();
    UpdateUnits();
    UpdateChannelButtons();

    FinishSetUp();
    return TRUE;
}

// The apply step

void CScanPanel::ApplyChanges()
{
    if (!m_block)
        return;
    // Every changed control is read before anything is written: a write announces other
    // parameters, whose display would otherwise replace an edit not taken yet.
    using SField = STakenField;
    const auto take = &CBlockPanel::TakeField;
    const SField zRange = take(m_zRange);
    const SField range = take(m_scanRange);
    SField offset[] = {take(m_xOffset), take(m_yOffset), take(m_zOffset)};
    // The vector holds Y-Slope first, then X-Slope, then the rotation. ShowParameter unpacks it in
    // the same order, so the two must be changed together.
    SField rotation[] = {take(m_ySlope), take(m_xSlope), take(m_rotation)};
    // Offset and rotation are one vector parameter each, so a single edited component writes all
    // three; the others go along with the value taken from their field.
    const bool offsetChanged = offset[0].changed || offset[1].changed || offset[2].changed;
    const bool rotationChanged = rotation[0].changed || rotation[1].changed || rotation[2].changed;
    const SField time = take(m_time);
    const SField samples = take(m_samples);
    // Without a list or a selection the index is -1, which the code below turns into the first
    // choice.
    const int measureSel = List(IDC_MEASURE) ? List(IDC_MEASURE)->GetCurSel() : -1;
    const int dirSel = List(IDC_SCANDIR) ? List(IDC_SCANDIR)->GetCurSel() : -1;

    if (zRange.changed) {
        // An entry of 0 is replaced by the smallest range, so the gain is always computed from a
        // positive number.
        const double zr = zRange.value > 0.0 ? zRange.value : kSmallestZRange;
        const LONG gain = GainForInputRange(m_channel, zr);
        // The channel on view chooses the gain: channel 1 writes ParamChRegOutGain, for example. A
        // channel outside 0 to 2 gives 0 and nothing is written. UpdateZRange makes the same
        // choice for display, so keep both in step.
        const int param = m_channel == 0   ? CTipScan::ParamChRegErrorGain
                          : m_channel == 1 ? CTipScan::ParamChRegOutGain
                          : m_channel == 2 ? CTipScan::ParamCh2Gain
                                           : 0;
        if (param != 0)
            m_block->SetValue(param, CFxValue(static_cast<long>(gain)));
    }
    // The pointer is tested again before each further write, because the write before it may have
    // run listeners.
    if (range.changed && m_block) {
        // The scan area is square: 500 is written as (500, 500, 0). The sign of the entry is
        // dropped.
        const double r = std::fabs(range.value);
        m_block->SetValue(CTipScan::ParamScanRange, CFxValue(CVector3(r, r, 0.0)));
    }
    if (offsetChanged && m_block)
        m_block->SetValue(CTipScan::ParamScanOffset, CFxValue(CVector3(offset[0].value, offset[1].value, offset[2].value)));
    if (rotationChanged && m_block)
        m_block->SetValue(CTipScan::ParamScanRotation,
                          CFxValue(CVector3(rotation[0].value, rotation[1].value, rotation[2].value)));
    if (time.changed && m_block)
        m_block->SetValue(CTipScan::ParamScanTime, CFxValue(CVector3(time.value, time.value, 0.0)));
    if (samples.changed && m_block) {
        // The number of points is whole and equal on both axes: 127.6 is written as (128, 128, 0).
        const double n = RoundToInt(samples.value);
        m_block->SetValue(CTipScan::ParamDatapoints, CFxValue(CVector3(n, n, 0.0)));
    }
    if (m_block) {
        // List index 2 becomes mask 3, and an index outside 0 to 2 becomes mask 1.
        const long mask = measureSel >= 0 && measureSel <= 2 ? measureSel + 1 : 1;
        // The lists are not taken with a changed flag as the fields are, so the choice is compared
        // with the block's value. Otherwise each Apply would write the mask and the mode again.
        if (GetLongValue(CTipScan::ParamMeasureMask) != mask)
            m_block->SetValue(CTipScan::ParamMeasureMask, CFxValue(mask));
    }
    if (m_block) {
        const long mode = dirSel >= 0 && dirSel <= 2 ? dirSel : 0;
        if (GetLongValue(CTipScan::ParamScanMode) != mode)
            m_block->SetValue(CTipScan::ParamScanMode, CFxValue(mode));
    }
}

// What the block reports

void CScanPanel::ShowUnits()
{
    UpdateZRange();
    UpdateUnits();
}

// Shows one reported parameter in its control, reversing the coding of ApplyChanges. Ids without a
// control here are ignored.
void CScanPanel::ShowParameter(int id)
{
    CVector3 v;
    switch (id) {
    case CTipScan::ParamScanRange:
        // One component is enough, since ApplyChanges writes the same number for x and y. The same
        // holds for line time and samples.
        m_scanRange.SetValue(Get(id).GetVector(v).x);
        break;
    case CTipScan::ParamScanOffset: {
        Get(id).GetVector(v);
        // A field whose value stays keeps what the operator may be typing into it.
        CEntryField* fields[] = {&m_xOffset, &m_yOffset, &m_zOffset};
        for (WORD i = 0; i < 3; ++i)
            if (fields[i]->GetStoredValue() != v.GetAt(i))
                fields[i]->SetValue(v.GetAt(i));
        break;
    }
    case CTipScan::ParamScanRotation:
        Get(id).GetVector(v);
        // x of the vector is the Y-Slope and y the X-Slope, as ApplyChanges packs them.
        m_ySlope.SetValue(v.x);
        m_xSlope.SetValue(v.y);
        m_rotation.SetValue(v.z);
        break;
    case CTipScan::ParamScanTime:
        m_time.SetValue(Get(id).GetVector(v).x);
        break;
    case CTipScan::ParamDatapoints:
        m_samples.SetLong(TruncateToInt(Get(id).GetVector(v).x));
        break;
    case CTipScan::ParamDataSet:
        ShowBlockDataSet(id);
        break;
    case CTipScan::ParamSampleMask:
        UpdateChannelButtons();
        break;
    // Each of the three gains leads to the same refresh, which reads only the one that belongs to
    // m_channel.
    case CTipScan::ParamChRegOutGain:
    case CTipScan::ParamChRegErrorGain:
    case CTipScan::ParamCh2Gain:
        UpdateZRange();
        break;
    case CTipScan::ParamMeasureMask: {
        const LONG mask = GetLongValue(id);
        // Mask 3 selects index 2; a mask outside 1 to 3 shows Forward.
        List(IDC_MEASURE)->SetCurSel(mask >= 1 && mask <= 3 ? mask - 1 : 0);
        break;
    }
    case CTipScan::ParamScanMode: {
        const LONG mode = GetLongValue(id);
        List(IDC_SCANDIR)->SetCurSel(mode >= 0 && mode <= 2 ? mode : 0);
        break;
    }
    default:
        break;
    }
}

// Makes label, enabled state, value and unit of the Z-Range field fit m_channel. It is needed
// after a change of the channel, of a gain or of an input signal.
void CScanPanel::UpdateZRange()
{
    if (!m_zRange.GetSafeHwnd())
        return;
    // Stays 0 for a channel without a gain parameter; the field is then disabled.
    int param = 0;
    CString label;
    switch (m_channel) {
    case 0:
        label = "Input&Range";
        param = CTipScan::ParamChRegErrorGain;
        break;
    case 1:
        label = "Z-&Range";
        param = CTipScan::ParamChRegOutGain;
        break;
    case 2:
        label = "Input&Range";
        param = CTipScan::ParamCh2Gain;
        break;
    default:
        // Channel 5 gives the label "Ch5-Range", with R as its access key.
        label.Format("Ch%d-&Range", m_channel);
        break;
    }
    SetDlgItemText(IDC_ZRANGE_LABEL, label);
    m_zRange.EnableWindow(param != 0);
    // Without a calibration there is no scale to compute from, so only the label and the enabled
    // state are updated.
    if (!m_calibration)
        return;
    const LONG gain = param != 0 ? GetLongValue(param) : 0;
    CSignal signal;
    m_calibration->GetInputSignal(signal, m_channel);
    // Turns the stored gain back into a range, the reverse of GainForInputRange in ApplyChanges.
    // The gain is a whole number, so the range shown after Apply can differ from the one typed.
    m_zRange.SetValue(RangeForGain(signal.FromFraction(2.0), gain));
    m_zRange.SetUnit(signal.GetUnit());
}

void CScanPanel::UpdateUnits()
{
    if (!m_block)
        return;
    CString unit;
    m_scanRange.SetUnit(m_block->GetUnit(unit, CTipScan::ParamScanRange, 0).GetString());
    // The offsets take their units from the components of the scan range: X from 0, Y from 1 and Z
    // from 2.
    m_xOffset.SetUnit(m_block->GetUnit(unit, CTipScan::ParamScanRange, 0).GetString());
    m_yOffset.SetUnit(m_block->GetUnit(unit, CTipScan::ParamScanRange, 1).GetString());
    m_zOffset.SetUnit(m_block->GetUnit(unit, CTipScan::ParamScanRange, 2).GetString());
}

void CScanPanel::UpdateChannelButtons()
{
    const LONG mask = GetLongValue(CTipScan::ParamSampleMask);
    // Any mask other than kMaskCh12 is shown as Ch0+1, so one of the two buttons is always the one
    // to check.
    const bool second = mask == kMaskCh12;
    const int checked = second ? IDC_CH12 : IDC_CH01;
    // Both buttons are tested, since the pair is right only when one is checked and the other is
    // not.
    if (IsDlgButtonChecked(checked) == BST_CHECKED && IsDlgButtonChecked(second ? IDC_CH01 : IDC_CH12) != BST_CHECKED)
        return;
    // The template makes these plain radio buttons, which do not check themselves when clicked.
    // The display therefore changes here, once the block reports its new mask.
    CheckDlgButton(IDC_CH01, second ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(IDC_CH12, second ? BST_CHECKED : BST_UNCHECKED);
}

void CScanPanel::SwitchChannelPair(int clicked)
{
    if (!m_block)
        return;
    // The button clicked names the pair the operator asks for; the one shown already asks
    // for nothing.
    const LONG old = GetLongValue(CTipScan::ParamSampleMask);
    // Bit 0 and bit 2 are exchanged and the other bits kept. From mask 3, a click on Ch1+2 gives
    // (3 & ~1) | 4 = 6; from 6, a click on Ch0+1 gives (6 & ~4) | 1 = 3.
    const LONG mask = clicked == IDC_CH01 ? ((old & ~4L) | 1L) : ((old & ~1L) | 4L);
    if (mask == old)
        return;
    // The data set is taken off the view while the block changes its sampled channels, and the
    // same one is put back afterwards. The view thus has no data set during the write.
    CDataSet* data = m_dataSetView ? m_dataSetView->GetDataSet() : nullptr;
    if (m_dataSetView)
        m_dataSetView->SetDataSet(nullptr);
    m_block->SetValue(CTipScan::ParamSampleMask, CFxValue(static_cast<long>(mask)));
    if (m_dataSetView)
        m_dataSetView->SetDataSet(data);
}

void CScanPanel::SetChannel(int channel)
{
    // The field must be refreshed together with the channel: ApplyChanges picks the gain by
    // m_channel, and a range still shown for the old channel would go to the new one.
    m_channel = channel;
    UpdateZRange();
}

// Keeps the toolbar in step with the scan as the block reports it. The Start button reads Wait
// from the start of the scan until a frame begins, then Stop, and Start again at the end.
void CScanPanel::OnBlockEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case CTipScan::EventFrameUpStarted:
    case CTipScan::EventFrameDownStarted:
        SetButton(ID_START, "Stop", TRUE, TRUE, TRUE);
        break;
    case CTipScan::EventScanStarted:
        SetButton(ID_START, "Wait", FALSE, m_toolBar.IsButtonPressed(ID_START), FALSE);
        break;
    case CTipScan::EventScanFinished:
        SetButton(ID_START, "Start", TRUE, FALSE, FALSE);
        SetButton(ID_FINISH, nullptr, TRUE, m_toolBar.IsButtonPressed(ID_FINISH), FALSE);
        break;
    case CTipScan::EventCaptureStarted:
        // The Photo button follows the capture events, so it is released when the capture finishes
        // and not only by a click.
        m_toolBar.CheckButton(ID_PHOTO, TRUE);
        break;
    case CTipScan::EventCaptureFinished:
        m_toolBar.CheckButton(ID_PHOTO, FALSE);
        break;
    default:
        break;
    }
}

// Commands

BOOL CScanPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    switch (id) {
    case IDC_MEASURE:
    case IDC_SCANDIR:
        // A new choice in a list is applied at once. ApplyChanges reads every field, so edits that
        // were still waiting for Apply are written along with it.
        if (code == CBN_SELCHANGE)
            ApplyChanges();
        // Other notifications of these controls end here too and do not reach the base class.
        return TRUE;
    case IDC_CH01:
    case IDC_CH12:
        if (code == BN_CLICKED)
            SwitchChannelPair(static_cast<int>(id));
        return TRUE;
    default:
        break;
    }
    return CViewHostPanel::OnCommand(wParam, lParam);
}

void CScanPanel::OnToolCommand(UINT id)
{
    if (!m_block)
        return;
    // The checked state of the Start button stands for a running scan; Finish, Up and Down depend
    // on it.
    const bool started = m_toolBar.IsButtonChecked(ID_START);
    switch (id) {
    case ID_START:
        ToggleRun(ID_START, CTipScan::CmdStartScanning, CTipScan::CmdStopScanning);
        break;
    case ID_FINISH:
        // Finish has a meaning only during a scan; while idle the click is dropped.
        if (!started)
            break;
        // The first click asks the block to finish, and a second one withdraws that by triggering
        // the start command again.
        if (!m_toolBar.IsButtonChecked(ID_FINISH)) {
            m_toolBar.CheckButton(ID_FINISH, TRUE);
            m_block->Trigger(CTipScan::CmdFinishScanning);
        } else {
            m_toolBar.CheckButton(ID_FINISH, FALSE);
            m_block->Trigger(CTipScan::CmdStartScanning);
        }
        break;
    case ID_UP:
    case ID_DOWN:
        // While idle one frame is scanned and the scan stops.
        if (!started)
            m_toolBar.CheckButton(ID_FINISH, TRUE);
        m_block->Trigger(id == ID_UP ? CTipScan::CmdStartFrameUp : CTipScan::CmdStartFrameDown);
        break;
    case ID_ZOOM:
        RunToolFlow(ID_ZOOM, kZoomTool, CurrentArea());
        break;
    case ID_MOVE:
        RunToolFlow(ID_MOVE, kMoveTool, CurrentArea());
        break;
    case ID_FULL:
        // Full view takes three writes: the offset back to the centre, the range to kFullRange on
        // both axes and the output gain to 0. The pointer is tested again between them.
        m_block->SetValue(CTipScan::ParamScanOffset, CFxValue(CVector3(0.0, 0.0, 0.0)));
        if (m_block)
            m_block->SetValue(CTipScan::ParamScanRange, CFxValue(CVector3(kFullRange, kFullRange, 0.0)));
        if (m_block)
            m_block->SetValue(CTipScan::ParamChRegOutGain, CFxValue(0L));
        break;
    case ID_SPEC:
        HandOverToSpectroscopy();
        break;
    case ID_PHOTO:
        ToggleCapture(ID_PHOTO, CTipScan::CmdCaptureDataSet, CTipScan::CmdAbortCapturing);
        break;
    default:
        break;
    }
}

// Makes a new tool for each call. The result is null without a block or for an id other than the
// two known here, so the caller has to allow for that.
CTool* CScanPanel::MakeTool(int toolId)
{
    if (!m_block)
        return nullptr;
    if (toolId == kZoomTool)
        return new CZoomAreaTool(m_block);
    if (toolId == kMoveTool)
        return new CMovePathTool(m_block);
    return nullptr;
}

// Copies the present scan into the spectroscopy block's data set and brings that block's panel to
// the front.
void CScanPanel::HandOverToSpectroscopy()
{
    auto* scanData = static_cast<CDataSet*>(Get(CTipScan::ParamDataSet).GetPointer());
    CAppServices* app = GetAppServices();
    CFxBlock* spec = app && app->GetFxNet() ? app->GetFxNet()->FindBlock(CFxBlock::kSpectroscopy) : nullptr;
    CWnd* specPanel = spec ? spec->GetPanel() : nullptr;
    CDataSet* specData = nullptr;
    if (spec) {
        CFxValue value(0L);
        specData = static_cast<CDataSet*>(spec->GetValue(value, CSpectroscopy::ParamDataSet).GetPointer());
    }
    // All parts are checked before anything happens, so a missing block, panel or data set leaves
    // the scan running.
    if (!scanData || !specPanel || !specData || !m_block)
        return;
    // The stop is triggered before the data is copied.
    m_block->Trigger(CTipScan::CmdStopScanning);
    // The panel is asked for again instead of using the pointer from before the trigger. If it is
    // gone or of another type the cast gives null, and only showing it is skipped.
    if (auto* panel = dynamic_cast<CPanel*>(spec->GetPanel())) {
        panel->Show();
        panel->SetForegroundWindow();
        // RDW_UPDATENOW paints the panel and its children at once, before the copying below
        // starts.
        panel->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
    }
    // The data must be in place before ShowScanImage is called on the panel.
    specData->CopyFrom(scanData, TRUE, TRUE);
    if (auto* panel = dynamic_cast<CSpecPanel*>(spec->GetPanel()))
        panel->ShowScanImage();
}

// Listeners

void CScanPanel::OnSignalEvent(CEventInfo*)
{
    // The gain is unchanged, but its range and unit come from the input signal and have to be
    // worked out again.
    UpdateZRange();
}

void CScanPanel::OnDataSetViewNotice(CEventInfo* info)
{
    switch (info->GetId()) {
    case CDataSetView::kViewsChanged:
        ListenToBufferViews();
        break;
    case CDataSetView::kCurrentViewChanged:
        // The channel follows this panel's own data set view only while that is the active one and
        // has a current view; otherwise the Z-Range field keeps its channel.
        if (m_dataSetView && CDataSetView::GetActive() == m_dataSetView && m_dataSetView->GetCurrentView())
            SetChannel(m_dataSetView->GetCurrentView()->GetChannel());
        break;
    default:
        break;
    }
}

void CScanPanel::ListenToBufferViews()
{
    if (!m_dataSetView)
        return;
    const CEventListener record(this, &CScanPanel::OnBufferViewEvent);
    for (int i = 0; i < m_dataSetView->GetViewCount(); ++i) {
        CBufferView* view = m_dataSetView->GetViewAt(i);
        // This method runs again at each change of the views. Removing first keeps a view that is
        // already followed from being registered twice and delivering each event twice.
        view->RemoveListener(record);
        view->AddListener(record);
    }
}

void CScanPanel::OnBufferViewEvent(CEventInfo* info)
{
    auto* view = dynamic_cast<CBufferView*>(info->GetSender());
    if (!view)
        return;
    switch (info->GetId()) {
    case CBufferView::kChannelChanged:
        SetChannel(view->GetChannel());
        break;
    case CBufferView::kDrawingBegun:
        // While a view draws, the channel pair cannot be switched: SwitchChannelPair would take
        // the data set away from the view in the middle of its drawing.
        GetDlgItem(IDC_CH01)->EnableWindow(FALSE);
        GetDlgItem(IDC_CH12)->EnableWindow(FALSE);
        break;
    case CBufferView::kDrawingEnded:
        GetDlgItem(IDC_CH01)->EnableWindow(TRUE);
        GetDlgItem(IDC_CH12)->EnableWindow(TRUE);
        break;
    case CBufferView::kDestroying:
        // An equal listener made on the spot is enough for removal, as in ListenToBufferViews; the
        // one registered need not be kept.
        view->RemoveListener(CEventListener(this, &CScanPanel::OnBufferViewEvent));
        break;
    default:
        break;
    }
}
