/*
 * Base behaviour of a dialog panel that shows a block's data set between a toolbar and a column of
 * parameter controls. The derived panel calls SetUpHost once its controls exist, which subscribes
 * to the events, creates the view, measures the control block, builds the toolbar and places the
 * view; FinishSetUp then sets m_ready, and until that the layout handlers leave the window alone.
 * Commands go out as block triggers or image tools, while block, calibration and view events come
 * back through listeners to virtual hooks. The view takes whatever client area the bar and the
 * control block leave.
 */
#include "panels/ViewHostPanel.h"

#include "control/FxBlock.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/Signal.h"
#include "core/AppServices.h"
#include "core/BaseWnd.h"
#include "core/ByteRange.h"
#include "core/EntryField.h"
#include "core/NumericHelpers.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "platform/Menu.h"
#include "platform/MessageBox.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/ViewArea.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr const char* kMoreKey = "MoreButtonState";
constexpr const char* kSetViewKey = "SetView";
constexpr const char* kSetViewPrefix = "SetView-";
} // namespace

// The gain is the power of two by which the doubled span is divided, rounded to a whole step. With
// fullTwice 20 and range 6, log2(3.33) is 1.74, so the gain is 2, which RangeForGain turns back
// into 5, not 6. A range above fullTwice gives a negative gain. The negated comparisons also catch
// NaN.
LONG CViewHostPanel::GainForRange(double fullTwice, double range)
{
    // A signal without a positive, finite span has no range to divide: no gain.
    if (!(fullTwice > 0.0) || !std::isfinite(fullTwice) || !(range > 0.0))
        return 0;
    return RoundToInt(std::log2(fullTwice / range));
}

double CViewHostPanel::RangeForGain(double fullTwice, LONG gain)
{
    return fullTwice / std::pow(2.0, static_cast<double>(gain));
}

// m_controls is a span, not a copy, so the id array must outlive the panel. m_system stays null
// when the services, the net or the block are absent, and SetUpHost then works without a
// calibration.
CViewHostPanel::CViewHostPanel(UINT idd, CFxBlock* block, CWnd* parent, const char* sectionName,
                               std::span<const int> controls, int applyId)
    : CBlockPanel(idd, block, parent), m_sectionName(sectionName), m_controls(controls), m_applyId(applyId)
{
    // The MeassureSystem block exists before the blocks that show data.
    if (CAppServices* app = GetAppServices(); app && app->GetFxNet())
        m_system = dynamic_cast<CMeassureSystem*>(app->GetFxNet()->FindBlock(CFxBlock::kMeassureSystem));
}

// Until the More button has a window, the full height counts.
int CViewHostPanel::GetControlHeight() const
{
    return m_more.GetSafeHwnd() && !m_more.IsExpanded() ? m_collapsedHeight : m_fullHeight;
}

CEntryField* CViewHostPanel::GetField(int id)
{
    // A field without a window is skipped, since it has no control id to compare.
    for (CEntryField* field : m_fields)
        if (field->GetSafeHwnd() && field->GetDlgCtrlID() == id)
            return field;
    return nullptr;
}

// Reaches only the fields already in m_fields, so the list must be filled before this call.
void CViewHostPanel::HookFields()
{
    for (CEntryField* field : m_fields)
        field->SetChangeCallback(CEntryFieldCallback(this, &CViewHostPanel::OnFieldChanged));
}

// The order matters: the view must exist before PlaceHostedView moves it, and the toolbar before
// that too, because its height sets the view's top.
void CViewHostPanel::SetUpHost(const SHostSetUp& setUp)
{
    m_calibration = m_system ? m_system->GetCalibration() : nullptr;
    CreateHostedView();
    Listen(setUp.events);
    if (m_calibration) {
        // An empty signal list gets an empty listener, so OnSignalEvent hears only about the kinds
        // of signal the panel named.
        const CEventListener signals(this, &CViewHostPanel::OnSignalEvent);
        m_calibrationEvents.Subscribe(m_calibration, CEventListener(this, &CViewHostPanel::OnCalibrationNotice),
                                      setUp.outputSignals, setUp.outputSignals.empty() ? CEventListener() : signals,
                                      setUp.inputSignals, setUp.inputSignals.empty() ? CEventListener() : signals);
    }
    m_firstCommand = setUp.firstCommand;
    m_lastCommand = setUp.lastCommand;
    MeasureControlBlock(setUp.lowestId, setUp.lastCollapsedId);
    CreateToolBar(setUp.toolBarResource, setUp.buttonTexts);
    PlaceHostedView(setUp.dataSetParam);
}

// Takes the signal's value at fraction 2.0 as the doubled span for GainForRange. Without a
// calibration the gain is 0, the same answer as for an unusable range.
LONG CViewHostPanel::GainForInputRange(int channel, double range) const
{
    if (!m_calibration)
        return 0;
    CSignal signal;
    m_calibration->GetInputSignal(signal, channel);
    return GainForRange(signal.FromFraction(2.0), range);
}

// Needs the hosted view, so it may run only after CreateHostedView. A null zRange leaves the new
// view's own range untouched.
CBufferView* CViewHostPanel::AddBufferView(WORD frame, WORD channel, const CByteRange* zRange, WORD lineOperation,
                                           WORD viewKind)
{
    auto* view = new CBufferView(m_dataSetView, nullptr);
    view->SetFrame(frame);
    view->SetChannel(channel);
    if (zRange)
        view->SetZRange(*zRange);
    view->SetLineOperation(lineOperation);
    view->SetViewKind(viewKind);
    view->SetGraphMode(1);
    m_dataSetView->AddView(view, nullptr);
    return view;
}

void CViewHostPanel::ShowBlockDataSet(int dataSetParam)
{
    if (m_dataSetView)
        m_dataSetView->SetDataSet(static_cast<CDataSet*>(BlockValue(dataSetParam).GetPointer()));
}

// Null as soon as one link of the chain is absent; RunToolFlow accepts that and does nothing.
CViewArea* CViewHostPanel::CurrentArea() const
{
    CBufferView* current = m_dataSetView ? m_dataSetView->GetCurrentView() : nullptr;
    CDataView* view = current ? current->GetView() : nullptr;
    return view ? view->GetArea() : nullptr;
}

void CViewHostPanel::CreateHostedView()
{
    if (m_system)
        m_systemNotices.Subscribe(m_system, CEventListener(this, &CViewHostPanel::OnSystemNotice));
    if (CAppServices* app = GetAppServices()) {
        // The palette is copied, so PlaceHostedView can hand it on later without asking the
        // services again.
        if (const CColorPalette* palette = app->GetColorPalette())
            m_palette = *palette;
        m_appEvents.Subscribe(app->GetEventSource(), CEventListener(this, &CViewHostPanel::OnAppEvent));
    }
    m_dataSetView = new CDataSetView(this, TRUE, TRUE, FALSE);
    m_viewEvents.Subscribe(m_dataSetView, CEventListener(this, &CViewHostPanel::OnDataSetViewEvent));
    m_dataSetView->Activate();
}

// Heights are taken from the top of the first control, which therefore has to be the uppermost.
// With tops 200, 330 and 270 for first, lowest and last, and 14 high controls, the full height is
// 330 + 14 - 200 + 6 = 150, the collapsed one 270 + 14 - 200 + 3 = 87, and the More button gets
// the difference, 63.
void CViewHostPanel::MeasureControlBlock(int lowestId, int lastCollapsedId)
{
    CWnd* first = GetDlgItem(m_controls.front());
    CWnd* lowest = GetDlgItem(lowestId);
    CWnd* last = GetDlgItem(lastCollapsedId);
    const int top = ChildTop(this, first);
    m_fullHeight = ChildTop(this, lowest) + GetWindowSize(lowest).cy - top + 6;
    m_collapsedHeight = ChildTop(this, last) + GetWindowSize(last).cy - top + 3;
    m_more.SetHeightDiff(static_cast<short>(m_fullHeight - m_collapsedHeight));
}

void CViewHostPanel::CreateToolBar(UINT resource, std::span<const char* const> texts)
{
    m_toolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE, CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY);
    m_toolBar.LoadToolBar(resource);
    m_toolBar.SetSizes(CSize(kButtonWidth, kButtonHeight), CSize(1, 1));
    m_toolBar.SetHeight(kToolBarHeight);
    size_t text = 0;
    // Separators have id 0 and use up no text: for button, separator, button the second text goes
    // to item 2. Surplus texts or buttons are left alone.
    for (int i = 0; i < m_toolBar.GetCount() && text < texts.size(); ++i)
        if (m_toolBar.GetItemID(i) != 0)
            m_toolBar.SetButtonText(i, texts[text++]);

    // The children go below the bar, and the window grows by what the bar takes.
    CRect free;
    // reposQuery moves nothing; it only reports the client area the bar would leave. With a client
    // area of 300 x 200 and a bar 40 high, free is 300 x 160 from y 40, so the children move down
    // 40 and the window grows by 40.
    RepositionBars(this, AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, reposQuery, &free);
    CRect client;
    GetClientRect(&client);
    for (CWnd* child = GetTopWindow(); child; child = child->GetNextWindow())
        if (child != &m_toolBar)
            MoveChildBy(this, child, free.left, free.top);
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, window.Width() + client.Width() - free.Width(),
                 window.Height() + client.Height() - free.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Now the bar is really placed, in the window's final size.
    RepositionBars(this, AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST);
}

void CViewHostPanel::PlaceHostedView(int dataSetParam)
{
    m_dataSetView->MoveTo(1, m_toolBar.GetHeight() + 1);
    m_dataSetView->SetPalette(m_palette);
    CFxValue value(0L);
    if (m_block)
        m_dataSetView->SetDataSet(static_cast<CDataSet*>(m_block->GetValue(value, dataSetParam).GetPointer()));
    m_dataSetView->ShowWindow(SW_SHOW);
}

void CViewHostPanel::FinishSetUp()
{
    AddToPanelManager();
    // Must come before the resize below, because the OnSize that it causes does the first real
    // layout and returns early while m_ready is FALSE.
    m_ready = TRUE;
    const CSize client = GetClientSize(this);
    SetClientSize(this, client.cx + kGrowWidth, client.cy + kGrowHeight);
    CenterWindow();
}

BOOL CViewHostPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // Only a command without a control handle is taken here, so a control's notification with an
    // id in this range goes on to the checks below.
    if (id >= m_firstCommand && id <= m_lastCommand && lParam == 0) {
        OnToolCommand(id);
        return TRUE;
    }
    if (static_cast<int>(id) == m_applyId) {
        ApplyChanges();
        return TRUE;
    }
    return CBlockPanel::OnCommand(wParam, lParam);
}

void CViewHostPanel::SetButton(UINT id, const char* text, BOOL enabled, BOOL pressed, BOOL checked)
{
    // A null text keeps the button's present one.
    if (text)
        m_toolBar.SetButtonText(m_toolBar.CommandToIndex(id), text);
    m_toolBar.EnableButton(id, enabled);
    m_toolBar.PressButton(id, pressed);
    m_toolBar.CheckButton(id, checked);
}

// The check mark stands for a running action, and starting does not set it here; that is left to
// whoever reports the block's state through SetButton.
void CViewHostPanel::ToggleRun(UINT button, int startCommand, int stopCommand)
{
    if (!m_block)
        return;
    if (!m_toolBar.IsButtonChecked(button)) {
        m_block->Trigger(startCommand);
        return;
    }
    // The button is locked before the stop is triggered, so a state set during the trigger is not
    // overwritten by "Wait".
    SetButton(button, "Wait", FALSE, m_toolBar.IsButtonPressed(button), FALSE);
    m_block->Trigger(stopCommand);
}

void CViewHostPanel::ToggleCapture(UINT button, int captureCommand, int abortCommand)
{
    if (m_block)
        m_block->Trigger(m_toolBar.IsButtonChecked(button) ? abortCommand : captureCommand);
}

// Yields a value made from 0 when the panel has no block, so callers need no check of their own.
CFxValue CViewHostPanel::BlockValue(int id) const
{
    CFxValue value(0L);
    if (m_block)
        m_block->GetValue(value, id);
    return value;
}

void CViewHostPanel::OnBlockNotice(CEventInfo* info)
{
    if (info->GetId() == CFxBlock::NotifyUnitChanged) {
        ShowUnits();
    } else if (info->GetId() == CFxBlock::NotifyValueChanged) {
        if (const int* id = info->As(CFxBlock::NotifyValueChanged))
            ShowParameter(*id);
    }
}

void CViewHostPanel::Show()
{
    CPanel::Show();
    if (m_dataSetView)
        m_dataSetView->Activate();
}

void CViewHostPanel::OnDestroy()
{
    // Cleared first so that sizing during the teardown does no layout. The subscriptions end
    // before the base class tears down, so no event reaches a half-destroyed panel.
    m_ready = FALSE;
    m_calibrationEvents.Reset();
    m_appEvents.Reset();
    m_systemNotices.Reset();
    m_viewEvents.Reset();
    CBlockPanel::OnDestroy();
    if (CAppServices* app = GetAppServices(); app && app->GetFxPanels())
        app->GetFxPanels()->RemovePanel(this);
}

// Persistence

BOOL CViewHostPanel::ReadIni(CProfileSection* profile, CStringValue section)
{
    if (!EnterSection(profile, section, m_sectionName))
        return FALSE;
    // Both keys are fetched before the view gets the profile. An empty value means nothing was
    // stored, and the present state stays.
    const CStringValue more = profile->GetValue(kMoreKey, "");
    const CStringValue view = profile->GetValue(kSetViewKey, "");
    if (!(more == ""))
        m_more.SetExpanded(more.ToInt() != 0);
    // The stored value is the name of the view's own section. If the view fails to read it, its
    // error becomes the panel's, but the More button keeps the state just restored.
    if (!(view == "") && m_dataSetView && !m_dataSetView->ReadIni(profile, view)) {
        SetLastError(m_dataSetView->TakeLastError());
        return FALSE;
    }
    return TRUE;
}

BOOL CViewHostPanel::WriteIni(CProfileSection* profile, CStringValue section)
{
    // No profile means nothing to write, which counts as success.
    if (!profile)
        return TRUE;
    profile->SetSection(section);
    profile->SetValue(kMoreKey, CStringValue(static_cast<short>(m_more.IsExpanded() ? 1 : 0)));
    const DWORD kind = m_block ? m_block->GetKind() : 0;
    // The block's kind makes the section name, so a block of kind 5 stores its view under
    // "SetView-5" and panels for other kinds do not overwrite it.
    const CStringValue view = CStringValue(kSetViewPrefix) + CStringValue(static_cast<unsigned int>(kind));
    profile->SetValue(kSetViewKey, view);
    if (m_dataSetView)
        m_dataSetView->WriteIni(profile, view);
    return TRUE;
}

// Layout

void CViewHostPanel::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CBlockPanel::OnGetMinMaxInfo(info);
    // Windows can ask for the limits while the window is still being created, before the Apply
    // button exists; the base class's answer then stands.
    CWnd* apply = m_ready ? GetDlgItem(m_applyId) : nullptr;
    if (!apply)
        return;
    CRect r;
    apply->GetWindowRect(&r);
    ScreenToClient(&r);
    CRect outer(0, 0, r.right + kApplyRightGap, GetControlHeight() + m_toolBar.GetHeight() + kMinViewRoom);
    // The minimum was worked out as a client area, but ptMinTrackSize is a window size, so borders
    // and caption are added.
    AdjustWindowRectEx(&outer, GetStyle(), FALSE, GetExStyle());
    info->ptMinTrackSize = CPoint(outer.Width(), outer.Height());
}

void CViewHostPanel::OnSize(UINT type, int cx, int cy)
{
    CBlockPanel::OnSize(type, cx, cy);
    if (!m_ready || !m_dataSetView)
        return;
    const int bar = m_toolBar.GetHeight();
    const int control = GetControlHeight();
    const CSize view(cx - kViewSideGap, cy - control - bar - kViewBottomGap);
    // Resizing only on a real difference lets FitToDataSetView size the panel around the view
    // without the view being resized in turn.
    if (GetWindowSize(m_dataSetView) != view)
        m_dataSetView->Resize(view.cx, view.cy);
    // The control block keeps its shape, its first control at the bottom minus its height.
    const int dy = cy - control - ChildTop(this, GetDlgItem(m_controls.front()));
    // With cy 400, a control height of 150 and the first control at 200, dy is 50 and every
    // control moves down by 50. When collapsed, the smaller height pushes the controls below the
    // last collapsed one past the bottom edge.
    if (dy != 0)
        for (int id : m_controls)
            MoveChildBy(this, GetDlgItem(id), 0, dy);
    RepositionBars(this, AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST);
    RedrawWindow(nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
}

// The inverse of OnSize: there the view is derived from the client area, here the client area from
// the view.
void CViewHostPanel::FitToDataSetView()
{
    if (!m_ready || !m_dataSetView)
        return;
    const CSize view = GetWindowSize(m_dataSetView);
    // The gaps the panel's resizing leaves around the view, so that the size read back gives
    // the view the size it was stored with.
    const CSize wanted(view.cx + kViewSideGap, GetControlHeight() + m_toolBar.GetHeight() + view.cy + kViewBottomGap);
    if (GetClientSize(this) != wanted)
        SetClientSize(this, wanted.cx, wanted.cy);
}

// Tool tips: the string of the button's command.

BOOL CViewHostPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == TTN_NEEDTEXT && header->hwndFrom == m_toolBar.GetSafeHwnd()) {
        auto* tip = reinterpret_cast<TOOLTIPTEXT*>(lParam);
        const CString text = LoadStringResource(static_cast<UINT>(header->idFrom));
        // A longer text is cut to the buffer. strncpy writes no terminator when the text fills its
        // limit, hence the explicit one.
        std::strncpy(tip->szText, text.GetString(), sizeof(tip->szText) - 1);
        tip->szText[sizeof(tip->szText) - 1] = '\0';
        tip->lpszText = nullptr;
        if (result)
            *result = 0;
        return TRUE;
    }
    return CBlockPanel::OnNotify(wParam, lParam, result);
}

// Tools

void CViewHostPanel::RunToolFlow(UINT button, int toolId, CViewArea* area)
{
    if (!area)
        return;
    // A second click ends the tool; the button is released by OnToolEnded, not here.
    if (m_toolBar.IsButtonChecked(button)) {
        area->EndTool();
        return;
    }
    // Support is checked first, so no tool is made for an area that cannot run it.
    CTool* tool = area->SupportsTool(toolId) ? MakeTool(toolId) : nullptr;
    if (!tool) {
        RefuseRequest();
        return;
    }
    // A tool the area still runs ends first, and its button with it.
    area->SetTool(tool, CToolEndCallback(this, &CViewHostPanel::OnToolEndedThunk));
    // The area may not have kept the tool, and then the button must not stay checked.
    if (area->GetTool() != tool)
        return;
    // Recorded only after SetTool, because the end of the previous tool erases this area's entry
    // and would take the new one with it.
    m_toolButtons[area] = button;
    m_toolBar.CheckButton(button, TRUE);
}

// Without an override each tool request on an area ends in RefuseRequest.
CTool* CViewHostPanel::MakeTool(int)
{
    return nullptr;
}

void CViewHostPanel::OnToolEnded(CViewArea* area)
{
    const auto found = m_toolButtons.find(area);
    // An area without an entry has no button to release, for instance when a tool ends before
    // RunToolFlow has recorded it.
    if (found == m_toolButtons.end())
        return;
    const UINT button = found->second;
    m_toolButtons.erase(found);
    // A tool can end when the toolbar window is already gone; the entry is removed either way.
    if (m_toolBar.GetSafeHwnd())
        m_toolBar.CheckButton(button, FALSE);
}

void CViewHostPanel::RefuseRequest()
{
    MessageBeep(MB_OK);
}

// Listeners

void CViewHostPanel::OnAppEvent(CEventInfo* info)
{
    if (info->GetId() != CAppServices::kPaletteReplaced)
        return;
    if (CAppServices* app = GetAppServices()) {
        if (const CColorPalette* palette = app->GetColorPalette())
            m_palette = *palette;
    }
    // If the services offer no palette, the earlier copy is set again.
    if (m_dataSetView)
        m_dataSetView->SetPalette(m_palette);
}

// Drops the pointer when the block goes, so it is not used afterwards.
void CViewHostPanel::OnSystemNotice(CEventInfo* info)
{
    if (info->GetId() == CFxBlock::NotifyDestroyed)
        m_system = nullptr;
}

void CViewHostPanel::OnCalibrationNotice(CEventInfo* info)
{
    // The calibration's end: its signals' records go with it.
    if (info->GetId() == CEventSource::kDestroyed)
        m_calibration = nullptr;
}

// Does nothing by default; a panel that names signals in its set-up overrides it.
void CViewHostPanel::OnSignalEvent(CEventInfo*) {}

void CViewHostPanel::OnDataSetViewEvent(CEventInfo* info)
{
    // The panel is fitted before the derived class is told, so its handler already sees the new
    // size.
    if (info->GetId() == CDataSetView::kResizedByIni)
        FitToDataSetView();
    OnDataSetViewNotice(info);
}

void CViewHostPanel::OnDataSetViewNotice(CEventInfo*) {}
