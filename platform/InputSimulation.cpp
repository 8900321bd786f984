/*
 * Turns virtual keys, text and client points into Qt events, delivers them to the widget behind a
 * window, and reads back what that window painted. Key functions meet in SendKey, which picks its
 * target afresh for each event; mouse and toolbar functions meet in SimulateMouse, which converts
 * client points to widget and screen points. Delivery goes through sendEvent, so the handlers have
 * run by the time a call returns. Compound calls are chained with && and stop at the first event
 * that finds no target.
 */
#include "platform/InputSimulation.h"

#include "platform/Dc.h"
#include "platform/Dc_p.h"
#include "platform/ToolBar.h"
#include "platform/Input_p.h"
#include "platform/WindowImage.h"
#include "platform/Wnd.h"
#include "platform/Wnd_p.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace
{
// Where the window system sends a key: to the popup that shows (a menu's), else to our focus
// window, else to the active window.
QWidget* KeyTarget()
{
    // A popup with no focus widget inside it takes the key itself.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    // Once there is a focus window its widget is the answer, even a null one; the active window is
    // not tried after that.
    if (CWnd* focus = CWnd::GetFocus())
        return WidgetOfWindow(focus->GetSafeHwnd());
    if (CWnd* active = CWnd::GetActiveWindow())
        return WidgetOfWindow(active->GetSafeHwnd());
    return nullptr;
}

Qt::KeyboardModifiers ModifiersOf(BYTE modifiers)
{
    Qt::KeyboardModifiers result;
    if (modifiers & FSHIFT)
        result |= Qt::ShiftModifier;
    if (modifiers & FCONTROL)
        result |= Qt::ControlModifier;
    if (modifiers & FALT)
        result |= Qt::AltModifier;
    return result;
}

// The text a key types on a US layout; with Alt the same as without, with Ctrl none.
QString TextOfKey(UINT vk, BYTE modifiers)
{
    // Tested before the lookups, so Ctrl also takes the text from Return, Tab, Back and Escape.
    if (modifiers & FCONTROL)
        return QString();
    const bool shift = modifiers & FSHIFT;
    if (vk >= 'A' && vk <= 'Z')
        return QString(QChar(shift ? vk : vk - 'A' + 'a'));
    // The string is indexed by the digit: Shift with '1' gives index 1, the exclamation mark, and
    // '0' gives index 0, the closing bracket.
    if (vk >= '0' && vk <= '9')
        return shift ? QString(QChar(")!@#$%^&*("[vk - '0'])) : QString(QChar(vk));
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return QString(QChar('0' + static_cast<int>(vk - VK_NUMPAD0)));
    struct SPunctuation
    {
        UINT vk;
        char plain;
        char shifted;
    };
    // The keypad operators have the same character in both columns, so Shift does not change what
    // they type.
    static const SPunctuation punctuation[] = {
        {VK_SPACE, ' ', ' '},      {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'},
        {VK_OEM_MINUS, '-', '_'},  {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},    {VK_OEM_3, '`', '~'},
        {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},    {VK_OEM_7, '\'', '"'},
        {VK_ADD, '+', '+'},        {VK_SUBTRACT, '-', '-'},   {VK_MULTIPLY, '*', '*'}, {VK_DIVIDE, '/', '/'},
        {VK_DECIMAL, '.', '.'},
    };
    for (const SPunctuation& p : punctuation)
        if (p.vk == vk)
            return QString(QChar(shift ? p.shifted : p.plain));
    switch (vk) {
    case VK_RETURN:
        return QStringLiteral("\r");
    case VK_TAB:
        return QStringLiteral("\t");
    case VK_BACK:
        return QStringLiteral("\b");
    case VK_ESCAPE:
        return QString(QChar(0x1B));
    // Keys that type nothing, such as arrows, still go out, with empty text.
    default:
        return QString();
    }
}

int QtKeyOf(UINT vk, BYTE modifiers)
{
    // Qt reports Shift+Tab as a key of its own. The Shift modifier stays on the event as well,
    // because ModifiersOf sets it separately.
    if (vk == VK_TAB && (modifiers & FSHIFT))
        return Qt::Key_Backtab;
    return QtKeyOfVirtualKey(vk);
}

// The range holds the keypad digits and operators. It tells VK_ADD from the main plus key, whose
// text with Shift is also '+'.
Qt::KeyboardModifiers KeypadOf(UINT vk)
{
    return (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) ? Qt::KeypadModifier : Qt::NoModifier;
}

// TRUE means that a target existed and got the event, not that it accepted or used the key.
BOOL SendKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat)
{
    QWidget* target = KeyTarget();
    if (!target)
        return FALSE;
    QKeyEvent event(type, key, modifiers, text, autoRepeat);
    QCoreApplication::sendEvent(target, &event);
    return TRUE;
}
} // namespace

BOOL SimulateKeyDown(UINT vk, BYTE modifiers, BOOL autoRepeat)
{
    return SendKey(QEvent::KeyPress, QtKeyOf(vk, modifiers), ModifiersOf(modifiers) | KeypadOf(vk),
                   TextOfKey(vk, modifiers), autoRepeat != FALSE);
}

BOOL SimulateKeyUp(UINT vk, BYTE modifiers)
{
    return SendKey(QEvent::KeyRelease, QtKeyOf(vk, modifiers), ModifiersOf(modifiers) | KeypadOf(vk),
                   TextOfKey(vk, modifiers), false);
}

BOOL SimulateKey(UINT vk, BYTE modifiers)
{
    // The release looks up its target again, so when the press moves the focus or opens a popup,
    // the release goes to the new target.
    return SimulateKeyDown(vk, modifiers) && SimulateKeyUp(vk, modifiers);
}

BOOL SimulateText(const char* utf8)
{
    // A null pointer counts as empty text: nothing is sent and the result is TRUE. UTF-32 keeps a
    // character beyond the 16-bit range as one key instead of two surrogate halves.
    const std::u32string characters = QString::fromUtf8(utf8 ? utf8 : "").toStdU32String();
    for (const char32_t c : characters) {
        const QString text = QString::fromStdU32String(std::u32string(1, c));
        int key = Qt::Key_unknown;
        Qt::KeyboardModifiers modifiers;
        // Qt's key codes in this range equal the upper-case character, so 'a' gives 0x41,
        // Qt::Key_A. Other characters go as Key_unknown and are carried by their text alone. Only
        // capital letters set Shift; '!' comes without it.
        if (c < 0x80 && c >= 0x20) {
            key = static_cast<int>(QChar(c).toUpper().unicode());
            if (c >= 'A' && c <= 'Z')
                modifiers = Qt::ShiftModifier;
        }
        // On failure the characters before this one have already been delivered.
        if (!SendKey(QEvent::KeyPress, key, modifiers, text, false) || !SendKey(QEvent::KeyRelease, key, modifiers, text, false))
            return FALSE;
    }
    return TRUE;
}

BOOL SimulateMouse(CWnd* wnd, UINT message, CPoint point, UINT keys)
{
    const HWND hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
    QWidget* widget = WidgetOfWindow(hwnd);
    if (!widget)
        return FALSE;
    // These defaults already describe a move, so the WM_MOUSEMOVE case below changes nothing.
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    if (keys & MK_LBUTTON)
        buttons |= Qt::LeftButton;
    if (keys & MK_RBUTTON)
        buttons |= Qt::RightButton;
    if (keys & MK_MBUTTON)
        buttons |= Qt::MiddleButton;
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        type = QEvent::MouseButtonPress;
        button = message == WM_LBUTTONDOWN ? Qt::LeftButton : message == WM_RBUTTONDOWN ? Qt::RightButton : Qt::MiddleButton;
        // Qt counts the pressed button among the held ones during a press but no longer during its
        // release. Callers therefore need not pass it in keys: WM_LBUTTONUP with MK_LBUTTON leaves
        // no button held.
        buttons |= button;
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        type = QEvent::MouseButtonRelease;
        button = message == WM_LBUTTONUP ? Qt::LeftButton : message == WM_RBUTTONUP ? Qt::RightButton : Qt::MiddleButton;
        buttons &= ~Qt::MouseButtons(button);
        break;
    case WM_MOUSEMOVE:
        break;
    default:
        return FALSE;
    }
    Qt::KeyboardModifiers modifiers;
    if (keys & MK_SHIFT)
        modifiers |= Qt::ShiftModifier;
    if (keys & MK_CONTROL)
        modifiers |= Qt::ControlModifier;
    const SWndState* s = WindowState(hwnd);
    // A child's widget covers its frame too, so a client point moves in by the frame: with left
    // and top 2, (10, 5) becomes (12, 7).
    const CPoint offset = s->isChild ? CPoint(s->frame.left, s->frame.top) : CPoint();
    const QPointF local(point.x + offset.x, point.y + offset.y);
    // ClientOrigin is already past the frame, so the unshifted client point is added here.
    const CPoint screen = ClientOrigin(hwnd) + CSize(point.x, point.y);
    QMouseEvent event(type, local, QPointF(screen.x, screen.y), button, buttons, modifiers);
    QCoreApplication::sendEvent(widget, &event);
    return TRUE;
}

BOOL SimulateClick(CWnd* wnd, CPoint point)
{
    return SimulateMouse(wnd, WM_LBUTTONDOWN, point) && SimulateMouse(wnd, WM_LBUTTONUP, point);
}

BOOL SimulateClick(CWnd* wnd)
{
    if (!wnd || !wnd->GetSafeHwnd())
        return FALSE;
    CRect client;
    wnd->GetClientRect(&client);
    return SimulateClick(wnd, client.CenterPoint());
}

BOOL SimulateDoubleClick(CWnd* wnd, CPoint point)
{
    // No double-click event is built here; the second press is an ordinary one that the input
    // handling must pair with the first.
    return SimulateClick(wnd, point) && SimulateClick(wnd, point);
}

void SimulateActivation(CWnd* topLevel)
{
    ActivateTopLevel(topLevel ? topLevel->GetSafeHwnd() : nullptr, true);
}

void SimulateApplicationActivation(BOOL active)
{
    ApplicationActivationChanged(active != FALSE);
}

BOOL SimulateCloseBox(CWnd* topLevel)
{
    QWidget* widget = topLevel ? WidgetOfWindow(topLevel->GetSafeHwnd()) : nullptr;
    // The event goes only to a top-level widget. TRUE tells that it was delivered; the handler may
    // still refuse to close.
    if (!widget || !widget->isWindow())
        return FALSE;
    QCloseEvent event;
    QCoreApplication::sendEvent(widget, &event);
    return TRUE;
}

BOOL SimulateOperatorResize(CWnd* topLevel, int cx, int cy)
{
    QWidget* widget = topLevel ? WidgetOfWindow(topLevel->GetSafeHwnd()) : nullptr;
    if (!widget || !widget->isWindow() || cx < 0 || cy < 0)
        return FALSE;
    CRect outer;
    topLevel->GetWindowRect(&outer);
    // MoveWindow takes screen coordinates for a top-level window, as GetWindowRect gives them, so
    // the corner stays put. For a child they would be relative to its parent, hence the isWindow
    // test above.
    topLevel->MoveWindow(outer.left, outer.top, cx, cy);
    return TRUE;
}

ULONG GetPaintCount(CWnd* wnd)
{
    const SWndState* s = wnd ? WindowState(wnd->GetSafeHwnd()) : nullptr;
    return s ? s->paints : 0;
}

COLORREF GetWindowPixel(CWnd* wnd, CPoint point)
{
    return wnd ? ReadWindowPixel(wnd->GetSafeHwnd(), point) : CLR_INVALID;
}

BOOL IsDrawingOwed(CWnd* wnd)
{
    const SWndState* s = WindowState(wnd ? wnd->GetSafeHwnd() : nullptr);
    return s && s->drawingOwed ? TRUE : FALSE;
}

SRgbImage GetWindowImage(CWnd* wnd)
{
    SRgbImage result;
    const HWND hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
    const SWndState* s = WindowState(hwnd);
    if (!s)
        return result;
    const CWindowImage picture(wnd);
    CRect client;
    wnd->GetClientRect(&client);
    // A child's picture is its whole window; a top-level window's is its client area.
    const CPoint offset = s->isChild ? CPoint(s->frame.left, s->frame.top) : CPoint();
    result.width = client.Width();
    result.height = client.Height();
    // The factors are widened before multiplying so that a large area does not overflow int.
    result.pixels.assign(static_cast<size_t>(result.width) * static_cast<size_t>(result.height), 0);
    // Rows follow one another from the top: with width 100, pixel (3, 2) lands at index 203. The
    // mask keeps the 24 colour bits.
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x)
            result.pixels[static_cast<size_t>(y) * static_cast<size_t>(result.width) + static_cast<size_t>(x)] =
                picture.GetPixel(x + offset.x, y + offset.y) & 0x00FFFFFF;
    return result;
}

BOOL WriteWindowPng(CWnd* wnd, const char* path)
{
    const SRgbImage image = GetWindowImage(wnd);
    // An empty image, as from a dead window, fails before any file is written.
    return image.width > 0 && image.height > 0 && WriteRgbPng(image, path);
}

namespace
{
BOOL ButtonCentre(CToolBar* bar, UINT command, CPoint* centre)
{
    const int index = bar ? bar->CommandToIndex(command) : -1;
    // A null bar has index -1 and stops here before it is dereferenced. Only separators are
    // refused, so a disabled button still gets its click.
    if (index < 0 || (bar->GetButtonStyle(index) & TBBS_SEPARATOR))
        return FALSE;
    // The rectangle is in the bar's client coordinates, which SimulateMouse expects.
    CRect r;
    bar->GetItemRect(index, &r);
    *centre = r.CenterPoint();
    return TRUE;
}
} // namespace

BOOL SimulateToolBarClick(CToolBar* bar, UINT command)
{
    CPoint centre;
    // The centre is set only on success, so ButtonCentre has to come first.
    return ButtonCentre(bar, command, &centre) && SimulateClick(bar, centre);
}

BOOL SimulateToolBarHover(CToolBar* bar, UINT command)
{
    CPoint centre;
    return ButtonCentre(bar, command, &centre) && SimulateMouse(bar, WM_MOUSEMOVE, centre);
}
