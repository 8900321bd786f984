/*
 * Keeps a bounded list of trace lines and mirrors it in a list box. AddLine drops a line whose
 * class shares no bit with m_mask, so the filter acts on arrival and not on what is already
 * listed. The mask and the check boxes are two views of one state: SetMask pushes it to the boxes,
 * and OnCategoryChanged reads it back after a click. The window is created in the constructor, and
 * the methods test its handle because that creation may fail.
 */
#include "app/EventTraceDlg.h"

#include "platform/Button.h"

namespace
{
struct SCategory
{
    int id;
    BYTE bit;
};

constexpr SCategory kCategories[] = {
    {CEventTraceDlg::IDC_ATTRIBUTES, 2}, {CEventTraceDlg::IDC_COMMANDS, 4}, {CEventTraceDlg::IDC_STATUS, 8},
    {CEventTraceDlg::IDC_TRIGGER, 16},   {CEventTraceDlg::IDC_EVENTS, 32},
};

void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CEventTraceDlg::IDD))
        return;
    constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
    static const SDialogItem items[] = {
        {"Button", "Clear", CEventTraceDlg::IDC_CLEAR, 7, 7, 44, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "Attributs", CEventTraceDlg::IDC_ATTRIBUTES, 56, 9, 44, 10, kCheck},
        {"Button", "Commands", CEventTraceDlg::IDC_COMMANDS, 102, 9, 50, 10, kCheck},
        {"Button", "Status", CEventTraceDlg::IDC_STATUS, 154, 9, 36, 10, kCheck},
        {"Button", "Trigger", CEventTraceDlg::IDC_TRIGGER, 192, 9, 38, 10, kCheck},
        {"Button", "Events", CEventTraceDlg::IDC_EVENTS, 232, 9, 40, 10, kCheck},
        {"ListBox", "", CEventTraceDlg::IDC_LIST, 7, 27, 267, 101,
         WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | WS_VISIBLE | LBS_NOINTEGRALHEIGHT},
    };
    RegisterDialogTemplate({CEventTraceDlg::IDD, "Event Trace Window", 0, 0, 278, 129,
                            WS_POPUP | WS_CAPTION | WS_THICKFRAME, 0, items});
}
} // namespace

CEventTraceDlg::CEventTraceDlg(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
    if (Create())
        CenterWindow();
}

CEventTraceDlg::~CEventTraceDlg()
{
    // Done here while m_list still exists, because the member is attached to a child of this
    // window.
    DestroyWindow();
}

BOOL CEventTraceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_LIST, this);
    for (const SCategory& category : kCategories)
        CheckDlgButton(category.id, BST_CHECKED);
    // The client size as created becomes the lower limit that OnSize enforces.
    CRect client;
    GetClientRect(&client);
    m_minimum = client.Size();
    return TRUE;
}

void CEventTraceDlg::AddLine(const CString& text, UINT traceClass)
{
    // A class of 0 matches no bit and is never listed.
    if ((m_mask & traceClass) == 0)
        return;
    // m_lines and the list box drop their first entry together so that their indexes stay equal;
    // at 32767 lines one goes and one comes, and the count stays there.
    if (GetLineCount() >= kMaxLines) {
        m_lines.pop_front();
        if (m_list.GetSafeHwnd())
            m_list.DeleteString(0);
    }
    m_lines.push_back(SLine{text, traceClass});
    if (m_list.GetSafeHwnd()) {
        const int index = m_list.AddString(text);
        m_list.SetCurSel(index);
    }
}

void CEventTraceDlg::Clear()
{
    m_lines.clear();
    if (m_list.GetSafeHwnd())
        m_list.ResetContent();
}

void CEventTraceDlg::SetMask(BYTE mask)
{
    m_mask = static_cast<BYTE>(mask | kAlwaysShown);
    if (!GetSafeHwnd())
        return;
    for (const SCategory& category : kCategories)
        CheckDlgButton(category.id, (m_mask & category.bit) ? BST_CHECKED : BST_UNCHECKED);
}

void CEventTraceDlg::OnCategoryChanged()
{
    // Rebuilt from the boxes alone: with only Status cleared the result is 1 + 2 + 4 + 16 + 32 =
    // 55.
    BYTE mask = kAlwaysShown;
    for (const SCategory& category : kCategories) {
        if (IsDlgButtonChecked(category.id) == BST_CHECKED)
            mask |= category.bit;
    }
    m_mask = mask;
}

BOOL CEventTraceDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        if (id == IDC_CLEAR) {
            Clear();
            return TRUE;
        }
        for (const SCategory& category : kCategories) {
            if (category.id == id) {
                OnCategoryChanged();
                return TRUE;
            }
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CEventTraceDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    // The minimum is still zero until OnInitDialog has measured it. m_sizing stops the size
    // message caused by the MoveWindow below from correcting the size a second time.
    if (m_minimum.cx == 0 || m_sizing)
        return;
    const int w = std::max(cx, static_cast<int>(m_minimum.cx));
    const int h = std::max(cy, static_cast<int>(m_minimum.cy));
    if (w != cx || h != cy) {
        // Never smaller than it was made: the outer rectangle grows by what the client lacks.
        CRect outer;
        GetWindowRect(&outer);
        m_sizing = true;
        MoveWindow(outer.left, outer.top, outer.Width() + w - cx, outer.Height() + h - cy);
        m_sizing = false;
    }
    // Uses the corrected w and h, so the list fits the enlarged window; its top left corner stays
    // where it is.
    if (m_list.GetSafeHwnd()) {
        CRect list;
        m_list.GetWindowRect(&list);
        ScreenToClient(&list);
        m_list.MoveWindow(list.left, list.top, w - kListRightMargin, h - kListBottomMargin);
    }
}

void CEventTraceDlg::OnOK()
{
    // Enter clicks "Clear", the default button; nothing ends the window.
}

void CEventTraceDlg::OnCancel()
{
    ShowWindow(SW_HIDE);
}
