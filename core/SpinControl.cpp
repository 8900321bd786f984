/*
 * Runs a two-arrow control as a window class with its own procedure. WM_CREATE allocates an
 * SSpinState and stores its pointer in the window's extra word; later messages fetch it there, and
 * WM_NCDESTROY frees it. A press marks one half, repaints, sends the first scroll message and only
 * then takes the capture and starts the delay timer, which hands over to the repeat timer. Pointer
 * moves suspend and resume the press; button up or cancel mode ends it. Scroll messages are sent
 * synchronously, so their receiver may destroy the control before they return.
 */
#include "core/SpinControl.h"

#include "platform/Dc.h"
#include "platform/GdiObject.h"
#include "platform/SystemMetrics.h"
#include "platform/WndClass.h"


namespace
{
// The state of one control, behind its extra window word.
struct SSpinState
{
    // Receiver of the scroll messages: the parent at first, until SPM_SETASSOCIATE names another
    // window.
    HWND associate = nullptr;
    DWORD style = 0;
    WORD state = 0;
    COLORREF colours[SPC_COUNT] = {SPC_DEFAULT, SPC_DEFAULT, SPC_DEFAULT, SPC_DEFAULT, SPC_DEFAULT};
};

// ST_OUTSIDE is set beside the pressed bit instead of clearing it, so a pointer that comes back
// into the same half resumes the press.
enum : WORD
{
    ST_DISABLED = 0x01,
    ST_HIDDEN = 0x02,
    ST_OUTSIDE = 0x04,        // the pointer has left the pressed half
    ST_FIRST = 0x08,          // upper or left half pressed
    ST_SECOND = 0x10,         // lower or right half pressed
    ST_PRESSED = ST_FIRST | ST_SECOND,
};

// Null until WM_CREATE has stored the state and again once WM_NCDESTROY has cleared it; the extra
// bytes of a new window start as zero.
SSpinState* StateOf(HWND hwnd)
{
    return reinterpret_cast<SSpinState*>(GetWindowLongPtr(hwnd, 0));
}

bool IsVertical(const SSpinState& s)
{
    return (s.style & SPS_VERTICAL) != 0;
}

CSize ClientSize(HWND hwnd)
{
    CRect rc;
    CWnd::FromHandle(hwnd)->GetClientRect(&rc);
    return rc.Size();
}

// The half a point falls in: ST_FIRST up to the middle (inclusive), ST_SECOND beyond.
WORD HalfAt(const SSpinState& s, CSize size, int x, int y)
{
    // Doubling the coordinate avoids rounding the middle: in a height of 21, y = 10 gives 20 and
    // falls in the first half, y = 11 gives 22 and falls in the second.
    const bool first = IsVertical(s) ? 2 * y <= size.cy : 2 * x <= size.cx;
    return first ? ST_FIRST : ST_SECOND;
}

bool IsInPressedHalf(const SSpinState& s, HWND hwnd, int x, int y)
{
    const CSize size = ClientSize(hwnd);
    // While the capture is held, moves also arrive from outside the client area; HalfAt alone
    // would still assign such a point to a half.
    if (x < 0 || y < 0 || x >= size.cx || y >= size.cy)
        return false;
    return (s.state & HalfAt(s, size, x, y)) != 0;
}

void RepaintNow(HWND hwnd)
{
    CWnd::FromHandle(hwnd)->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void KillTimers(HWND hwnd)
{
    CWnd* wnd = CWnd::FromHandle(hwnd);
    wnd->KillTimer(SPIN_DELAY_TIMER);
    wnd->KillTimer(SPIN_REPEAT_TIMER);
}

void ReleaseOwnCapture(HWND hwnd)
{
    // Another window may have taken the capture meanwhile, and it must keep it.
    if (::GetCapture() == hwnd)
        ::ReleaseCapture();
}

// Sends the scroll message of the pressed half; FALSE when the control is gone afterwards.
bool SendStep(HWND hwnd, const SSpinState& s)
{
    const UINT message = IsVertical(s) ? WM_VSCROLL : WM_HSCROLL;
    // The line codes serve both directions, as SB_LINELEFT and SB_LINERIGHT have the same values
    // as SB_LINEUP and SB_LINEDOWN.
    const UINT code = (s.state & ST_FIRST) ? SB_LINEUP : SB_LINEDOWN;
    ::SendMessage(s.associate, message, MAKEWPARAM(static_cast<WORD>(code), 0), reinterpret_cast<LPARAM>(hwnd));
    // The receiver may have destroyed the window, and s is then freed with it: after FALSE a
    // caller must touch neither.
    return IsWindow(hwnd) != FALSE;
}

// Defaults are looked up at each call and never stored, so a control without colours of its own
// takes up changed system colours at its next paint.
COLORREF ColourOf(const SSpinState& s, int index)
{
    if (s.colours[index] != SPC_DEFAULT)
        return s.colours[index];
    switch (index) {
    case SPC_FACE: return GetSysColor(COLOR_BTNFACE);
    case SPC_ARROW: return GetSysColor(COLOR_BTNTEXT);
    case SPC_SHADOW: return GetSysColor(COLOR_BTNSHADOW);
    case SPC_HIGHLIGHT: return RGB(255, 255, 255);
    default: return GetSysColor(COLOR_WINDOWFRAME);
    }
}

// One half as a raised or sunken box.
void DrawBox(CDC& dc, const CRect& box, bool pressed, CPen& shadow, CPen& highlight)
{
    const LONG l = box.left, t = box.top, r = box.right, b = box.bottom;
    dc.SelectObject(&shadow);
    // A sunken box has shadow along its left and top only. A raised one has shadow along the
    // bottom and right, then highlight along the left and top. The lines keep one pixel inside the
    // outer frame, which stays visible.
    if (pressed) {
        dc.MoveTo(l + 1, b - 1);
        dc.LineTo(l + 1, t + 1);
        dc.LineTo(r, t + 1);
        return;
    }
    dc.MoveTo(l + 1, b - 1);
    dc.LineTo(r - 1, b - 1);
    dc.LineTo(r - 1, t);
    dc.SelectObject(&highlight);
    dc.MoveTo(l + 1, b - 2);
    dc.LineTo(l + 1, t + 1);
    dc.LineTo(r - 1, t + 1);
}

void Line(CDC& dc, CPoint from, CPoint to)
{
    dc.MoveTo(from);
    dc.LineTo(to);
}

void Paint(HWND hwnd, const SSpinState& s)
{
    CWnd* wnd = CWnd::FromHandle(hwnd);
    CPaintDC dc(wnd);
    CRect rc;
    wnd->GetClientRect(&rc);
    const int w = rc.Width(), h = rc.Height();
    const int cx2 = w / 2, cy2 = h / 2, cx4 = cx2 / 2, cy4 = cy2 / 2;
    const bool vertical = IsVertical(s);
    // A pressed half is drawn raised while the pointer is outside it, to show that no steps are
    // being sent.
    const bool inside = (s.state & ST_OUTSIDE) == 0;
    const bool firstPressed = (s.state & ST_FIRST) && inside;
    const bool secondPressed = (s.state & ST_SECOND) && inside;

    CBrush face(ColourOf(s, SPC_FACE));
    CBrush frame(ColourOf(s, SPC_FRAME));
    CBrush arrowBrush(ColourOf(s, SPC_ARROW));
    CPen framePen(PS_SOLID, 1, ColourOf(s, SPC_FRAME));
    CPen arrowPen(PS_SOLID, 1, ColourOf(s, SPC_ARROW));
    CPen shadowPen(PS_SOLID, 1, ColourOf(s, SPC_SHADOW));
    CPen highlightPen(PS_SOLID, 1, ColourOf(s, SPC_HIGHLIGHT));
    CPen* oldPen = dc.SelectObject(&framePen);
    CBrush* oldBrush = dc.SelectObject(&arrowBrush);

    dc.FillRect(&rc, &face);
    dc.FrameRect(&rc, &frame);
    CPoint first[3], second[3];     // tip, then the two base corners
    const int p1 = firstPressed ? 1 : 0, p2 = secondPressed ? 1 : 0;
    if (vertical) {
        // Drawn while the frame pen is still selected: DrawBox selects its own pens and leaves the
        // last one in the DC.
        Line(dc, {0, cy2}, {w, cy2});
        DrawBox(dc, CRect(0, 0, w - 1, cy2), firstPressed, shadowPen, highlightPen);
        DrawBox(dc, CRect(0, cy2, w - 1, h - 1), secondPressed, shadowPen, highlightPen);
        // In a 16 x 20 control cy2 is 10 and cy4 is 5: the upper arrow has its tip at (8, 3) and
        // its base at y = 6 from x = 5 to 11, the lower one its base at y = 13 and its tip at (8,
        // 16).
        const int upperBase = cy4 + 1, lowerBase = cy2 + cy4 - 2;
        first[0] = {cx2, cy4 - 2};
        first[1] = {cx2 - 3, upperBase};
        first[2] = {cx2 + 3, upperBase};
        second[0] = {cx2, cy2 + cy4 + 1};
        second[1] = {cx2 - 3, lowerBase};
        second[2] = {cx2 + 3, lowerBase};
    } else {
        Line(dc, {cx2, 0}, {cx2, h});
        DrawBox(dc, CRect(0, 0, cx2, h - 1), firstPressed, shadowPen, highlightPen);
        DrawBox(dc, CRect(cx2, 0, w - 1, h - 1), secondPressed, shadowPen, highlightPen);
        first[0] = {cx4 - 2, cy2};
        first[1] = {cx4 + 1, cy2 - 3};
        first[2] = {cx4 + 1, cy2 + 3};
        second[0] = {cx2 + cx4 + 1, cy2};
        second[1] = {cx2 + cx4 - 2, cy2 - 3};
        second[2] = {cx2 + cx4 - 2, cy2 + 3};
    }

    if (!(s.state & ST_DISABLED)) {
        CPoint a[3], b[3];
        for (int i = 0; i < 3; ++i) {
            // The arrow of a pressed half moves one pixel right and down with it.
            a[i] = {first[i].x + p1, first[i].y + p1};
            b[i] = {second[i].x + p2, second[i].y + p2};
        }
        dc.SelectObject(&arrowPen);
        dc.Polygon(a, 3);
        dc.Polygon(b, 3);
    } else {
        // Engraved outlines, never shifted: the first arrow's side towards its first base
        // corner and the second arrow's base dark, the rest of the edge light.
        dc.SelectObject(&arrowPen);
        Line(dc, first[0], first[1]);
        Line(dc, second[1], second[2]);
        dc.SelectObject(&highlightPen);
        Line(dc, first[1], first[2]);
        if (vertical) {
            Line(dc, second[2], second[0]);
            // LineTo leaves out its end point, here the arrow's tip, so the tip is set by itself.
            // In the horizontal form the line starts at the tip and needs no such pixel.
            dc.SetPixel(second[0], ColourOf(s, SPC_HIGHLIGHT));
        } else {
            Line(dc, second[0], second[2]);
        }
    }
    // The pens and brushes made above are destroyed before dc is, and a GDI object must not be
    // deleted while it is selected.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void OnButtonDown(HWND hwnd, SSpinState& s, int x, int y)
{
    // Both half bits are cleared first, so that an earlier press whose end was not seen cannot
    // leave two halves marked.
    s.state = static_cast<WORD>((s.state & ~(ST_PRESSED | ST_OUTSIDE)) | HalfAt(s, ClientSize(hwnd), x, y));
    RepaintNow(hwnd);
    // The first step goes out before capture and timer are set, so a receiver that destroys the
    // control ends the press here.
    if (!SendStep(hwnd, s))
        return;
    CWnd* wnd = CWnd::FromHandle(hwnd);
    wnd->SetCapture();
    wnd->SetTimer(SPIN_DELAY_TIMER, SPIN_DELAY_MS);
}

void OnRepeatTimer(HWND hwnd, SSpinState& s, UINT_PTR id)
{
    CWnd* wnd = CWnd::FromHandle(hwnd);
    // The delay timer ticks once: it starts the repeat timer and then steps as well, so a held
    // button steps at about 0, 400, 450 and 500 ms.
    if (id == SPIN_DELAY_TIMER) {
        wnd->KillTimer(SPIN_DELAY_TIMER);
        wnd->SetTimer(SPIN_REPEAT_TIMER, SPIN_REPEAT_MS);
    }
    // The timer runs on while the pointer is outside and only the sending is skipped, so steps
    // resume without a new delay when it returns.
    if ((s.state & ST_PRESSED) && !(s.state & ST_OUTSIDE))
        SendStep(hwnd, s);
}

void OnPointerMove(HWND hwnd, SSpinState& s, int x, int y)
{
    if (!(s.state & ST_PRESSED))
        return;
    const WORD outside = IsInPressedHalf(s, hwnd, x, y) ? 0 : ST_OUTSIDE;
    // Repaints only when the pointer crosses the border of the pressed half, not at each move.
    if ((s.state & ST_OUTSIDE) == outside)
        return;
    s.state = static_cast<WORD>((s.state & ~ST_OUTSIDE) | outside);
    RepaintNow(hwnd);
}

// Button up and cancel mode: no more repeats, and the half drawn released.
void EndPress(HWND hwnd, SSpinState& s)
{
    KillTimers(hwnd);
    ReleaseOwnCapture(hwnd);
    if (s.state & ST_PRESSED) {
        s.state = static_cast<WORD>(s.state & ~(ST_PRESSED | ST_OUTSIDE));
        RepaintNow(hwnd);
    }
}

LRESULT SetAssociate(HWND hwnd, SSpinState& s, HWND associate)
{
    // A handle that is no window leaves the old associate in place and notifies nobody.
    if (!IsWindow(associate))
        return -1;
    const WORD id = static_cast<WORD>(CWnd::FromHandle(hwnd)->GetDlgCtrlID());
    const HWND old = s.associate;
    ::SendMessage(old, WM_COMMAND, MAKEWPARAM(id, SPN_RELEASED), reinterpret_cast<LPARAM>(hwnd));
    // The old associate may destroy this control while it handles SPN_RELEASED. The window then no
    // longer yields this state, and s must not be written.
    if (StateOf(hwnd) != &s)
        return reinterpret_cast<LRESULT>(old);
    s.associate = associate;
    ::SendMessage(associate, WM_COMMAND, MAKEWPARAM(id, SPN_ASSOCIATED), reinterpret_cast<LPARAM>(hwnd));
    return reinterpret_cast<LRESULT>(old);
}

// The cast to SHORT keeps the sign: a pointer 5 pixels left of the control arrives as 0xFFFB and
// must read as -5, not 65531.
int PointX(LPARAM lParam) { return static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))); }
int PointY(LPARAM lParam) { return static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam))); }

LRESULT SpinWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        auto* s = new SSpinState;
        s->associate = cs->hwndParent;
        // A copy taken once: SPM_SETFLAG changes only this copy, and later changes of the window's
        // own style bits do not reach it.
        s->style = cs->style;
        if ((s->style & SPS_VERTICAL) && (s->style & 0x2))
            s->style &= ~static_cast<DWORD>(0x2);
        // WM_ENABLE reports changes only, so the initial state has to come from the style.
        if (cs->style & WS_DISABLED)
            s->state |= ST_DISABLED;
        if (!(cs->style & WS_VISIBLE))
            s->state |= ST_HIDDEN;
        SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
        return 0;
    }
    SSpinState* s = StateOf(hwnd);
    // The last message a window gets. The word is cleared before the delete, so StateOf cannot
    // return a freed state.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtr(hwnd, 0, 0);
        delete s;
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    // Messages that come before WM_CREATE, such as WM_NCCREATE, find no state yet.
    if (!s)
        return DefWindowProc(hwnd, message, wParam, lParam);

    switch (message) {
    case WM_PAINT:
        Paint(hwnd, *s);
        return 0;
    case WM_ERASEBKGND:
        return 1;                       // the paint covers the whole window
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second of two quick presses arrives as a double click; it has to step
    // like the first, or fast clicking would lose steps.
    case WM_LBUTTONDBLCLK:
        OnButtonDown(hwnd, *s, PointX(lParam), PointY(lParam));
        return 0;
    case WM_TIMER:
        if (wParam == SPIN_DELAY_TIMER || wParam == SPIN_REPEAT_TIMER) {
            OnRepeatTimer(hwnd, *s, wParam);
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        OnPointerMove(hwnd, *s, PointX(lParam), PointY(lParam));
        return 0;
    case WM_LBUTTONUP:
        EndPress(hwnd, *s);
        return 0;
    case WM_CANCELMODE:
        EndPress(hwnd, *s);
        return 0;
    case WM_ENABLE:
        s->state = static_cast<WORD>(wParam ? (s->state & ~ST_DISABLED) : (s->state | ST_DISABLED));
        RepaintNow(hwnd);
        return 0;
    case WM_SHOWWINDOW:
        s->state = static_cast<WORD>(wParam ? (s->state & ~ST_HIDDEN) : (s->state | ST_HIDDEN));
        break;
    case SPM_SETASSOCIATE:
        return SetAssociate(hwnd, *s, reinterpret_cast<HWND>(wParam));
    case SPM_GETASSOCIATE:
        return reinterpret_cast<LRESULT>(s->associate);
    case SPM_SETFLAG: {
        const LRESULT previous = (s->style & SPS_FLAG) ? 1 : 0;
        s->style = wParam ? (s->style | SPS_FLAG) : (s->style & ~SPS_FLAG);
        return previous;
    }
    case SPM_GETFLAG:
        return static_cast<LRESULT>(s->style & SPS_FLAG);
    case SPM_SETCOLOR: {
        // WPARAM is unsigned, so a negative index passed to SetColor becomes a huge one and is
        // refused here too.
        if (wParam >= static_cast<WPARAM>(SPC_COUNT))
            return 0;
        const COLORREF previous = s->colours[wParam];
        s->colours[wParam] = static_cast<COLORREF>(lParam);
        RepaintNow(hwnd);
        return static_cast<LRESULT>(previous);
    }
    case SPM_GETCOLOR:
        return wParam < static_cast<WPARAM>(SPC_COUNT) ? static_cast<LRESULT>(s->colours[wParam]) : 0;
    default:
        if (message >= WM_USER && message < WM_APP)
            return 0;
        break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}
} // namespace

void CSpinControl::RegisterSpinClass()
{
    WNDCLASS wc;
    if (GetClassInfo(SPIN_CLASS_NAME, &wc))
        return;
    // Clears the fields that are not set below, which the failed lookup need not have filled.
    wc = WNDCLASS{};
    // The halves and arrows are laid out from the client size, so a resize has to repaint the
    // whole window.
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = &SpinWndProc;
    // Room for the one pointer that StateOf reads at offset 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hCursor = LoadStandardCursor(IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = SPIN_CLASS_NAME;
    RegisterClass(&wc);
}

CSpinControl::CSpinControl()
{
    RegisterSpinClass();
}

CSpinControl::~CSpinControl() = default;

BOOL CSpinControl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(SPIN_CLASS_NAME, nullptr, style | WS_CHILD, rect, parent, id);
}
