/*
 * Stores dialog templates by id and turns them into windows that run modally or stay open beside
 * the rest of the program. Build looks the template up, converts its dialog units to pixels,
 * creates a hidden frame with its controls and sends WM_INITDIALOG; Create or DoModal then shows
 * the result. Keys pass through IsDialogMessage, which moves the focus or sends WM_COMMAND, and
 * OnCommand leads that to OnOK or OnCancel and so to EndDialog. The window state shares the
 * default button id and the remembered focus between these steps. The dialog class and the
 * template must be registered before Build.
 */
#include "platform/Dialog.h"

#include "platform/Button.h"
#include "platform/DataExchange.h"
#include "platform/Edit.h"
#include "platform/GdiObject.h"
#include "platform/ModalLoop.h"
#include "platform/SystemMetrics.h"
#include "platform/WinApp.h"
#include "platform/WndClass_p.h"
#include "platform/Wnd_p.h"

#include <map>
#include <vector>

const char* const kDialogClassName = "PlatformDialog";

namespace
{
struct SStoredItem
{
    CString className;
    CString text;
    int id;
    int x, y, cx, cy;
    DWORD style;
    DWORD exStyle;
};

// Positions and sizes are in dialog units, and cx and cy measure the client area without the
// frame. The order of items is the order in which Build creates the controls.
struct SStoredTemplate
{
    UINT id;
    CString caption;
    int x, y, cx, cy;
    DWORD style;
    DWORD exStyle;
    std::vector<SStoredItem> items;
};

std::map<UINT, SStoredTemplate>& Templates()
{
    // Built on the first call, so templates can be registered from static initialisers of other
    // files whatever order those run in.
    static std::map<UINT, SStoredTemplate> templates;
    return templates;
}

// The pointer stays good while other templates are added, because map nodes do not move.
// Registering the same id again overwrites what it points to.
const SStoredTemplate* FindTemplate(UINT id)
{
    const auto it = Templates().find(id);
    return it == Templates().end() ? nullptr : &it->second;
}

CWnd* W(HWND hwnd)
{
    return LookupWindow(hwnd);
}

// Tests the control's own WS_VISIBLE bit, so it also gives the right answer while the dialog
// around it is still hidden, as when Build looks for the first tab stop.
bool CanFocus(HWND hwnd)
{
    const CWnd* wnd = W(hwnd);
    return wnd && wnd->IsWindowEnabled() && (wnd->GetStyle() & WS_VISIBLE);
}

// The dialog's own control that is or holds hwnd.
HWND ControlOf(HWND dialog, HWND hwnd)
{
    for (HWND h = hwnd; h;) {
        const SWndState* s = WindowState(h);
        // A window that is not a child ends the climb, so a focus inside another top-level window
        // belongs to no control here.
        if (!s || !s->isChild)
            return nullptr;
        if (s->parent == dialog)
            return h;
        h = s->parent;
    }
    return nullptr;
}

HWND FirstTabStop(HWND dialog)
{
    for (HWND c : ChildWindows(dialog))
        if ((W(c)->GetStyle() & WS_TABSTOP) && CanFocus(c))
            return c;
    return nullptr;
}

// Returns the nearest focusable tab stop after or before from, wrapping at the ends. The search
// takes count steps and so comes back to the start last: a lone tab stop finds itself.
HWND NextTabStop(HWND dialog, HWND from, bool previous)
{
    const std::vector<HWND> controls = ChildWindows(dialog);
    const int count = static_cast<int>(controls.size());
    if (count == 0)
        return nullptr;
    const HWND current = ControlOf(dialog, from);
    // Used when from is in no control: step 1 then gives index 0 going forward, and going back 0 -
    // 1 wraps to the last control.
    int position = previous ? 0 : -1;
    for (int i = 0; i < count; ++i)
        if (controls[static_cast<size_t>(i)] == current)
            position = i;
    for (int step = 1; step <= count; ++step) {
        // The remainder of a negative number is negative in C++, hence the added count. With 4
        // controls, going back from 0 gives -1, then 3; going forward from 3 gives 4, then 0.
        const int i = ((position + (previous ? -step : step)) % count + count) % count;
        const HWND c = controls[static_cast<size_t>(i)];
        if ((W(c)->GetStyle() & WS_TABSTOP) && CanFocus(c))
            return c;
    }
    return nullptr;
}

// The next or previous control of the WS_GROUP group that holds from, round within the group.
HWND NextGroupItem(HWND dialog, HWND from, bool previous)
{
    const std::vector<HWND> controls = ChildWindows(dialog);
    const HWND current = ControlOf(dialog, from);
    int position = -1;
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i] == current)
            position = static_cast<int>(i);
    if (position < 0)
        return nullptr;
    // The group starts at the nearest control at or before this one with WS_GROUP, or at index 0
    // if none has it, and ends just before the next control with that style.
    int first = position;
    while (first > 0 && !(W(controls[static_cast<size_t>(first)])->GetStyle() & WS_GROUP))
        --first;
    int end = position + 1;
    while (end < static_cast<int>(controls.size()) && !(W(controls[static_cast<size_t>(end)])->GetStyle() & WS_GROUP))
        ++end;
    const int size = end - first;
    for (int step = 1; step < size; ++step) {
        // Wraps relative to first. For a group at 2 to 4, going back from 2 gives (0 - 1 + 3) % 3
        // = 2, so index 4. Stopping before size steps keeps the current control from being its own
        // neighbour.
        const int i = first + (((position - first) + (previous ? -step : step)) % size + size) % size;
        const HWND c = controls[static_cast<size_t>(i)];
        if (CanFocus(c))
            return c;
    }
    return nullptr;
}

void FocusControl(HWND control)
{
    CWnd* wnd = W(control);
    if (!wnd)
        return;
    wnd->SetFocus();
    // Focus handlers may destroy the control, so it is checked again before it is asked. Controls
    // that report a selection get all their text selected, so typing replaces it.
    if (IsWindow(control) && (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
        SendMessage(control, EM_SETSEL, 0, -1);
}

// Gives the focus to the control the dialog last had it on, else to the first tab stop, else to
// the dialog itself.
void RestoreFocus(HWND dialog)
{
    SWndState* s = WindowState(dialog);
    if (!s)
        return;
    // The remembered handle may be stale, moved elsewhere, hidden or disabled by now, so it is
    // tested in full before use.
    HWND target = s->dialogFocus;
    if (!target || !IsWindow(target) || !IsSelfOrDescendant(dialog, target) || target == dialog || !CanFocus(target))
        target = FirstTabStop(dialog);
    // Without a control to take it, the dialog keeps the focus itself.
    W(target ? target : dialog)->SetFocus();
}

LRESULT DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SWndState* s = WindowState(hwnd);
    if (!s)
        return 0;
    switch (message) {
    case WM_CLOSE: {
        // Closing is only a request: it becomes the Cancel command, so an OnCancel override can
        // keep the dialog open. The command is sent even without a Cancel button, with a null
        // control.
        CWnd* cancel = W(hwnd)->GetDlgItem(IDCANCEL);
        SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(cancel ? cancel->GetSafeHwnd() : nullptr));
        return 0;
    }
    case DM_GETDEFID:
        // The high word tells a real id from none; a plain 0 makes the Enter key fall back to
        // IDOK.
        return s->defId ? static_cast<LRESULT>(MAKELPARAM(static_cast<WORD>(s->defId), DC_HASDEFID)) : 0;
    case DM_SETDEFID: {
        const UINT old = s->defId;
        // The new id is stored before the buttons are restyled. The old button loses its default
        // look only if the id really changes, and controls that do not report themselves as push
        // buttons are left alone.
        s->defId = static_cast<UINT>(wParam);
        CWnd* dialog = W(hwnd);
        if (CWnd* button = dialog->GetDlgItem(static_cast<int>(old));
            button && old != s->defId && (SendMessage(button->GetSafeHwnd(), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
            button->SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        if (CWnd* button = dialog->GetDlgItem(static_cast<int>(wParam));
            button && (SendMessage(button->GetSafeHwnd(), WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
            button->SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        return TRUE;
    }
    case WM_ACTIVATE:
        // Acts only on activation of a window that is not minimised, and leaves a focus already on
        // one of the controls where it is.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            const HWND focus = GetFocus();
            if (!focus || focus == hwnd || !IsSelfOrDescendant(hwnd, focus))
                RestoreFocus(hwnd);
        }
        return 0;
    case WM_SETFOCUS:
        RestoreFocus(hwnd);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// A horizontal dialog unit is a quarter of the base width: with a base width of 8, 50 units become
// 100 pixels. Vertical units are an eighth of the base height.
int ToPixelsX(int v)
{
    return MulDiv(v, LOWORD(static_cast<uintptr_t>(GetDialogBaseUnits())), 4);
}

int ToPixelsY(int v)
{
    return MulDiv(v, HIWORD(static_cast<uintptr_t>(GetDialogBaseUnits())), 8);
}
} // namespace

// Build creates its frame by this class name, so this has to run before the first dialog is made.
void RegisterDialogClass()
{
    SWndClass record;
    record.name = kDialogClassName;
    record.style = CS_DBLCLKS;
    record.proc = &DialogProc;
    record.cursor = LoadStandardCursor(IDC_ARROW);
    record.brush = GetSysColorBrush(COLOR_BTNFACE);
    RegisterBuiltInClass(record);
}

// Registering an id a second time replaces its template; dialogs already built from it keep their
// windows as they are.
void RegisterDialogTemplate(const SDialogTemplate& t)
{
    SStoredTemplate stored{t.id, CString(t.caption), t.x, t.y, t.cx, t.cy, t.style, t.exStyle, {}};
    for (const SDialogItem& item : t.items)
        stored.items.push_back(SStoredItem{CString(item.className), CString(item.text), item.id, item.x, item.y,
                                           item.cx, item.cy, item.style, item.exStyle});
    Templates()[t.id] = std::move(stored);
}

BOOL IsDialogTemplateRegistered(UINT id)
{
    return FindTemplate(id) ? TRUE : FALSE;
}

CSize DialogTemplateClientSize(UINT id)
{
    const SStoredTemplate* t = FindTemplate(id);
    return t ? CSize(ToPixelsX(t->cx), ToPixelsY(t->cy)) : CSize();
}

void MapDialogRect(CRect* rect)
{
    if (!rect)
        return;
    const int x = ToPixelsX(rect->left);
    const int y = ToPixelsY(rect->top);
    // The width is converted by itself rather than as the difference of two edges, so equal sizes
    // stay equal at any position. With a base width of 7, left 1 and right 3 give 2 and 2 + 4 = 6,
    // while the right edge alone would give 5.
    const int cx = ToPixelsX(rect->Width());
    const int cy = ToPixelsY(rect->Height());
    *rect = CRect(x, y, x + cx, y + cy);
}

// TRUE means the key has been used up and the caller must not dispatch it. Messages other than
// WM_KEYDOWN, and those for windows outside the dialog, give FALSE.
BOOL IsDialogMessage(HWND dialog, MSG* msg)
{
    if (!msg || !IsWindow(dialog) || !IsWindow(msg->hwnd) || !IsSelfOrDescendant(dialog, msg->hwnd))
        return FALSE;
    if (msg->message != WM_KEYDOWN)
        return FALSE;
    // The focused control says which keys it wants for itself. Its handler can run any code, so
    // the dialog is checked again afterwards.
    const UINT code = static_cast<UINT>(SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)));
    if (!IsWindow(dialog))
        return TRUE;
    switch (msg->wParam) {
    case VK_TAB: {
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))
            return FALSE;
        // GetKeyState sets the top bit of a short for a key held down, so a negative value means
        // Shift is pressed and the move goes backwards.
        if (const HWND next = NextTabStop(dialog, msg->hwnd, GetKeyState(VK_SHIFT) < 0))
            FocusControl(next);
        return TRUE;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS))
            return FALSE;
        // The key counts as used even when the group has no other control to go to.
        if (const HWND next = NextGroupItem(dialog, msg->hwnd, msg->wParam == VK_LEFT || msg->wParam == VK_UP))
            FocusControl(next);
        return TRUE;
    }
    case VK_RETURN: {
        if (code & DLGC_WANTALLKEYS)
            return FALSE;
        int id = IDOK;
        HWND button = nullptr;
        // A focused push button answers Enter itself, ahead of the default button. Otherwise the
        // dialog's default id is used, or IDOK if there is none.
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            button = msg->hwnd;
            id = W(button)->GetDlgCtrlID();
        } else {
            const uintptr_t def = static_cast<uintptr_t>(SendMessage(dialog, DM_GETDEFID, 0, 0));
            if (HIWORD(def) == DC_HASDEFID)
                id = LOWORD(def);
            const CWnd* item = W(dialog)->GetDlgItem(id);
            button = item ? item->GetSafeHwnd() : nullptr;
        }
        // A disabled button swallows the key without a command. If no control has the id, the
        // command still goes out with a null control.
        if (button && !W(button)->IsWindowEnabled())
            return TRUE;
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return TRUE;
    }
    case VK_ESCAPE: {
        if (code & DLGC_WANTALLKEYS)
            return FALSE;
        const CWnd* cancel = W(dialog)->GetDlgItem(IDCANCEL);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(cancel ? cancel->GetSafeHwnd() : nullptr));
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// CDialog

CDialog::~CDialog()
{
    // Destroyed while modal: ending the loop lets DoModal return, and its guard keeps it from
    // touching the members afterwards.
    if (m_loop)
        m_loop->End();
    DestroyWindow();
}

// Creates the window and controls but leaves them hidden. Returns false for an unknown template,
// an existing window, a child template without a parent window, a failed creation, or a dialog
// destroyed during WM_INITDIALOG.
bool CDialog::Build(UINT templateId, CWnd* parent, bool modal, HWND* ownerOut)
{
    *ownerOut = nullptr;
    const SStoredTemplate* t = FindTemplate(templateId);
    if (!t || GetSafeHwnd())
        return false;
    // Every class is known before any window is made, so a failure leaves nothing behind.
    for (const SStoredItem& item : t->items)
        if (!FindWndClass(item.className))
            return false;
    m_templateId = templateId;
    const bool child = (t->style & WS_CHILD) != 0;
    CWnd* owner = nullptr;
    if (child) {
        if (!parent || !parent->GetSafeHwnd())
            return false;
        owner = parent;
    } else {
        CWnd* base = parent && parent->GetSafeHwnd() ? parent : GetMainWnd();
        owner = base ? base->GetTopLevelParent() : nullptr;
    }
    // Visibility is held back so that the dialog does not appear before its controls exist and
    // WM_INITDIALOG has run.
    const DWORD style = t->style & ~WS_VISIBLE;
    const DWORD exStyle = t->exStyle | (!child && !modal ? WS_EX_TOOLWINDOW : 0) |
                          ((t->style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    const CRect frame = FrameWidths(style, exStyle);
    CPoint origin(ToPixelsX(t->x), ToPixelsY(t->y));
    // A top-level dialog is placed relative to its owner's client area unless DS_ABSALIGN asks for
    // screen coordinates. A child's position is already relative to its parent.
    if (!child && owner && !(t->style & DS_ABSALIGN))
        origin += ClientOrigin(owner->GetSafeHwnd());
    // The frame is added around the client size: a client width of 200 with 3 pixel sides makes
    // 206.
    const CRect outer(origin.x, origin.y, origin.x + ToPixelsX(t->cx) + frame.left + frame.right,
                      origin.y + ToPixelsY(t->cy) + frame.top + frame.bottom);
    if (!CreateEx(exStyle, kDialogClassName, t->caption, style, outer, owner, child ? templateId : 0))
        return false;
    const HWND hwnd = GetSafeHwnd();
    // The template gives the client area, whatever frame the window manager draws around it.
    if (!child)
        MarkWindowSizedByContent(hwnd);
    for (const SStoredItem& item : t->items) {
        DWORD itemStyle = item.style | WS_CHILD;
        DWORD itemExStyle = item.exStyle;
        // A plain border on an edit control is exchanged for the sunken client edge, so it does
        // not get both.
        if (item.className.CompareNoCase("Edit") == 0 && (itemStyle & WS_BORDER)) {
            itemStyle &= ~WS_BORDER;
            itemExStyle |= WS_EX_CLIENTEDGE;
        }
        if (!CreateWindowEx(itemExStyle, item.className, item.text, itemStyle, ToPixelsX(item.x), ToPixelsY(item.y),
                            ToPixelsX(item.cx), ToPixelsY(item.cy), hwnd, static_cast<UINT>(item.id))) {
            DestroyWindow();
            return false;
        }
        if (item.className.CompareNoCase("Button") == 0 && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            // Only the first default push button counts; later ones find defId already set.
            if (SWndState* s = WindowState(hwnd); s && s->defId == 0)
                s->defId = static_cast<UINT>(item.id);
        }
    }
    if (t->style & DS_CENTER)
        CenterWindow();
    const HWND first = FirstTabStop(hwnd);
    const LRESULT focusFirst = SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0);
    if (!IsWindow(hwnd))
        return false;
    // A true answer from OnInitDialog asks for the default focus. It is only noted here, for
    // RestoreFocus to apply on activation, and a focus the handler has already chosen is kept.
    if (focusFirst && first && IsWindow(first)) {
        if (SWndState* s = WindowState(hwnd); s && !s->dialogFocus)
            s->dialogFocus = first;
    }
    *ownerOut = owner ? owner->GetSafeHwnd() : nullptr;
    return true;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    if (GetSafeHwnd())
        return FALSE;
    m_parentWnd = parent;
    HWND owner = nullptr;
    if (!Build(templateId, parent, false, &owner))
        return FALSE;
    const HWND hwnd = GetSafeHwnd();
    // Build strips WS_VISIBLE, so the template is read again to learn whether to show the dialog.
    const SStoredTemplate* t = FindTemplate(templateId);
    if (t && (t->style & WS_VISIBLE))
        ShowWindow(SW_SHOW);
    // Showing the window can run handlers that destroy it, hence the test instead of a plain TRUE.
    return IsWindow(hwnd);
}

INT_PTR CDialog::DoModal()
{
    if (GetSafeHwnd() || m_loop)
        return -1;
    CWndActiveScope guard(this);       // whatever happens inside, the object outlives the call
    // This stands if the window is destroyed without EndDialog. A failure to start gives -1
    // instead.
    INT_PTR result = IDCANCEL;
    CModalLoop loop(this);
    loop.SetScripted(TRUE);
    // Both pointers refer to locals of this call. They are set before Build so that EndDialog
    // already works inside OnInitDialog, in which case the dialog is never shown.
    m_loop = &loop;
    m_result = &result;
    HWND owner = nullptr;
    if (!Build(m_templateId, m_parentWnd, true, &owner)) {
        if (!guard.IsGone()) {
            m_loop = nullptr;
            m_result = nullptr;
        }
        return -1;
    }
    const HWND hwnd = GetSafeHwnd();
    loop.Begin();
    CWnd* ownerWnd = LookupWindow(owner);
    // Only an owner that was enabled is disabled and later restored, so a nested dialog does not
    // wake a window that an outer one has blocked.
    const bool disabledOwner = ownerWnd && ownerWnd->IsWindowEnabled();
    if (disabledOwner)
        ownerWnd->EnableWindow(FALSE);
    if (!loop.IsEnded() && IsWindow(hwnd))
        ShowWindow(SW_SHOW);
    loop.Run();
    // The owner comes back before the dialog goes, so that it gets the activation.
    if (disabledOwner) {
        if (CWnd* o = LookupWindow(owner))
            o->EnableWindow(TRUE);
    }
    // Looked up by handle because the window, or this object with it, may have gone while the loop
    // ran.
    if (CWnd* dialog = LookupWindow(hwnd)) {
        dialog->ShowWindow(SW_HIDE);
        dialog->DestroyWindow();
    }
    if (CWnd* o = LookupWindow(owner); o && o->IsWindowVisible() && !CWnd::GetActiveWindow())
        o->SetActiveWindow();
    if (!guard.IsGone()) {
        m_loop = nullptr;
        m_result = nullptr;
    }
    return result;
}

// A modal dialog only stores its result and stops the loop; DoModal destroys the window. A
// modeless one is just hidden, the result is dropped, and Create fails until the window is
// destroyed.
void CDialog::EndDialog(int result)
{
    if (m_loop) {
        if (m_result)
            *m_result = result;
        m_loop->End();
    } else if (GetSafeHwnd()) {
        ShowWindow(SW_HIDE);
    }
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

// Returns FALSE when DoDataExchange throws CUserException, as a failed validation does. Other
// exceptions pass through, and fields already exchanged are not put back.
BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

void CDialog::NextDlgCtrl()
{
    if (const HWND next = NextTabStop(GetSafeHwnd(), ::GetFocus(), false))
        FocusControl(next);
}

void CDialog::PrevDlgCtrl()
{
    if (const HWND next = NextTabStop(GetSafeHwnd(), ::GetFocus(), true))
        FocusControl(next);
}

void CDialog::GotoDlgCtrl(CWnd* control)
{
    if (control && control->GetSafeHwnd())
        FocusControl(control->GetSafeHwnd());
}

void CDialog::SetDefID(UINT id)
{
    SendMessage(DM_SETDEFID, id);
}

DWORD CDialog::GetDefID() const
{
    return static_cast<DWORD>(const_cast<CDialog*>(this)->SendMessage(DM_GETDEFID));
}

void CDialog::OnOK()
{
    // Failed validation leaves the dialog open.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A click of the button, or an accelerator (code 1 without a control).
    const WORD code = HIWORD(wParam);
    // Other notifications from the OK and Cancel controls, and commands with other ids, go on to
    // the base class.
    if (code == BN_CLICKED || (code == 1 && lParam == 0)) {
        switch (LOWORD(wParam)) {
        case IDOK:
            OnOK();
            return TRUE;
        case IDCANCEL:
            OnCancel();
            return TRUE;
        default:
            break;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_DESTROY:
        // Covers a modal dialog destroyed directly: without this, DoModal would keep looping for a
        // window that no longer exists.
        if (m_loop)
            m_loop->End();
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
