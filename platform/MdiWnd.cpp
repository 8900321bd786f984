/*
 * Manages document windows inside a frame window. A child joins through CreateChild, which adds it
 * to the frame's list and activates it, and leaves through RemoveChild, called when its window is
 * destroyed. The frame's MDIActivate switches the active child, updates captions and title and
 * tells both windows. The frame arranges the children by their size state, which each child keeps
 * together with the rectangle to return to. Mouse messages outside a child's client rectangle are
 * turned into non-client ones, hit-tested, and may start a move or resize that lasts until the
 * button is released.
 */
#include "platform/MdiWnd.h"

#include "platform/InputSimulation.h"
#include "platform/QtText_p.h"
#include "platform/Surface_p.h"
#include "platform/SystemMetrics.h"
#include "platform/WndClass.h"
#include "platform/Wnd_p.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr int kCascadeOffset = 24;       // caption height plus frame: each window lower and righter
constexpr int kMinimizedWidth = 160;

// The casts to short keep the sign: a low word of 0xFFFB is -5. Points may be negative, for
// instance on a caption above the client area.
CPoint PointOf(LPARAM lParam)
{
    return CPoint(static_cast<short>(LOWORD(static_cast<DWORD>(lParam))), static_cast<short>(HIWORD(static_cast<DWORD>(lParam))));
}

LPARAM LParamOf(CPoint point)
{
    return MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
}
} // namespace

// CMDIFrameWnd

CMDIFrameWnd::CMDIFrameWnd()
{
    SetCommandHandler(ID_WINDOW_CASCADE, [this] { MDICascade(); });
    SetCommandHandler(ID_WINDOW_TILE_HORZ, [this] { MDITile(); });
    SetCommandHandler(ID_WINDOW_ARRANGE, [this] { MDIIconArrange(); });
}

CMDIFrameWnd::~CMDIFrameWnd()
{
    // Done here, while the child list and m_client still exist, because child windows that go down
    // with the frame call RemoveChild.
    DestroyWindow();
}

int CMDIFrameWnd::OnCreate(CREATESTRUCT* cs)
{
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    // A base set with SetTitleBase before creation is kept.
    if (m_titleBase.IsEmpty())
        m_titleBase = cs->lpszName ? cs->lpszName : "";
    // A system colour passes as a brush handle with 1 added, so that colour 0 is not taken for a
    // null brush.
    const char* cls = RegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_APPWORKSPACE + 1)));
    if (!m_client.Create(cls, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, cs->cx, cs->cy), this, 0))
        return -1;
    return 0;
}

void CMDIFrameWnd::SetTitleBase(const char* title)
{
    m_titleBase = title ? title : "";
    UpdateTitle();
}

void CMDIFrameWnd::LayoutInnerArea(const CRect& rect)
{
    // A layout may be asked for before OnCreate has made the client window.
    if (!m_client.GetSafeHwnd())
        return;
    m_client.MoveWindow(rect);
    CRect area;
    m_client.GetClientRect(&area);
    for (CMDIChildWnd* child : m_children) {
        // Only maximized children follow the new size; the others keep their place.
        if (child->IsMaximized())
            child->MoveWindow(area);
    }
}

void CMDIFrameWnd::AddChild(CMDIChildWnd* child)
{
    // The list stays in order of creation, as activation does not reorder it. The Window menu,
    // cascade, tiling and the choice of a successor all go by this order.
    m_children.push_back(child);
}

void CMDIFrameWnd::RemoveChild(CMDIChildWnd* child)
{
    // Taken out first, so that the leaving child cannot be picked as its own successor.
    std::erase(m_children, child);
    if (m_active != child)
        return;
    // Cleared before the successor is activated, so MDIActivate has no old window and sends the
    // leaving one nothing. The successor's handle is checked because it may be going down as well.
    m_active = nullptr;
    // The most recent window left takes over.
    if (!m_children.empty() && IsWindow(m_children.back()->GetSafeHwnd()))
        MDIActivate(m_children.back());
    else {
        UpdateTitle();
        OnActiveChildChanged();
    }
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* child)
{
    // Activating the active child again only raises it; no messages are sent.
    if (child == m_active) {
        if (child)
            child->BringWindowToTop();
        return;
    }
    CMDIChildWnd* old = m_active;
    // Set before any message goes out, so a handler that asks the frame finds the new child.
    m_active = child;
    if (old && old->GetSafeHwnd())
        old->SetCaptionActive(false);
    if (child && child->GetSafeHwnd()) {
        child->SetCaptionActive(true);
        child->BringWindowToTop();
    }
    UpdateTitle();
    // Both handles are taken before the first message, since its handler may destroy either child;
    // the pointers are not used after this.
    const HWND oldHwnd = old ? old->GetSafeHwnd() : nullptr;
    const HWND newHwnd = child ? child->GetSafeHwnd() : nullptr;
    // Both windows get the same pair, the one losing activation in wParam and the one gaining it
    // in lParam, and the loser hears first. Null stands for none.
    if (oldHwnd)
        ::SendMessage(oldHwnd, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(oldHwnd), reinterpret_cast<LPARAM>(newHwnd));
    if (newHwnd)
        ::SendMessage(newHwnd, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(oldHwnd), reinterpret_cast<LPARAM>(newHwnd));
    OnActiveChildChanged();
}

void CMDIFrameWnd::UpdateTitle()
{
    if (!GetSafeHwnd())
        return;
    CString title = m_titleBase;
    if (m_active && m_active->GetSafeHwnd())
        title += " - " + m_active->GetWindowText();
    // Compared first, so an unchanged title causes no WM_SETTEXT.
    if (GetWindowText() != title)
        SetWindowText(title);
}

void CMDIFrameWnd::OnActiveChildChanged() {}

// Gives the place for a new window, three quarters of the area in size, and moves the cascade on.
// In an area of 800 x 600 the size is 600 x 450; steps 0 to 5 fit, and step 6 needs 7 x 24 + 450 =
// 618 in height, so it starts over at the corner.
CRect CMDIFrameWnd::NextWindowRect()
{
    CRect area;
    m_client.GetClientRect(&area);
    const int cx = std::max(area.Width() * 3 / 4, 100);
    const int cy = std::max(area.Height() * 3 / 4, 80);
    int step = m_cascadeStep++;
    if ((step + 1) * kCascadeOffset + cy > area.Height() || (step + 1) * kCascadeOffset + cx > area.Width()) {
        // This window takes step 0, so the next one gets 1.
        m_cascadeStep = 1;
        step = 0;
    }
    return CRect(step * kCascadeOffset, step * kCascadeOffset, step * kCascadeOffset + cx, step * kCascadeOffset + cy);
}

void CMDIFrameWnd::MDICascade()
{
    CRect area;
    m_client.GetClientRect(&area);
    const int cx = std::max(area.Width() * 3 / 4, 100);
    const int cy = std::max(area.Height() * 3 / 4, 80);
    int step = 0;
    for (CMDIChildWnd* child : m_children) {
        if (child->IsMinimized())
            continue;
        // Ends the maximized state; otherwise the next layout would stretch the window over the
        // area again.
        if (child->IsMaximized())
            child->Restore();
        if (step * kCascadeOffset + cy > area.Height())
            step = 0;
        child->MoveWindow(step * kCascadeOffset, step * kCascadeOffset, cx, cy);
        // Raising each in turn lays every window over the one before it; the active one is put
        // back on top after the loop.
        child->BringWindowToTop();
        ++step;
    }
    // A window created next carries on from here.
    m_cascadeStep = step;
    if (m_active)
        m_active->BringWindowToTop();
    MDIIconArrange();
}

void CMDIFrameWnd::MDITile()
{
    std::vector<CMDIChildWnd*> shown;
    for (CMDIChildWnd* child : m_children) {
        if (!child->IsMinimized())
            shown.push_back(child);
    }
    if (shown.empty())
        return;
    CRect area;
    m_client.GetClientRect(&area);
    // Rows one above the other, the columns of the last row filling it.
    const int count = static_cast<int>(shown.size());
    int columns = 1;
    // Finds the smallest square grid that holds all windows. Five windows give 3 columns and (5 +
    // 2) / 3 = 2 rows, with 3 windows in the first row and 2 wider ones in the last.
    while (columns * columns < count)
        ++columns;
    const int rows = (count + columns - 1) / columns;
    int index = 0;
    for (int row = 0; row < rows; ++row) {
        const int inRow = row == rows - 1 ? count - index : columns;
        for (int col = 0; col < inRow; ++col, ++index) {
            CMDIChildWnd* child = shown[static_cast<size_t>(index)];
            if (child->IsMaximized())
                child->Restore();
            // Each right edge is computed like the next left edge, so rounding leaves no gaps: a
            // width of 100 in three columns splits at 0, 33, 66 and 100.
            const int left = area.Width() * col / inRow;
            const int right = area.Width() * (col + 1) / inRow;
            const int top = area.Height() * row / rows;
            const int bottom = area.Height() * (row + 1) / rows;
            child->MoveWindow(left, top, right - left, bottom - top);
        }
    }
    MDIIconArrange();
}

// Lines the minimized children up from the lower left corner to the right, then in rows upwards.
// It has to run after each change of a child's size state.
void CMDIFrameWnd::MDIIconArrange()
{
    CRect area;
    m_client.GetClientRect(&area);
    const int height = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    int x = 0;
    int y = area.bottom - height;
    for (CMDIChildWnd* child : m_children) {
        if (!child->IsMinimized())
            continue;
        // The test for x > 0 puts at least one window in each row, even in an area narrower than
        // one. With a width of 400, two fit and the third starts a new row.
        if (x > 0 && x + kMinimizedWidth > area.Width()) {
            x = 0;
            y -= height;
        }
        child->MoveWindow(x, y, kMinimizedWidth, height);
        x += kMinimizedWidth;
    }
}

void CMDIFrameWnd::GetCommandRoute(std::vector<CCmdTarget*>& route)
{
    // The active child's targets and the child itself go into the route ahead of the frame's own.
    if (m_active && m_active->GetSafeHwnd()) {
        m_active->GetRouteTargets(route);
        route.push_back(m_active);
    }
    CFrameWnd::GetCommandRoute(route);
}

BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // A control's notification carries its handle in lParam, so 0 leaves menu commands. The offset
    // from the first id is the child's place in m_children, as OnInitMenuPopup numbers them.
    if (lParam == 0 && id >= AFX_IDM_FIRST_MDICHILD && id < AFX_IDM_FIRST_MDICHILD + kWindowMenuEntries) {
        const size_t index = id - AFX_IDM_FIRST_MDICHILD;
        if (index < m_children.size()) {
            CMDIChildWnd* child = m_children[index];
            if (child->IsMinimized())
                child->Restore();
            MDIActivate(child);
        }
        // Also handled when the index is past the end, as a child may have gone since the menu was
        // filled.
        return TRUE;
    }
    return CFrameWnd::OnCommand(wParam, lParam);
}

void CMDIFrameWnd::OnInitMenuPopup(CMenu* popup, UINT index)
{
    CFrameWnd::OnInitMenuPopup(popup, index);
    if (static_cast<int>(index) != m_windowMenuIndex || !popup)
        return;
    // The list of document windows after the popup's own items, the active one checked.
    int keep = popup->GetMenuItemCount();
    // Finds the list added at an earlier opening by its ids; everything from its first entry on is
    // cut off and built anew.
    for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
        const UINT id = popup->GetMenuItemID(i);
        if (id >= AFX_IDM_FIRST_MDICHILD && id < AFX_IDM_FIRST_MDICHILD + kWindowMenuEntries) {
            keep = i;
            break;
        }
    }
    // The separator added with the old list goes too, or each opening would leave one more. With
    // three own items, a separator and two windows, keep goes from 4 to 3.
    if (keep > 0 && keep < popup->GetMenuItemCount() && popup->Items()[static_cast<size_t>(keep - 1)].separator)
        --keep;
    popup->TruncateMenu(keep);
    if (m_children.empty())
        return;
    popup->AppendMenu(MF_SEPARATOR);
    for (size_t i = 0; i < m_children.size() && i < static_cast<size_t>(kWindowMenuEntries); ++i) {
        CString text;
        text.Format("&%d ", static_cast<int>(i + 1));
        text += m_children[i]->GetWindowText();
        popup->AppendMenu(m_children[i] == m_active ? MF_CHECKED : 0, AFX_IDM_FIRST_MDICHILD + static_cast<UINT>(i), text);
    }
}

// CMDIChildWnd

CMDIChildWnd::CMDIChildWnd() = default;

CMDIChildWnd::~CMDIChildWnd()
{
    DestroyWindow();
    // OnNcDestroy sets m_frame to null, so a child already removed there is not removed twice.
    if (m_frame)
        m_frame->RemoveChild(this);
}

BOOL CMDIChildWnd::CreateChild(const char* title, CMDIFrameWnd* frame, const CRect& rect, DWORD style, UINT id)
{
    if (!frame || !frame->GetMDIClient()->GetSafeHwnd())
        return FALSE;
    // An empty rectangle asks the frame for the next cascade place.
    const CRect place = rect.IsRectEmpty() ? frame->NextWindowRect() : rect;
    const char* cls = RegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    if (!Create(cls, title, style | WS_CHILD, place, frame->GetMDIClient(), id))
        return FALSE;
    // Set only once the window exists, so messages during Create find no frame; hence the null
    // checks on m_frame in the handlers.
    m_frame = frame;
    frame->AddChild(this);
    SetCaptionActive(false);
    frame->MDIActivate(this);
    return TRUE;
}

void CMDIChildWnd::MDIActivate()
{
    if (m_frame)
        m_frame->MDIActivate(this);
}

void CMDIChildWnd::GetRouteTargets(std::vector<CCmdTarget*>&) {}

// Also passes the current window text to the surface, so WM_SETTEXT calls it with the state
// unchanged to refresh the caption.
void CMDIChildWnd::SetCaptionActive(bool active)
{
    m_active = active;
    if (SWndState* s = WindowState(GetSafeHwnd()); s && s->surface)
        s->surface->SetCaption(ToQString(GetWindowText()), active);
}

void CMDIChildWnd::Minimize()
{
    if (IsMinimized() || !m_frame)
        return;
    // Only a normal place is remembered. A maximized child keeps the rectangle saved earlier, so
    // Restore does not bring back the size of the whole area.
    if (!IsMaximized()) {
        CRect r;
        GetWindowRect(&r);
        // MoveWindow takes coordinates of the parent, GetWindowRect gives those of the screen.
        m_frame->GetMDIClient()->ScreenToClient(&r);
        m_restoreRect = r;
    }
    // Must come before the arranging, which places only children already marked minimized.
    m_sizeState = SIZE_MINIMIZED;
    m_frame->MDIIconArrange();
}

void CMDIChildWnd::Maximize()
{
    if (IsMaximized() || !m_frame)
        return;
    // The place of a minimized window is not worth returning to, so the older rectangle is kept.
    if (!IsMinimized()) {
        CRect r;
        GetWindowRect(&r);
        m_frame->GetMDIClient()->ScreenToClient(&r);
        m_restoreRect = r;
    }
    m_sizeState = SIZE_MAXIMIZED;
    CRect area;
    m_frame->GetMDIClient()->GetClientRect(&area);
    MoveWindow(area);
    // The child may have left the row of minimized windows; the rest close up.
    m_frame->MDIIconArrange();
}

void CMDIChildWnd::Restore()
{
    if (m_sizeState == SIZE_RESTORED)
        return;
    // Goes straight to the normal size, even for a child that was maximized before it was
    // minimized. Set first, so that the arranging below passes this window over.
    m_sizeState = SIZE_RESTORED;
    MoveWindow(m_restoreRect);
    if (m_frame)
        m_frame->MDIIconArrange();
}

LRESULT CMDIChildWnd::OnNcHitTest(CPoint screen)
{
    CRect window;
    GetWindowRect(&window);
    if (!window.PtInRect(screen))
        return HTNOWHERE;
    CPoint client = screen;
    ScreenToClient(&client);
    CRect inner;
    GetClientRect(&inner);
    if (inner.PtInRect(client))
        return HTCLIENT;
    const int frame = GetSystemMetrics(SM_CXFRAME);
    const int x = screen.x - window.left;
    const int y = screen.y - window.top;
    const bool left = x < frame;
    const bool right = x >= window.Width() - frame;
    const bool top = y < frame;
    const bool bottom = y >= window.Height() - frame;
    // Only a child of normal size with a sizing border can be resized. Corners are tested before
    // edges, since a corner point meets both edge conditions.
    if (!IsMinimized() && !IsMaximized() && (GetStyle() & WS_THICKFRAME)) {
        if (top && left)
            return HTTOPLEFT;
        if (top && right)
            return HTTOPRIGHT;
        if (bottom && left)
            return HTBOTTOMLEFT;
        if (bottom && right)
            return HTBOTTOMRIGHT;
        if (left)
            return HTLEFT;
        if (right)
            return HTRIGHT;
        if (top)
            return HTTOP;
        if (bottom)
            return HTBOTTOM;
    }
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    const QRect band(frame, frame, window.Width() - 2 * frame, caption - 1);
    const QRect boxes = CaptionBoxes(band);
    if (boxes.contains(x, y)) {
        // Boxes repeat every kCaptionBoxWidth + 2 pixels, so the gap after a box counts to the box
        // on its left.
        const int box = (x - boxes.left()) / (kCaptionBoxWidth + 2);
        return box == 0 ? HTMINBUTTON : box == 1 ? HTMAXBUTTON : HTCLOSE;
    }
    // What is left counts as caption, including the border of a child that cannot be resized.
    return HTCAPTION;
}

void CMDIChildWnd::OnNcLButtonDown(UINT hit, CPoint screen)
{
    // Activation runs handlers that may destroy this window, so the handle is kept in a local and
    // checked before any member is used again.
    const HWND self = GetSafeHwnd();
    MDIActivate();
    if (!IsWindow(self))
        return;
    switch (hit) {
    case HTCLOSE:
        // Posted, not sent, so the window is not destroyed while its own mouse message is still
        // being handled.
        PostMessage(WM_CLOSE);
        return;
    case HTMINBUTTON:
        IsMinimized() ? Restore() : Minimize();
        return;
    case HTMAXBUTTON:
        IsMaximized() ? Restore() : Maximize();
        return;
    default:
        break;
    }
    // Lets through the caption and the borders, and no caption drag while maximized.
    if (hit < static_cast<UINT>(HTCAPTION) || hit > static_cast<UINT>(HTBOTTOMRIGHT) ||
        (hit == static_cast<UINT>(HTCAPTION) && IsMaximized()))
        return;
    m_dragHit = static_cast<LRESULT>(hit);
    m_dragStart = screen;
    GetWindowRect(&m_dragRect);
    m_frame->GetMDIClient()->ScreenToClient(&m_dragRect);
    // With the capture, moves and the release arrive here even when the pointer leaves the window.
    SetCapture();
}

void CMDIChildWnd::Drag(CPoint screen)
{
    // The offset is the whole way from the start and is applied to the starting rectangle, so
    // steps do not add up errors and a clamped edge follows again once the pointer comes back.
    const CSize d = screen - m_dragStart;
    CRect r = m_dragRect;
    // Leaves room for the three caption boxes and both side borders.
    const int minimum = 3 * kCaptionBoxWidth + 2 * GetSystemMetrics(SM_CXFRAME) + 8;
    switch (m_dragHit) {
    case HTCAPTION:
        r.OffsetRect(d.cx, d.cy);
        break;
    default:
        // A corner matches one horizontal and one vertical test, so both its edges move. The
        // opposite edge stays fixed and sets the limit: with right at 500 and a minimum of 80,
        // left stops at 420.
        if (m_dragHit == HTLEFT || m_dragHit == HTTOPLEFT || m_dragHit == HTBOTTOMLEFT)
            r.left = std::min(r.left + d.cx, r.right - minimum);
        if (m_dragHit == HTRIGHT || m_dragHit == HTTOPRIGHT || m_dragHit == HTBOTTOMRIGHT)
            r.right = std::max(r.right + d.cx, r.left + minimum);
        if (m_dragHit == HTTOP || m_dragHit == HTTOPLEFT || m_dragHit == HTTOPRIGHT)
            r.top = std::min(r.top + d.cy, r.bottom - GetSystemMetrics(SM_CYCAPTION));
        if (m_dragHit == HTBOTTOM || m_dragHit == HTBOTTOMLEFT || m_dragHit == HTBOTTOMRIGHT)
            r.bottom = std::max(r.bottom + d.cy, r.top + GetSystemMetrics(SM_CYCAPTION) + 8);
        break;
    }
    MoveWindow(r);
}

LRESULT CMDIChildWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        CRect inner;
        GetClientRect(&inner);
        CPoint point = PointOf(lParam);
        // Button messages come in client coordinates even over caption and border, so a point
        // outside the client rectangle goes on in screen coordinates as a non-client press.
        if (!inner.PtInRect(point)) {
            ClientToScreen(&point);
            const LRESULT hit = SendMessage(WM_NCHITTEST, 0, LParamOf(point));
            SendMessage(WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), LParamOf(point));
            return 0;
        }
        MDIActivate();
        break;
    }
    case WM_MOUSEMOVE:
        if (m_dragHit != HTNOWHERE && GetCapture() == this) {
            CPoint point = PointOf(lParam);
            ClientToScreen(&point);
            Drag(point);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (m_dragHit != HTNOWHERE) {
            CPoint point = PointOf(lParam);
            ClientToScreen(&point);
            // The release may be at a point no move reported, so the last position is applied
            // before the drag ends.
            Drag(point);
            m_dragHit = HTNOWHERE;
            if (GetCapture() == this)
                ReleaseCapture();
            return 0;
        }
        break;
    case WM_CANCELMODE:
        // Ends the drag and leaves the window where it is.
        m_dragHit = HTNOWHERE;
        break;
    case WM_MOUSEACTIVATE: {
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        MDIActivate();
        return result;
    }
    case WM_NCHITTEST:
        return OnNcHitTest(PointOf(lParam));
    case WM_NCLBUTTONDOWN:
        OnNcLButtonDown(static_cast<UINT>(wParam), PointOf(lParam));
        return 0;
    case WM_SETTEXT: {
        // The base class has to store the new text first, because the caption and the frame's
        // title are built from GetWindowText.
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        SetCaptionActive(m_active);
        if (m_frame && m_frame->MDIGetActive() == this)
            m_frame->UpdateTitle();
        return result;
    }
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CMDIChildWnd::OnNcDestroy()
{
    // m_frame is cleared before the call, so handlers run by the successor's activation find this
    // child already detached.
    if (CMDIFrameWnd* frame = std::exchange(m_frame, nullptr))
        frame->RemoveChild(this);
    CWnd::OnNcDestroy();
}

BOOL CMDIChildWnd::SimulateNcDrag(CMDIChildWnd* child, CPoint start, CPoint end)
{
    if (!child || !child->m_frame)
        return FALSE;
    CWnd* area = child->m_frame->GetMDIClient();
    // Area coordinates to the child's client coordinates at the time of each step.
    const auto toChild = [&](CPoint point) {
        // Converted afresh for each step, since the child moves during the drag and its client
        // coordinates with it.
        area->ClientToScreen(&point);
        child->ScreenToClient(&point);
        return point;
    };
    const HWND hwnd = child->GetSafeHwnd();
    if (!SimulateMouse(child, WM_LBUTTONDOWN, toChild(start)))
        return FALSE;
    // The press was delivered and closed the window, which counts as success.
    if (!IsWindow(hwnd))
        return TRUE;
    // With equal points this is a plain click: a press and a release without a move.
    if (end != start)
        SimulateMouse(child, WM_MOUSEMOVE, toChild(end), MK_LBUTTON);
    if (IsWindow(hwnd))
        SimulateMouse(child, WM_LBUTTONUP, toChild(end));
    return TRUE;
}
