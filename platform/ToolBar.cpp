/*
 * Runs a bar of image or text buttons and separator gaps held in a vector of items. LoadToolBar
 * fills it from a resource that must have been registered before. GetItemRect derives every item's
 * place from sizes and orientation, and hit testing, invalidation, layout and painting all use it,
 * so they agree. Button state lives in style bits, while m_pressed and m_hot follow the mouse. A
 * click becomes a WM_COMMAND for the docking frame or else the owner, and OnUpdateCmdUI takes the
 * enabled and checked bits back from its target.
 */
#include "platform/ToolBar.h"

#include "platform/Dc.h"
#include "platform/Font.h"
#include "platform/QtText_p.h"
#include "platform/SystemMetrics.h"
#include "platform/WndClass.h"
#include "platform/Wnd_p.h"

#include <QToolTip>
#include <QWidget>

#include <map>
#include <vector>

namespace
{
struct SResource
{
    // A command of 0 stands for a separator and uses up no image.
    std::vector<UINT> commands;
    CSize imageSize;
    ToolBarImagePainter painter;
};

std::map<UINT, SResource>& Resources()
{
    // Built on first use, so a registration made during static initialisation finds the map ready.
    static std::map<UINT, SResource> resources;
    return resources;
}

constexpr int kGripper = 8;          // the gripper's room before the first item
constexpr int kEtchLightLevel = 192; // pixels of a disabled image this light or lighter vanish
constexpr int kBorder = 2;
constexpr int kSeparator = 8;
} // namespace

void RegisterToolBarResource(UINT id, std::span<const UINT> commands, CSize imageSize, ToolBarImagePainter painter)
{
    // The commands are copied, so the caller's array need not outlive the call. Registering an id
    // again replaces its entry, but bars already loaded keep the items they built.
    Resources()[id] = SResource{std::vector<UINT>(commands.begin(), commands.end()), imageSize, std::move(painter)};
}

BOOL CToolBar::CreateEx(CFrameWnd* frame, DWORD ctrlStyle, DWORD style, DWORD barStyle, UINT id)
{
    // A colour index plus 1 stands for a system brush in a window class; the 1 keeps index 0 from
    // reading as no brush.
    const char* cls = RegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    // WS_CLIPCHILDREN keeps the bar's own painting off controls hosted in it.
    if (!CreateBar(cls, "", (style & ~CBRS_ALIGN_ANY) | ctrlStyle | WS_CLIPCHILDREN, barStyle, frame, id))
        return FALSE;
    frame->RecalcLayout();
    return TRUE;
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, DWORD barStyle, UINT id)
{
    // A frame passed as a plain CWnd still takes the docking path; with any other parent no frame
    // layout is recalculated.
    if (auto* frame = dynamic_cast<CFrameWnd*>(parent))
        return CreateEx(frame, ctrlStyle, style, barStyle, id);
    const char* cls = RegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    return CreateBarIn(cls, "", (style & ~CBRS_ALIGN_ANY) | ctrlStyle | WS_CLIPCHILDREN, barStyle, parent, id);
}

BOOL CToolBar::LoadToolBar(UINT id)
{
    const auto found = Resources().find(id);
    if (found == Resources().end())
        return FALSE;
    // Cleared only after the lookup succeeded, so an unknown id leaves the bar as it was.
    m_items.clear();
    int image = 0;
    for (UINT command : found->second.commands) {
        SItem item;
        item.id = command;
        if (command == 0) {
            item.style = TBBS_SEPARATOR;
            item.width = kSeparator;
        } else {
            // Images are numbered over buttons alone: commands 10, 0, 20 give 10 image 0 and 20
            // image 1.
            item.image = image++;
        }
        m_items.push_back(item);
    }
    m_painter = found->second.painter;
    m_imageSize = found->second.imageSize;
    // An image of 16 by 15 gives a button of 23 by 21. This overwrites earlier sizes, so SetSizes
    // has to be called after loading.
    m_buttonSize = CSize(m_imageSize.cx + 7, m_imageSize.cy + 6);
    Invalidate();
    return TRUE;
}

void CToolBar::SetSizes(CSize button, CSize image)
{
    m_buttonSize = button;
    m_imageSize = image;
    Invalidate();
}

void CToolBar::SetHeight(int height)
{
    // Zero or less makes CalcFixedLayout derive the height from the buttons again.
    m_height = height;
    if (CFrameWnd* frame = GetDockingFrame())
        frame->RecalcLayout();
}

UINT CToolBar::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].id : 0;
}

int CToolBar::CommandToIndex(UINT id) const
{
    // The first match wins, and separators are searched too, so id 0 finds the first separator of
    // a loaded bar.
    for (int i = 0; i < GetCount(); ++i) {
        if (m_items[static_cast<size_t>(i)].id == id)
            return i;
    }
    return -1;
}

bool CToolBar::IsHorizontal() const
{
    return GetDockSide() != kDockLeft && GetDockSide() != kDockRight;
}

void CToolBar::GetItemRect(int index, CRect* rect) const
{
    if (!rect)
        return;
    *rect = CRect();
    // A bad index yields an empty rectangle; SetHot relies on this for -1, and CalcFixedLayout for
    // a bar without items.
    if (index < 0 || index >= GetCount())
        return;
    const bool horizontal = IsHorizontal();
    const bool gripper = (GetBarStyle() & CBRS_GRIPPER) && !IsFloating();
    // With a gripper and buttons 23 wide, the first starts at 10 and the second at 33; a default
    // separator between them would take 33 to 41 and push the second to 41.
    int at = (gripper ? kGripper : 0) + kBorder;
    for (int i = 0; i <= index; ++i) {
        const SItem& item = m_items[static_cast<size_t>(i)];
        // A separator hosting a control stays a gap when the bar stands upright.
        const int length = (item.style & TBBS_SEPARATOR) ? (horizontal ? item.width : kSeparator)
                                                         : (horizontal ? m_buttonSize.cx : m_buttonSize.cy);
        if (i == index) {
            if (horizontal)
                *rect = CRect(at, kBorder, at + length, kBorder + m_buttonSize.cy);
            else
                *rect = CRect(kBorder, at, kBorder + m_buttonSize.cx, at + length);
            return;
        }
        at += length;
    }
}

BOOL CToolBar::SetButtonText(int index, const char* text)
{
    if (index < 0 || index >= GetCount() || (m_items[static_cast<size_t>(index)].style & TBBS_SEPARATOR))
        return FALSE;
    SItem& item = m_items[static_cast<size_t>(index)];
    // Null counts as empty text, which brings the button's image back, as DrawItem prefers text to
    // image.
    const CString now = text ? text : "";
    if (item.text != now) {
        item.text = now;
        CRect r;
        GetItemRect(index, &r);
        InvalidateRect(&r);
    }
    return TRUE;
}

CString CToolBar::GetButtonText(int index) const
{
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].text : CString();
}

BOOL CToolBar::SetStateBit(UINT id, UINT bit, BOOL set)
{
    const int index = CommandToIndex(id);
    if (index < 0 || (GetButtonStyle(index) & TBBS_SEPARATOR))
        return FALSE;
    // The other bits are kept, and SetButtonStyle skips the repaint when nothing changes.
    const UINT style = GetButtonStyle(index);
    SetButtonStyle(index, set ? (style | bit) : (style & ~bit));
    return TRUE;
}

BOOL CToolBar::EnableButton(UINT id, BOOL enable)
{
    // The stored bit means disabled, hence the negation. For a button that OnUpdateCmdUI handles,
    // this bit and the checked one last only until its next pass; the pressed bit is left alone
    // there.
    return SetStateBit(id, TBBS_DISABLED, !enable);
}

BOOL CToolBar::CheckButton(UINT id, BOOL check)
{
    return SetStateBit(id, TBBS_CHECKED, check);
}

BOOL CToolBar::PressButton(UINT id, BOOL press)
{
    return SetStateBit(id, TBBS_PRESSED, press);
}

BOOL CToolBar::IsButtonEnabled(UINT id) const
{
    const int index = CommandToIndex(id);
    // An unknown id reads as not enabled.
    return index >= 0 && !(GetButtonStyle(index) & TBBS_DISABLED);
}

BOOL CToolBar::IsButtonChecked(UINT id) const
{
    const int index = CommandToIndex(id);
    return index >= 0 && (GetButtonStyle(index) & TBBS_CHECKED);
}

BOOL CToolBar::IsButtonPressed(UINT id) const
{
    const int index = CommandToIndex(id);
    return index >= 0 && (GetButtonStyle(index) & TBBS_PRESSED);
}

UINT CToolBar::GetButtonStyle(int index) const
{
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].style : 0;
}

void CToolBar::SetButtonStyle(int index, UINT style)
{
    if (index < 0 || index >= GetCount())
        return;
    SItem& item = m_items[static_cast<size_t>(index)];
    // OnUpdateCmdUI comes here for each button on each pass, so without this test the bar would
    // repaint constantly.
    if (item.style == style)
        return;
    item.style = style;
    CRect r;
    GetItemRect(index, &r);
    InvalidateRect(&r);
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount())
        return;
    SItem& item = m_items[static_cast<size_t>(index)];
    item.id = id;
    item.style = style;
    // The last argument has two meanings: the gap's width for a separator, the image index for a
    // button.
    if (style & TBBS_SEPARATOR)
        item.width = width;
    else
        item.image = width;
    // A changed separator width moves all items after it, so the whole bar is redrawn and the
    // frame laid out again.
    Invalidate();
    if (CFrameWnd* frame = GetDockingFrame())
        frame->RecalcLayout();
}

CSize CToolBar::CalcFixedLayout(BOOL horizontal)
{
    CRect last;
    GetItemRect(GetCount() - 1, &last);
    // Two 23 by 21 buttons after a gripper end at 56, so the bar is 58 long and 21 + 4 + 3 = 28
    // thick. Only the horizontal form heeds m_height.
    const int thickness = m_height > 0 ? m_height : m_buttonSize.cy + 2 * kBorder + 3;
    if (horizontal)
        return CSize(last.right + kBorder, thickness);
    return CSize(m_buttonSize.cx + 2 * kBorder + 3, last.bottom + kBorder);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL)
{
    if (!target)
        return;
    // UpdateCommand runs handlers that may destroy this window or change its items, so the handle
    // is kept in a local and checked again after each call.
    const HWND self = GetSafeHwnd();
    for (int i = 0; i < GetCount() && IsWindow(self); ++i) {
        // A copy, because a handler that reloads the items would leave a reference dangling.
        const SItem item = m_items[static_cast<size_t>(i)];
        if (item.style & TBBS_SEPARATOR)
            continue;
        CCmdUI ui(item.id);
        target->UpdateCommand(ui);
        // The window test comes first, so GetCount is not called on a bar that is gone.
        if (!IsWindow(self) || i >= GetCount())
            return;
        // Both bits start cleared and are set again from the answer; the rest of the style carries
        // over.
        UINT style = item.style & ~(TBBS_CHECKED | TBBS_DISABLED);
        if (!ui.IsEnabled())
            style |= TBBS_DISABLED;
        if (ui.GetCheck())
            style |= TBBS_CHECKED;
        SetButtonStyle(i, style);
    }
}

int CToolBar::HitTest(CPoint point) const
{
    for (int i = 0; i < GetCount(); ++i) {
        // Gaps, and controls hosted in them, never count as a hit.
        if (m_items[static_cast<size_t>(i)].style & TBBS_SEPARATOR)
            continue;
        CRect r;
        GetItemRect(i, &r);
        if (r.PtInRect(point))
            return i;
    }
    return -1;
}

CString CToolBar::AskToolTip(UINT id)
{
    if (GetDockingFrame())
        return GetCommandTip(id);
    // Without a docking frame the owner is asked by notification, the way a common control asks
    // its parent.
    CWnd* owner = GetBarOwner();
    if (!owner)
        return CString();
    TOOLTIPTEXT request;
    request.hdr.hwndFrom = GetSafeHwnd();
    request.hdr.idFrom = id;
    request.hdr.code = TTN_NEEDTEXT;
    owner->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&request));
    // A handler may have filled the buffer to its last byte without ending the string.
    request.szText[sizeof(request.szText) - 1] = '\0';
    // A pointer set by the handler wins over the buffer. The text is copied now, since the pointer
    // may lead into request, which dies on return.
    return request.lpszText ? CString(request.lpszText) : CString(request.szText);
}

void CToolBar::SetHot(int index)
{
    if (index == m_hot)
        return;
    const HWND self = GetSafeHwnd();
    CRect r;
    // The old button is invalidated before m_hot changes and the new one after; for -1 the
    // rectangle is empty.
    GetItemRect(m_hot, &r);
    InvalidateRect(&r);
    m_hot = index;
    GetItemRect(m_hot, &r);
    InvalidateRect(&r);
    // No hot button gives id 0, which sends the frame a null message and leaves the tip empty.
    const UINT id = index >= 0 ? GetItemID(index) : 0;
    if ((GetBarStyle() & CBRS_FLYBY) && GetDockingFrame())
        GetDockingFrame()->SetMessageText(id ? GetCommandPrompt(id).GetString() : nullptr);
    m_tip = (GetBarStyle() & CBRS_TOOLTIPS) && id ? AskToolTip(id) : CString();
    // Asking for the tip can run an owner's handler that destroys the window, so it is checked
    // before its widget is used.
    if (!IsWindow(self))
        return;
    if (QWidget* widget = WidgetOfWindow(GetSafeHwnd())) {
        if (m_tip.IsEmpty()) {
            QToolTip::hideText();
        } else {
            GetItemRect(index, &r);
            // The tip opens two pixels below the button; the widget's coordinates must be turned
            // into screen ones first.
            QToolTip::showText(widget->mapToGlobal(QPoint(r.left, r.bottom + 2)), ToQString(m_tip), widget);
        }
    }
}

void CToolBar::OnMouseMove(UINT flags, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    // While captured, the mouse reports points outside the bar, and items cut off by its edge
    // still have rectangles there; the client test keeps those from becoming hot.
    SetHot(client.PtInRect(point) ? HitTest(point) : -1);
    CControlBar::OnMouseMove(flags, point);
}

void CToolBar::OnLButtonDown(UINT, CPoint point)
{
    const int index = HitTest(point);
    if (index < 0 || (GetButtonStyle(index) & TBBS_DISABLED))
        return;
    m_pressed = index;
    // Capture brings the release here even when the mouse has left the bar, so the press always
    // gets a chance to end.
    SetCapture();
    CRect r;
    GetItemRect(index, &r);
    InvalidateRect(&r);
}

void CToolBar::OnLButtonUp(UINT, CPoint point)
{
    const int pressed = m_pressed;
    if (pressed < 0)
        return;
    // Cleared before the capture goes, so anything that release sets off finds no press pending.
    m_pressed = -1;
    if (GetCapture() == this)
        ReleaseCapture();
    CRect r;
    GetItemRect(pressed, &r);
    InvalidateRect(&r);
    // Sliding off the button before release cancels the click. The disabled bit is read again
    // because an update may have set it while the button was held.
    if (HitTest(point) != pressed || (GetButtonStyle(pressed) & TBBS_DISABLED))
        return;
    const WPARAM command = MAKEWPARAM(static_cast<WORD>(GetItemID(pressed)), 0);
    // The frame's command is posted and runs after this mouse message is done. The owner's is sent
    // and runs at once, so nothing of the bar is touched after it.
    if (GetDockingFrame())
        GetDockingFrame()->PostMessage(WM_COMMAND, command, 0);
    else if (CWnd* owner = GetBarOwner())
        owner->SendMessage(WM_COMMAND, command, 0);
}

void CToolBar::OnCancelMode()
{
    // A button release that arrives later then finds no press and sends no command.
    m_pressed = -1;
    SetHot(-1);
    CControlBar::OnCancelMode();
}

BOOL CToolBar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A nonzero lParam is the handle of a control that sends a notification; menu and button
    // commands carry 0.
    if (lParam != 0)
        return OnControlNotify(wParam, lParam);
    return CControlBar::OnCommand(wParam, lParam);
}

BOOL CToolBar::OnControlNotify(WPARAM wParam, LPARAM lParam)
{
    CFrameWnd* frame = GetDockingFrame();
    // The notification goes on to the frame unchanged, and a zero result, or no frame, reports it
    // as not handled.
    return frame ? static_cast<BOOL>(frame->SendMessage(WM_COMMAND, wParam, lParam) != 0) : FALSE;
}

void CToolBar::OnSize(UINT type, int cx, int cy)
{
    CControlBar::OnSize(type, cx, cy);
    // The bottom line and the gripper are placed by the client size, so the newly exposed strip
    // alone would not be enough.
    Invalidate();
}

namespace
{
// A button's text, centred in the dialog font; greyed with a white relief when disabled.
void DrawItemText(CDC& dc, const CRect& r, const CString& text, bool pressed, bool disabled)
{
    CFont font;
    font.CreateStockObject(DEFAULT_GUI_FONT);
    CFont* old = dc.SelectObject(&font);
    const int mode = dc.SetBkMode(TRANSPARENT);
    const CSize extent = dc.GetTextExtent(text);
    int x = r.left + (r.Width() - extent.cx) / 2;
    int y = r.top + (r.Height() - extent.cy) / 2;
    if (pressed) {
        ++x;
        ++y;
    }
    if (disabled) {
        // The white copy goes first, one pixel down and right, so that the grey text lies on top
        // of it.
        dc.SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        dc.TextOut(x + 1, y + 1, text);
        dc.SetTextColor(GetSysColor(COLOR_BTNSHADOW));
    } else {
        dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    }
    dc.TextOut(x, y, text);
    dc.SetBkMode(mode);
    // The font must be out of the DC before the local object is destroyed.
    dc.SelectObject(old);
}
} // namespace

void CToolBar::DrawItem(CDC& dc, int index)
{
    const SItem& item = m_items[static_cast<size_t>(index)];
    if (item.style & TBBS_SEPARATOR)
        return;
    CRect r;
    GetItemRect(index, &r);
    const bool checked = (item.style & TBBS_CHECKED) != 0;
    const bool disabled = (item.style & TBBS_DISABLED) != 0;
    // A held, a checked and a programmatically pressed button all look sunken, with their content
    // moved by one pixel.
    const bool pressed = index == m_pressed || checked || (item.style & TBBS_PRESSED);
    if (checked) {
        // Checked buttons lie on a lighter, dithered face.
        for (int y = r.top + 1; y < r.bottom - 1; ++y)
            for (int x = r.left + 1; x < r.right - 1; ++x)
                dc.SetPixel(x, y, ((x + y) & 1) ? GetSysColor(COLOR_BTNHIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
    }
    if (pressed)
        dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    else if (index == m_hot && !disabled)
        dc.Draw3dRect(&r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    if (!item.text.IsEmpty()) {
        DrawItemText(dc, r, item.text, pressed, disabled);
        return;
    }
    if (!m_painter || item.image < 0)
        return;
    // A 16 by 15 image in a 23 by 21 button lands 3 pixels from the left and top.
    CPoint at(r.left + (r.Width() - m_imageSize.cx) / 2, r.top + (r.Height() - m_imageSize.cy) / 2);
    if (pressed)
        at += CSize(1, 1);
    // The clip stops the painter from drawing over neighbouring items; RestoreDC(-1) undoes it
    // along with whatever state the painter changed.
    dc.SaveDC();
    dc.IntersectClipRect(at.x, at.y, at.x + m_imageSize.cx, at.y + m_imageSize.cy);
    m_painter(dc, item.image, at);
    dc.RestoreDC(-1);
    if (!disabled)
        return;
    // Greyed as an etching: the image's dark pixels in the shadow colour over a highlight copy
    // one pixel down and right, its light pixels gone into the face. Greying every pixel that is
    // not the face would turn a filled image (a disk, a page) into a blank square.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const int cx = m_imageSize.cx;
    const int cy = m_imageSize.cy;
    // The whole mask is taken before any pixel changes, because the steps below overwrite the
    // image it is read from.
    std::vector<bool> dark(static_cast<size_t>(cx) * static_cast<size_t>(cy));
    // vector<bool> packs its bits, so an element can be assigned only through this proxy, not a
    // bool&.
    const auto isDark = [&dark, cx](int x, int y) -> std::vector<bool>::reference {
        return dark[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)];
    };
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            const COLORREF c = dc.GetPixel(at.x + x, at.y + y);
            // The weights add up to 1000, so white gives 255. Pure red gives 76 and stays as dark;
            // yellow gives 225 and vanishes.
            const int luminance = (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000;
            isDark(x, y) = c != face && luminance < kEtchLightLevel;
        }
    }
    // The face as drawn above, dithered for a checked button.
    for (int y = at.y; y < at.y + cy; ++y)
        for (int x = at.x; x < at.x + cx; ++x)
            dc.SetPixel(x, y, checked && ((x + y) & 1) ? GetSysColor(COLOR_BTNHIGHLIGHT) : face);
    // The clip is already lifted, so the shifted copy may reach one pixel past the image's right
    // and bottom edges.
    const auto etch = [&](int offset, COLORREF colour) {
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x)
                if (isDark(x, y))
                    dc.SetPixel(at.x + x + offset, at.y + y + offset, colour);
    };
    etch(1, GetSysColor(COLOR_BTNHIGHLIGHT));
    // Drawn last so that the shadow colour wins where the two copies overlap.
    etch(0, GetSysColor(COLOR_BTNSHADOW));
}

void CToolBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The face has to come first: a button that is neither hot, pressed nor checked draws no
    // background of its own.
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    if (GetBarStyle() & CBRS_BORDER_BOTTOM)
        dc.FillSolidRect(0, client.bottom - 1, client.Width(), 1, GetSysColor(COLOR_BTNSHADOW));
    if ((GetBarStyle() & CBRS_GRIPPER) && !IsFloating()) {
        // Two raised bars across the bar's start.
        if (IsHorizontal()) {
            // Starting at 2 and 3 wide, the mark ends well before the first item at 10.
            dc.Draw3dRect(2, 3, 3, client.Height() - 6, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        } else {
            dc.Draw3dRect(3, 2, client.Width() - 6, 3, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        }
    }
    for (int i = 0; i < GetCount(); ++i)
        DrawItem(dc, i);
}
