/*
 * Collects named results in a list and can write them into the data set of the view it follows.
 * Results enter through AddResult, which keeps them in m_rows and rebuilds the list box from
 * there; Store writes the same rows under the current title. Two subscriptions, to the view and to
 * its data set, keep m_view and m_dataSet current, and the Store button is enabled just while a
 * data set is known. The Popup check box is itself the stored setting that decides whether new
 * results bring the panel up.
 */
#include "tools/ResultPanel.h"

#include "core/AppServices.h"
#include "core/DataSet.h"
#include "core/EventSource.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "platform/Button.h"
#include "platform/ListBox.h"
#include "platform/Messages.h"
#include "views/DataSetView.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace
{
void RegisterTemplate()
{
    // Every panel's constructor comes through here, but the template may be registered just once.
    if (IsDialogTemplateRegistered(CResultPanel::IDD))
        return;
    using P = CResultPanel;
    static const SDialogItem items[] = {
        {"Button", "", P::IDC_FRAME, 2, 2, 138, 77, BS_GROUPBOX | WS_VISIBLE},
        {"ListBox", "", P::IDC_LIST, 5, 12, 131, 62,
         WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT},
        {"Button", "&Popup", P::IDC_POPUP, 6, 83, 46, 8, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE},
        {"Button", "&Store", P::IDC_STORE, 99, 82, 38, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    // Without WS_VISIBLE: the panel starts hidden.
    RegisterDialogTemplate(
        {CResultPanel::IDD, "Result Panel", 0, 0, 142, 98, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, items});
}

// A stored window side: a whole decimal number in range, else nothing; taken up to the
// largest a panel takes from a file.
bool ReadSide(const CStringValue& text, long* side)
{
    const char* begin = text.GetString();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an older error would otherwise pass
    // for one of this call.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // "800" passes; an empty text, "800px" and a number too large for a long fail. On failure
    // *side is untouched, so the caller keeps the size it started with.
    if (end == begin || *end != '\0' || errno == ERANGE)
        return false;
    if (value < CResultPanel::kMinWindowSide || value > CResultPanel::kMaxWindowSide)
        return false;
    *side = std::min<long>(value, CPanel::kMaxStoredSide);
    return true;
}
} // namespace

CResultPanel::CResultPanel(CWnd* parent) : CPanel(IDD, parent)
{
    // The template must be known before Create builds the dialog from it.
    RegisterTemplate();
    Create();
}

CResultPanel::~CResultPanel() = default;

BOOL CResultPanel::OnInitDialog()
{
    CPanel::OnInitDialog();
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_LIST)))
        list->ResetContent();
    // Reset sets m_empty before SetPopup looks at it, so the new panel stays hidden until a result
    // comes.
    Reset();
    SetPopup(TRUE);
    UpdateStoreButton();
    if (const CAppServices* app = GetAppServices(); app && app->GetViewPanels())
        app->GetViewPanels()->AddPanel(this, CPanelManager::kResultPanel);
    CenterWindow();
    return TRUE;
}

void CResultPanel::OnDestroy()
{
    // The subscriptions end before the window does, so no event reaches a panel without controls.
    SetView(nullptr);
    m_rows.clear();
    if (CPanelManager* manager = GetManager())
        manager->RemovePanel(this);
    CPanel::OnDestroy();
}

BOOL CResultPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_STORE && HIWORD(wParam) == BN_CLICKED) {
        Store();
        return TRUE;
    }
    return CPanel::OnCommand(wParam, lParam);
}

// Both old subscriptions go before the new view is taken, so an event from the former view cannot
// change the new state. NULL just detaches the panel and disables Store.
void CResultPanel::SetView(CDataSetView* view)
{
    m_viewEvents.Reset();
    m_dataSetEvents.Reset();
    m_view = nullptr;
    m_dataSet = nullptr;
    if (view) {
        m_view = view;
        m_viewEvents.Subscribe(view, CEventListener(this, &CResultPanel::OnViewEvent));
        FollowDataSet(view->GetDataSet());
    }
    UpdateStoreButton();
}

void CResultPanel::FollowDataSet(CDataSet* dataSet)
{
    // Resetting first leaves one data set at most subscribed, also when the same one is passed
    // again.
    m_dataSetEvents.Reset();
    m_dataSet = dataSet;
    if (dataSet)
        m_dataSetEvents.Subscribe(dataSet, CEventListener(this, &CResultPanel::OnDataSetEvent));
}

void CResultPanel::OnViewEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    // After this event neither the view nor its data set is used again: both pointers and both
    // subscriptions are dropped together.
    case 1:
        m_viewEvents.Reset();
        m_dataSetEvents.Reset();
        m_view = nullptr;
        m_dataSet = nullptr;
        UpdateStoreButton();
        break;
    case CDataSetView::kActivated:
    case CDataSetView::kDataSetReplaced:
        // The view may now hold another data set or none, so it is asked afresh instead of keeping
        // the old pointer.
        FollowDataSet(m_view ? m_view->GetDataSet() : nullptr);
        UpdateStoreButton();
        break;
    default:
        break;
    }
}

void CResultPanel::OnDataSetEvent(CEventInfo* info)
{
    if (info->GetId() != 1)
        return;
    // The view stays subscribed, so a later replacement event can supply a new data set.
    m_dataSetEvents.Reset();
    m_dataSet = nullptr;
    UpdateStoreButton();
}

void CResultPanel::UpdateStoreButton()
{
    if (CWnd* store = GetDlgItem(IDC_STORE))
        store->EnableWindow(m_dataSet ? TRUE : FALSE);
}

void CResultPanel::ShowOnTop()
{
    if (!GetSafeHwnd())
        return;
    // Results arrive while the operator works in a view (each release of the mouse there): the
    // panel comes to the top, and the keyboard stays with the window that was active.
    ShowWindow(SW_SHOWNOACTIVATE);
    SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The title is both the frame's caption and the group name that Store uses; NULL counts as an
// empty text. An empty panel is not brought up by a title alone, but by its first result.
void CResultPanel::SetTitle(const char* text)
{
    m_title = text ? text : "";
    SetDlgItemText(IDC_FRAME, m_title);
    if (IsPopup() && !m_empty)
        ShowOnTop();
}

void CResultPanel::AddResult(const CString& name, const CStringValue& value)
{
    m_rows.push_back({CStringValue(name), value});
    RefreshList();
    m_empty = FALSE;
    if (IsPopup())
        ShowOnTop();
}

// Title and visibility stay as they are, so a new series of results can be filled in without the
// panel vanishing.
void CResultPanel::Clear()
{
    m_empty = TRUE;
    m_rows.clear();
    RefreshList();
}

void CResultPanel::Reset()
{
    SetTitle("Result");
    Clear();
    // Without the popup setting the emptied panel stays where the operator has it.
    if (IsPopup())
        ShowWindow(SW_HIDE);
}

// Switching popup on hides an empty panel until a result arrives; switching it off leaves the
// panel's visibility alone.
void CResultPanel::SetPopup(BOOL on)
{
    if (auto* popup = static_cast<CButton*>(GetDlgItem(IDC_POPUP)))
        popup->SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
    if (on && m_empty)
        ShowWindow(SW_HIDE);
}

BOOL CResultPanel::IsPopup() const
{
    const auto* popup = static_cast<const CButton*>(GetDlgItem(IDC_POPUP));
    return popup && popup->GetCheck() == BST_CHECKED ? TRUE : FALSE;
}

void CResultPanel::Store()
{
    if (!m_dataSet)
        return;
    // The group is selected first because SetInfo is given just a name and a value and no group.
    m_dataSet->SelectGroup(m_title, 0);
    for (const CResultEntry& row : m_rows)
        m_dataSet->SetInfo(row.name.GetCString(), row.value, -1);
}

void CResultPanel::RefreshList()
{
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_LIST));
    if (!list)
        return;
    // The longest name sets the column, in characters, so a first pass over the rows is needed.
    // With "Length" and "Width" it is 6, and "Width" gets one blank before " = ".
    int width = 0;
    for (const CResultEntry& row : m_rows)
        width = row.name.GetLength() > width ? row.name.GetLength() : width;
    list->ResetContent();
    for (const CResultEntry& row : m_rows) {
        CString line = row.name.GetCString();
        while (line.GetLength() < width)
            line += ' ';
        line += " = ";
        line += row.value;
        list->AddString(line);
    }
}

// Only far edges and the bottom row follow the new size. Left and top margins are read back from
// the controls, which keep them through every move, so repeated resizing does not let the layout
// drift.
void CResultPanel::OnSize(UINT type, int cx, int cy)
{
    CPanel::OnSize(type, cx, cy);
    CWnd* store = GetDlgItem(IDC_STORE);
    CWnd* frame = GetDlgItem(IDC_FRAME);
    CWnd* list = GetDlgItem(IDC_LIST);
    CWnd* popup = GetDlgItem(IDC_POPUP);
    if (!store || !frame || !list || !popup)
        return;
    const auto placeOf = [this](CWnd* child) {
        CRect rect;
        child->GetWindowRect(&rect);
        // GetWindowRect gives screen coordinates, but MoveWindow places a child in its parent's
        // client coordinates.
        ScreenToClient(&rect);
        return rect;
    };
    const CRect storeRect = placeOf(store);
    const CRect frameRect = placeOf(frame);
    const CRect listRect = placeOf(list);
    const CRect popupRect = placeOf(popup);
    const int mTop = frameRect.top;
    const int mLeft = frameRect.left;
    const int listLeft = listRect.left;
    const int sw = storeRect.Width();
    const int sh = storeRect.Height();
    // With cx 300, cy 200, both margins 4 and a button 24 high, the frame becomes 288 by 160 and
    // ends at y 164, 8 pixels above the button's top at 172.
    frame->MoveWindow(mLeft, mTop, cx - 2 * mLeft - mLeft, cy - sh - 3 * mTop - mTop);
    // The list's bottom stays 5 pixels above that of the frame.
    list->MoveWindow(listLeft, listRect.top, cx - 2 * listLeft + 5 - listLeft, cy - sh - 3 * mTop - 5 - listRect.top);
    popup->MoveWindow(popupRect.left, cy - sh - mTop, popupRect.Width(), popupRect.Height());
    store->MoveWindow(cx - sw - listLeft, cy - sh - mTop, sw, sh);
}

BOOL CResultPanel::ReadIni(CProfileSection* profile, CStringValue section)
{
    if (!profile)
        return FALSE;
    profile->SetSection(section);
    // A section without a version counts as version 1 and is read; one that is too new is refused
    // before anything is applied.
    const int version = static_cast<short>(profile->GetValue("Version", "1").ToInt());
    if (version >= kUnreadableVersion) {
        SetLastError(FileVersionMessage(version, "ResultPanel"));
        return FALSE;
    }
    CRect outer;
    GetWindowRect(&outer);
    // The present size is the starting value, so a missing or rejected side leaves that side as it
    // is.
    long width = outer.Width();
    long height = outer.Height();
    CStringValue text = profile->GetValue("WindowWidth");
    if (text.GetLength() > 0)
        ReadSide(text, &width);
    text = profile->GetValue("WindowHeight");
    if (text.GetLength() > 0)
        ReadSide(text, &height);
    if (width != outer.Width() || height != outer.Height())
        SetWindowPos(nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height), SWP_NOMOVE | SWP_NOZORDER);
    // Without an entry the check box keeps its state; a number other than 0 sets it.
    const CStringValue popup = profile->GetValue("Popup");
    if (popup.GetLength() > 0)
        SetPopup(popup.ToInt() != 0 ? TRUE : FALSE);
    return TRUE;
}

BOOL CResultPanel::WriteIni(CProfileSection* profile, CStringValue section)
{
    if (!profile)
        return FALSE;
    profile->SetSection(section);
    CRect outer;
    // The outer size, with caption and border, is what ReadIni hands to SetWindowPos, so a stored
    // size comes back unchanged within the limits of ReadSide.
    GetWindowRect(&outer);
    CString text;
    text.Format("%ld", static_cast<long>(outer.Width()));
    profile->SetValue("WindowWidth", text);
    text.Format("%ld", static_cast<long>(outer.Height()));
    profile->SetValue("WindowHeight", text);
    text.Format("%hd", static_cast<short>(IsPopup() ? 1 : 0));
    profile->SetValue("Popup", text);
    return TRUE;
}
