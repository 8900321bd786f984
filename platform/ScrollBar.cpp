/*
 * Makes a Qt scroll bar into a window control whose position belongs to the program. Mouse
 * messages reach ScrollBarProc, which forwards them to the widget; Qt's slider signals then become
 * scroll codes that Send delivers to the parent while the gesture is still being handled. A parent
 * that wants the thumb moved answers with SBM_SETPOS, which changes programPosition, the value the
 * bar returns to after a gesture. The CScrollBar methods send these same messages, and the two
 * Simulate functions play a gesture through simulated mouse input.
 */
#include "platform/ScrollBar.h"

#include "platform/InputSimulation.h"
#include "platform/Input_p.h"
#include "platform/WndClass_p.h"
#include "platform/Wnd_p.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>

namespace
{
// The Qt bar moves its thumb as the operator works it; ours shows the program's position
// again after every gesture, and the gesture itself only reaches the parent as scroll codes.
class CScrollWidget : public QScrollBar
{
public:
    CScrollWidget(HWND window, Qt::Orientation orientation, QWidget* parent)
        : QScrollBar(orientation, parent), hwnd(window)
    {
        // Without tracking the bar's value does not follow a drag, but sliderMoved still comes, so
        // the parent hears of every step.
        setTracking(false);
        setRange(0, 100);
        setSingleStep(1);
        setPageStep(10);
        setFocusPolicy(Qt::NoFocus);
        setContextMenuPolicy(Qt::PreventContextMenu);
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { OnAction(action); });
        connect(this, &QAbstractSlider::sliderMoved, this, [this](int position) { Send(SB_THUMBTRACK, position); });
        connect(this, &QAbstractSlider::sliderReleased, this, [this] { Send(SB_THUMBPOSITION, sliderPosition()); });
    }

    // The thumb and the value show the program's position.
    void ShowProgramPosition()
    {
        // A parent may answer SB_THUMBTRACK with SBM_SETPOS, which leads here while the slider is
        // down. Unblocked, the change would emit sliderMoved and send the parent another
        // SB_THUMBTRACK from within the first.
        const QSignalBlocker blocker(this);
        setValue(programPosition);
        setSliderPosition(programPosition);
    }

    // Where a part of the bar lies, and the pixel span the thumb's left or top edge moves in.
    QRect PartRect(QStyle::SubControl part) const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
    }

    HWND hwnd;
    int programPosition = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        gesture = true;
        QScrollBar::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base class goes first: its sliderReleased sends SB_THUMBPOSITION, which has to reach
        // the parent before SB_ENDSCROLL. With another button still down, the gesture stays open.
        QScrollBar::mouseReleaseEvent(event);
        if (gesture && event->buttons() == Qt::NoButton) {
            gesture = false;
            Send(SB_ENDSCROLL, 0);
        }
        ShowProgramPosition();
    }
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
    void contextMenuEvent(QContextMenuEvent* event) override { event->ignore(); }

private:
    // Qt calls this after moving the slider by the step but before taking that position as the
    // value, so putting the slider back at the end keeps both at programPosition. That is read
    // after Send, so a position the parent set meanwhile counts. The LEFT and RIGHT codes serve
    // vertical bars too.
    void OnAction(int action)
    {
        switch (action) {
        case SliderSingleStepSub: Send(SB_LINELEFT, 0); break;
        case SliderSingleStepAdd: Send(SB_LINERIGHT, 0); break;
        case SliderPageStepSub: Send(SB_PAGELEFT, 0); break;
        case SliderPageStepAdd: Send(SB_PAGERIGHT, 0); break;
        case SliderToMinimum: Send(SB_LEFT, 0); break;
        case SliderToMaximum: Send(SB_RIGHT, 0); break;
        default: break;   // thumb moves are reported as they happen
        }
        // While the thumb is dragged it follows the mouse; otherwise it stays where the
        // program put it.
        if (!isSliderDown())
            setSliderPosition(programPosition);
    }

    void Send(UINT code, int position)
    {
        const SWndState* s = WindowState(hwnd);
        if (!s || !s->isChild)
            return;
        const UINT message = (s->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        // Only the low 16 bits of the position travel: 300 arrives as 300, but -1 as 65535 and
        // 70000 as 4464.
        SendMessage(s->parent, message, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(position)),
                    reinterpret_cast<LPARAM>(hwnd));
    }

    bool gesture = false;
};

CScrollWidget* BarOf(HWND hwnd)
{
    return dynamic_cast<CScrollWidget*>(WidgetOfWindow(hwnd));
}

QWidget* MakeScrollWidget(HWND hwnd, DWORD style, DWORD, QWidget* parent, Qt::WindowFlags)
{
    // SBS_HORZ is 0 and cannot be tested as a bit, so a style without SBS_VERT means horizontal.
    return new CScrollWidget(hwnd, (style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
}

LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CScrollWidget* bar = BarOf(hwnd);
    if (!bar)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case SBM_SETPOS: {
        const int old = bar->programPosition;
        // Going through intptr_t brings back the sign of a negative position before the clamp. In
        // the range 0 to 100, -5 is kept as 0 and 150 as 100.
        bar->programPosition = std::clamp(static_cast<int>(static_cast<intptr_t>(wParam)), bar->minimum(), bar->maximum());
        bar->ShowProgramPosition();
        return old;
    }
    case SBM_GETPOS:
        return bar->programPosition;
    case SBM_SETRANGE: {
        const int low = static_cast<int>(static_cast<intptr_t>(wParam));
        const int high = static_cast<int>(lParam);
        const QSignalBlocker blocker(bar);
        // Limits given in reverse are swapped, since std::clamp needs the lower one first: 50 and
        // 10 become 10 to 50. A position of 80 then drops to 50, and the parent gets no scroll
        // code for it.
        bar->setRange(std::min(low, high), std::max(low, high));
        bar->programPosition = std::clamp(bar->programPosition, bar->minimum(), bar->maximum());
        bar->ShowProgramPosition();
        return 0;
    }
    case SBM_GETRANGE:
        if (auto* low = reinterpret_cast<int*>(wParam))
            *low = bar->minimum();
        if (auto* high = reinterpret_cast<int*>(lParam))
            *high = bar->maximum();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
        if (IsWindow(hwnd)) {
            // The forwarded event runs the widget's handlers and, through Send, the parent's
            // before it returns, so the parent can act on this very bar inside the call. The busy
            // scope has to span all of it.
            CWidgetBusyScope busy(bar);
            ForwardInputToWidget(hwnd, message, wParam, lParam);
        }
        return 0;
    case WM_PAINT:
        bar->update();
        return DefWindowProc(hwnd, message, wParam, lParam);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
} // namespace

int CScrollBar::SetScrollPos(int position, BOOL)
{
    return static_cast<int>(SendMessage(SBM_SETPOS, static_cast<WPARAM>(position)));
}

int CScrollBar::GetScrollPos() const
{
    return static_cast<int>(const_cast<CScrollBar*>(this)->SendMessage(SBM_GETPOS));
}

void CScrollBar::SetScrollRange(int minimum, int maximum, BOOL)
{
    SendMessage(SBM_SETRANGE, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
}

void CScrollBar::GetScrollRange(int* minimum, int* maximum) const
{
    const_cast<CScrollBar*>(this)->SendMessage(SBM_GETRANGE, reinterpret_cast<WPARAM>(minimum),
                                               reinterpret_cast<LPARAM>(maximum));
}

void RegisterScrollBarClass()
{
    SWndClass record;
    record.name = CScrollBar::kClassName;
    // With CS_DBLCLKS the second press of a quick pair comes as WM_LBUTTONDBLCLK, which is why
    // ScrollBarProc forwards that as a press too.
    record.style = CS_DBLCLKS;
    record.proc = &ScrollBarProc;
    record.cursor = LoadStandardCursor(IDC_ARROW);
    record.makeWidget = &MakeScrollWidget;
    record.makeWrapper = [] { return static_cast<CWnd*>(new CScrollBar); };
    RegisterBuiltInClass(record);
}

namespace
{
CPoint CentreOf(const QRect& rect)
{
    return CPoint(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2);
}
} // namespace

BOOL SimulateScrollClick(CWnd* wnd, UINT code)
{
    CScrollWidget* bar = BarOf(wnd ? wnd->GetSafeHwnd() : nullptr);
    if (!bar)
        return FALSE;
    QStyle::SubControl part = QStyle::SC_None;
    switch (code) {
    case SB_LINELEFT: part = QStyle::SC_ScrollBarSubLine; break;
    case SB_LINERIGHT: part = QStyle::SC_ScrollBarAddLine; break;
    case SB_PAGELEFT: part = QStyle::SC_ScrollBarSubPage; break;
    case SB_PAGERIGHT: part = QStyle::SC_ScrollBarAddPage; break;
    default: return FALSE;
    }
    const QRect rect = bar->PartRect(part);
    // A part can have no room: with the thumb at the minimum there is no page area before it to
    // click.
    if (rect.isEmpty())
        return FALSE;
    const CPoint point = CentreOf(rect);
    return SimulateMouse(wnd, WM_LBUTTONDOWN, point) && SimulateMouse(wnd, WM_LBUTTONUP, point);
}

BOOL SimulateThumbDrag(CWnd* wnd, std::initializer_list<int> positions, BOOL release)
{
    CScrollWidget* bar = BarOf(wnd ? wnd->GetSafeHwnd() : nullptr);
    if (!bar)
        return FALSE;
    const QRect thumb = bar->PartRect(QStyle::SC_ScrollBarSlider);
    const QRect groove = bar->PartRect(QStyle::SC_ScrollBarGroove);
    if (thumb.isEmpty() || groove.isEmpty())
        return FALSE;
    const bool horizontal = bar->orientation() == Qt::Horizontal;
    const CPoint grip = CentreOf(thumb);
    const int gripOffset = horizontal ? grip.x - thumb.x() : grip.y - thumb.y();
    const int span = horizontal ? groove.width() - thumb.width() : groove.height() - thumb.height();
    const int start = horizontal ? groove.x() : groove.y();
    if (!SimulateMouse(wnd, WM_LBUTTONDOWN, grip))
        return FALSE;
    CPoint point = grip;
    for (const int position : positions) {
        // The slider position gives the thumb's near edge, so the grip's offset inside the thumb
        // is added to get the mouse point. With the range 0 to 100, a groove of 200 pixels
        // starting at 16 and a thumb of 40, the span is 160 and position 50 lies at 16 + 80 + 20 =
        // 116.
        const int along = start + QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), position, span) + gripOffset;
        point = horizontal ? CPoint(along, grip.y) : CPoint(grip.x, along);
        if (!SimulateMouse(wnd, WM_MOUSEMOVE, point, MK_LBUTTON))
            return FALSE;
    }
    // Without release the button stays down and the drag open, so neither SB_THUMBPOSITION nor
    // SB_ENDSCROLL has been sent yet.
    return !release || SimulateMouse(wnd, WM_LBUTTONUP, point);
}
