/*
 * Runs the built-in Button window class on Qt widgets. MakeButtonWidget picks the widget from the
 * style, and ButtonProc turns window messages into changes of that widget and of the SButtonData
 * it also derives from. The check state in SButtonData is the one that counts, and Apply copies it
 * to Qt. Mouse messages are forwarded to the widget, while the space bar and BM_CLICK go through
 * Click; a resulting Qt click runs nextCheckState first and then the clicked signal, which sends
 * BN_CLICKED to the parent.
 */
#include "platform/Button.h"

#include "platform/Controls_p.h"
#include "platform/Icon_p.h"
#include "platform/Input_p.h"
#include "platform/SystemMetrics.h"
#include "platform/WndClass_p.h"
#include "platform/Wnd_p.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace
{
enum class EKind { Push, Check, Radio, Group };

// A group box's title starts this many pixels from its left; the frame's top line lies half a
// title line down, less one.
constexpr int kGroupBoxTitleLeft = 7;
int GroupBoxFrameTop(int lineHeight)
{
    return lineHeight / 2 - 1;
}

// The type is a value within the masked bits, not a set of flags, so it is compared whole. Types
// not listed, BS_DEFPUSHBUTTON among them, count as push buttons.
EKind KindOf(DWORD style)
{
    switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
        return EKind::Check;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return EKind::Radio;
    case BS_GROUPBOX:
        return EKind::Group;
    default:
        return EKind::Push;
    }
}

// What every button widget keeps besides Qt's state.
struct SButtonData
{
    HWND hwnd = nullptr;
    EKind kind = EKind::Push;
    // The real check state, one of the BST_ values; Qt's own is a copy that Apply sets again after
    // each change.
    UINT check = BST_UNCHECKED;
    // True from a space press until its release or the loss of focus, so that a release whose
    // press went to another window does not click.
    bool spaceDown = false;
    // Only the handle is kept: BM_SETIMAGE gives the previous one back to its sender, and nothing
    // here destroys it.
    HICON icon = nullptr;

    virtual ~SButtonData() = default;

    // Read from the window each time and not stored, so a change by BM_SETSTYLE is seen at once.
    DWORD Style() const
    {
        const SWndState* s = WindowState(hwnd);
        return s ? s->style : 0;
    }
};

Qt::CheckState QtCheck(UINT check)
{
    return check == BST_CHECKED ? Qt::Checked : check == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked;
}

class CPushWidget : public QPushButton, public SButtonData
{
public:
    using QPushButton::QPushButton;
};

// A check box whose state is ours: an automatic one moves on when clicked, the others only
// by BM_SETCHECK.
class CCheckWidget : public QCheckBox, public SButtonData
{
public:
    using QCheckBox::QCheckBox;

    // Setting the state from code does not emit Qt's clicked signal, so no BN_CLICKED follows.
    void Apply() { setCheckState(QtCheck(check)); }

protected:
    // Qt calls this during a click, before it emits clicked, so the parent's BN_CLICKED handler
    // already reads the new state. The base version is not called, as it would move manual boxes
    // on too.
    void nextCheckState() override
    {
        const DWORD type = Style() & BS_TYPEMASK;
        if (type == BS_AUTOCHECKBOX)
            check = check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        else if (type == BS_AUTO3STATE)
            check = (check + 1) % 3;
        // For the manual kinds this sets the unchanged state again, so a click leaves them as they
        // were.
        Apply();
    }
};

void ClearRadioGroupOf(HWND hwnd);

class CRadioWidget : public QRadioButton, public SButtonData
{
public:
    using QRadioButton::QRadioButton;

    // Only BST_CHECKED shows the dot; a radio button has no third look.
    void Apply() { setChecked(check == BST_CHECKED); }

protected:
    // Before BN_CLICKED: an automatic radio button checks itself and clears its group.
    void nextCheckState() override
    {
        if ((Style() & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
            check = BST_CHECKED;
            ClearRadioGroupOf(hwnd);
        }
        Apply();
    }
};

// A group box drawn as on the platform the dialog templates were laid out for: the etched frame's
// top line runs through the middle of the title's line, not below it as the toolkit's styles
// put it, so that controls placed a line below the box's top sit inside the frame.
class CGroupWidget : public QGroupBox, public SButtonData
{
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int top = GroupBoxFrameTop(metrics.height());
        const int right = width() - 1;
        const int bottom = height() - 1;
        const QString text = title();
        // The title covers the line from its gap's left to its right.
        const int gapLeft = kGroupBoxTitleLeft - 1;
        // Without a title both ends are equal and the frame stays closed. A title 40 pixels wide
        // gives a gap from 6 up to, but not including, 7 + 40 + 1 = 48.
        const int gapRight = text.isEmpty() ? gapLeft : kGroupBoxTitleLeft + metrics.horizontalAdvance(text) + 1;
        auto line = [&](int x0, int y0, int x1, int y1, COLORREF colour) {
            const QColor c(GetRValue(colour), GetGValue(colour), GetBValue(colour));
            // Only the two horizontal lines at the top can meet the title; they are drawn as the
            // parts left and right of the gap. With the 40-pixel title, a line from 0 to 198
            // becomes 0 to 5 and 48 to 198. Both end points are included, hence the - 1 in the
            // widths above.
            if (y0 == y1 && y0 <= top + 1 && !text.isEmpty() && x0 < gapRight && x1 >= gapLeft) {
                if (x0 < gapLeft)
                    painter.fillRect(QRect(QPoint(x0, y0), QPoint(gapLeft - 1, y1)), c);
                if (x1 >= gapRight)
                    painter.fillRect(QRect(QPoint(gapRight, y0), QPoint(x1, y1)), c);
                return;
            }
            painter.fillRect(QRect(QPoint(x0, y0), QPoint(x1, y1)), c);
        };
        // Etched: a shadow rectangle with a highlight one a pixel to its lower right.
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
        const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
        // The highlight comes first, so that the shadow wins at the pixels where the two
        // rectangles cross.
        line(1, top + 1, right, top + 1, light);
        line(1, top + 1, 1, bottom, light);
        line(0, bottom, right, bottom, light);
        line(right, top, right, bottom, light);
        line(0, top, right - 1, top, shadow);
        line(0, top, 0, bottom - 1, shadow);
        line(0, bottom - 1, right - 1, bottom - 1, shadow);
        line(right - 1, top, right - 1, bottom - 1, shadow);
        if (!text.isEmpty()) {
            painter.setPen(palette().color(QPalette::WindowText));
            // The text starts at y = 0, which puts the frame's top line through its middle. No
            // mnemonic flag is passed, so the title is drawn literally, as LabelDisplayText
            // prepared it.
            painter.drawText(QRect(kGroupBoxTitleLeft, 0, width() - kGroupBoxTitleLeft, metrics.height()),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        }
    }
};

// A cast across from the QWidget side to the other base of the same object; null when the window
// has no widget or one not made here.
SButtonData* DataOf(HWND hwnd)
{
    return dynamic_cast<SButtonData*>(WidgetOfWindow(hwnd));
}

// Null for a group box too, as QGroupBox is no QAbstractButton; callers must test the result.
QAbstractButton* ButtonOf(HWND hwnd)
{
    return dynamic_cast<QAbstractButton*>(WidgetOfWindow(hwnd));
}

// Push buttons and group boxes have no check to show and pass through unchanged.
void ApplyCheck(HWND hwnd)
{
    QWidget* widget = WidgetOfWindow(hwnd);
    if (auto* check = dynamic_cast<CCheckWidget*>(widget))
        check->Apply();
    else if (auto* radio = dynamic_cast<CRadioWidget*>(widget))
        radio->Apply();
}

// The other automatic radio buttons of the group that holds hwnd are cleared. A group runs
// from a WS_GROUP control to the control before the next one, in creation order.
void ClearRadioGroupOf(HWND hwnd)
{
    const SWndState* s = WindowState(hwnd);
    if (!s || !s->isChild)
        return;
    const std::vector<HWND> siblings = ChildWindows(s->parent);
    size_t position = 0;
    while (position < siblings.size() && siblings[position] != hwnd)
        ++position;
    if (position == siblings.size())
        return;
    auto styleOf = [](HWND c) {
        const SWndState* state = WindowState(c);
        return state ? state->style : 0;
    };
    // Walks back to the nearest WS_GROUP control, which may be hwnd itself, or to the first
    // sibling if there is none. With WS_GROUP on siblings 0 and 3, a click on 1 covers 0 to 2 and
    // a click on 4 starts at 3.
    size_t first = position;
    while (first > 0 && !(styleOf(siblings[first]) & WS_GROUP))
        --first;
    for (size_t i = first; i < siblings.size(); ++i) {
        // The first control is exempt, or its own WS_GROUP would end the group at once.
        if (i > first && (styleOf(siblings[i]) & WS_GROUP))
            break;
        const HWND c = siblings[i];
        if (c == hwnd || (styleOf(c) & BS_TYPEMASK) != BS_AUTORADIOBUTTON)
            continue;
        // A sibling of another class may have the same type bits in its style; DataOf returns null
        // for it. Cleared buttons send no BN_CLICKED.
        if (SButtonData* other = DataOf(c); other && other->check != BST_UNCHECKED) {
            other->check = BST_UNCHECKED;
            ApplyCheck(c);
        }
    }
}

QWidget* MakeButtonWidget(HWND hwnd, DWORD style, DWORD, QWidget* parent, Qt::WindowFlags)
{
    QWidget* widget = nullptr;
    SButtonData* data = nullptr;
    switch (KindOf(style)) {
    case EKind::Check: {
        auto* w = new CCheckWidget(parent);
        w->setTristate((style & BS_TYPEMASK) == BS_3STATE || (style & BS_TYPEMASK) == BS_AUTO3STATE);
        widget = w;
        data = w;
        break;
    }
    case EKind::Radio: {
        auto* w = new CRadioWidget(parent);
        // Qt would otherwise uncheck every other radio button with the same parent, ignoring
        // WS_GROUP; ClearRadioGroupOf does this work instead.
        w->setAutoExclusive(false);
        widget = w;
        data = w;
        break;
    }
    case EKind::Group: {
        auto* w = new CGroupWidget(parent);
        widget = w;
        data = w;
        break;
    }
    default: {
        auto* w = new CPushWidget(parent);
        w->setAutoDefault(false);
        w->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        widget = w;
        data = w;
        break;
    }
    }
    data->hwnd = hwnd;
    data->kind = KindOf(style);
    // Qt must not move the focus by itself: ButtonProc gives it to the window through
    // CWnd::SetFocus.
    widget->setFocusPolicy(Qt::NoFocus);
    if (auto* button = dynamic_cast<QAbstractButton*>(widget)) {
        // The button is also the connection's context, so the connection ends with it. Group boxes
        // fail the cast and send no BN_CLICKED.
        QObject::connect(button, &QAbstractButton::clicked, button, [hwnd] { NotifyParent(hwnd, BN_CLICKED); });
    }
    return widget;
}

bool ShowsIcon(const SButtonData* data)
{
    return data->kind == EKind::Push && (data->Style() & BS_ICON);
}

// A BS_ICON push button shows its icon at the picture's size, cut to the button less its edge,
// and no text.
void ShowIcon(SButtonData* data, QWidget* widget)
{
    auto* button = dynamic_cast<QPushButton*>(widget);
    if (!button || !ShowsIcon(data))
        return;
    CSize size(32, 32);
    if (data->icon)
        GetIconSize(data->icon, &size);
    // Three pixels are left on each side: a 40 x 30 button has room for 24, so a 32-pixel icon is
    // shown at 24. The lower limit of 1 keeps the size positive on tiny buttons.
    const int room = std::max(1, std::min(button->width(), button->height()) - 6);
    const int side = std::min<int>(room, std::max<LONG>(size.cx, size.cy));
    button->setText(QString());
    button->setIconSize(QSize(side, side));
    // An empty QIcon removes the picture shown before when the icon has been set to NULL.
    button->setIcon(data->icon ? QIcon(PixmapOf(data->icon, side)) : QIcon());
}

// A click as the keyboard gives it: the check moves on (automatic kinds) and BN_CLICKED goes out.
void Click(HWND hwnd)
{
    QAbstractButton* button = ButtonOf(hwnd);
    if (!button || IsInputBlocked(hwnd))
        return;
    // The scope covers the parent's BN_CLICKED handler as well, since the clicked signal is
    // delivered inside click(). Qt ignores click() on a disabled button.
    CWidgetBusyScope busy(button);
    button->click();
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SButtonData* data = DataOf(hwnd);
    QWidget* widget = WidgetOfWindow(hwnd);
    if (!data || !widget)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_SETTEXT: {
        const CString text(reinterpret_cast<const char*>(lParam));
        if (auto* group = dynamic_cast<QGroupBox*>(widget))
            group->setTitle(LabelDisplayText(text));
        else if (QAbstractButton* button = ButtonOf(hwnd))
            button->setText(ShowsIcon(data) ? QString() : ButtonDisplayText(text));
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case BM_SETIMAGE: {
        if (wParam != IMAGE_ICON || data->kind != EKind::Push)
            return 0;
        const HICON old = data->icon;
        data->icon = reinterpret_cast<HICON>(lParam);
        ShowIcon(data, widget);
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
        return wParam == IMAGE_ICON ? reinterpret_cast<LRESULT>(data->icon) : 0;
    case WM_SIZE:
        // The icon's size depends on the button's, so it is fitted again after each resize.
        ShowIcon(data, widget);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case BM_GETCHECK:
        return data->kind == EKind::Check || data->kind == EKind::Radio ? data->check : 0;
    case BM_SETCHECK:
        if (data->kind == EKind::Check || data->kind == EKind::Radio) {
            // Values above BST_INDETERMINATE count as checked. Unlike a click, this neither clears
            // the rest of a radio group nor notifies the parent.
            data->check = wParam <= BST_INDETERMINATE ? static_cast<UINT>(wParam) : BST_CHECKED;
            ApplyCheck(hwnd);
        }
        return 0;
    case BM_GETSTATE: {
        UINT state = data->kind == EKind::Check || data->kind == EKind::Radio ? data->check : 0;
        if (const QAbstractButton* button = ButtonOf(hwnd); button && button->isDown())
            state |= BST_PUSHED;
        if (GetFocus() == hwnd)
            state |= BST_FOCUS;
        return state;
    }
    case BM_SETSTATE:
        if (QAbstractButton* button = ButtonOf(hwnd))
            button->setDown(wParam != 0);
        return 0;
    case BM_SETSTYLE:
        // The widget's class is fixed at creation, so only changes from one push button type to
        // another are taken; others are ignored.
        if (SWndState* s = WindowState(hwnd); s && data->kind == EKind::Push && KindOf(static_cast<DWORD>(wParam)) == EKind::Push) {
            s->style = (s->style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
            // The downcast relies on the kind: every widget of kind Push is made as a CPushWidget.
            static_cast<QPushButton*>(static_cast<CPushWidget*>(data))->setDefault((wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        }
        return 0;
    case BM_CLICK:
        Click(hwnd);
        return 0;
    case WM_GETDLGCODE:
        switch (data->kind) {
        case EKind::Push:
            return DLGC_BUTTON | ((data->Style() & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        case EKind::Radio:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case EKind::Check:
            return DLGC_BUTTON;
        default:
            return DLGC_STATIC;
        }
    case WM_KEYDOWN:
        // Bit 30 of lParam is set when the key was already down, so auto-repeat does not press the
        // button again.
        if (wParam == VK_SPACE && data->kind != EKind::Group && !(static_cast<uintptr_t>(lParam) & (1u << 30))) {
            data->spaceDown = true;
            if (QAbstractButton* button = ButtonOf(hwnd))
                button->setDown(true);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && data->spaceDown) {
            // The press is ended before Click, because the parent's handler runs inside it and may
            // move the focus, which brings WM_KILLFOCUS here.
            data->spaceDown = false;
            if (QAbstractButton* button = ButtonOf(hwnd))
                button->setDown(false);
            Click(hwnd);
        }
        return 0;
    case WM_KILLFOCUS:
        // Losing the focus releases the button without a click, and the later key release then
        // finds no press to finish.
        if (data->spaceDown) {
            data->spaceDown = false;
            if (QAbstractButton* button = ButtonOf(hwnd))
                button->setDown(false);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (data->kind == EKind::Group)
            return 0;
        if (CWnd* wnd = CWnd::FromHandle(hwnd))
            wnd->SetFocus();
        [[fallthrough]];
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
        // SetFocus above can run handlers that destroy the window, so the handle is tested again
        // before the widget is used.
        if (data->kind != EKind::Group && IsWindow(hwnd)) {
            CWidgetBusyScope busy(widget);
            ForwardInputToWidget(hwnd, message, wParam, lParam);
        }
        return 0;
    case WM_PAINT:
        widget->update();
        return DefWindowProc(hwnd, message, wParam, lParam);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
} // namespace

void RegisterButtonClass()
{
    SWndClass record;
    record.name = "Button";
    // CS_DBLCLKS makes the second press of a quick pair arrive as WM_LBUTTONDBLCLK, which
    // ButtonProc handles like a first press.
    record.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    record.proc = &ButtonProc;
    record.cursor = LoadStandardCursor(IDC_ARROW);
    record.makeWidget = &MakeButtonWidget;
    record.makeWrapper = [] { return static_cast<CWnd*>(new CButton); };
    RegisterBuiltInClass(record);
}
