// Input routing: keyboard focus, mouse capture, activation and the cancel-mode notice, and the
// translation of Qt's key and mouse events into our messages.
//
// Keys: an application filter takes every key event meant for one of our widgets, builds
// WM_KEYDOWN (WM_SYSKEYDOWN with Alt) for our focus window and offers it to PreTranslateMessage
// from the focus window up to its top-level window, then to the dialog manager of the nearest
// dialog, then to the window procedure; printable text follows as WM_CHAR the same way. Qt's own
// key handling (focus chain, default buttons, shortcuts) never sees the key; a Qt-driven
// control gets it only when its class procedure passes it on.
//
// The menu bar: what the windows leave of Alt and F10 to the default handling reaches the frame
// as WM_SYSCOMMAND SC_KEYMENU; while the bar is selected from the keyboard its mode takes every
// key. A popup on the screen is Qt's and gets its keys from Qt; the Qt menu bar itself takes
// none of ours.
//
// Mouse: each Qt mouse event of our widgets becomes one message for the window under it, or for
// the capture window, in that window's client coordinates. Double clicks are ours: a second
// press on the same window within the double-click time and 4 px is WM_xBUTTONDBLCLK for a class
// with CS_DBLCLKS and an ordinary press otherwise.
//
// On Qt's offscreen platform (the tests) the window system's activation events are ignored, as
// it activates every window shown; tests activate through InputSimulation.h.
#include "platform/Input_p.h"

#include "platform/Clock.h"
#include "platform/Cursor.h"
#include "platform/Cursor_p.h"
#include "platform/Dialog.h"
#include "platform/SystemMetrics.h"
#include "platform/TextCodec.h"
#include "platform/WndClass_p.h"
#include "platform/Wnd_p.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdlib>
#include <vector>

namespace
{
HWND g_focus = nullptr;
HWND g_capture = nullptr;
// The widget that holds Qt's pointer grab for the capture window, so that input outside every
// window of ours reaches it too.
QPointer<QWidget> g_grab;
HWND g_active = nullptr;
Qt::KeyboardModifiers g_modifiers;
// The pointer: the window it was last over (not while captured), where it was last delivered,
// and the cursor shown.
HWND g_pointerWindow = nullptr;
CPoint g_pointerScreen;
HCURSOR g_cursor = nullptr;

// The Qt event behind the message being handled, so that a control's class procedure can pass
// that very event on to its widget.
struct SCurrentInput
{
    QWidget* widget;
    QEvent* event;
    HWND hwnd;
    UINT message;
    WPARAM charCode;
    QString text;
};
std::vector<SCurrentInput> g_current;

class CCurrentInputScope
{
public:
    explicit CCurrentInputScope(SCurrentInput input) { g_current.push_back(std::move(input)); }
    ~CCurrentInputScope() { g_current.pop_back(); }
    CCurrentInputScope(const CCurrentInputScope&) = delete;
    CCurrentInputScope& operator=(const CCurrentInputScope&) = delete;
};

// The menu bar's keyboard mode, and the key whose release selects the bar: Alt or F10 pressed
// with no other key, modifier or mouse press since (0: none).
SMenuKeyMode g_menuMode;
UINT g_keyMenuArmed = 0;

// Ends the mode, running its end when asked.
void StopMenuKeyMode(bool runEnd)
{
    if (!g_menuMode.key)
        return;
    const SMenuKeyMode ended = std::move(g_menuMode);
    g_menuMode = SMenuKeyMode();
    if (runEnd && ended.end)
        ended.end();
}

// The last press, for telling double clicks.
struct SLastPress
{
    HWND hwnd = nullptr;
    UINT button = 0;
    DWORD time = 0;
    CPoint screen;
};
SLastPress g_lastPress;
// Buttons whose Qt press of the current click was handled, so that Qt's double-click event
// after it is no second press.
Qt::MouseButtons g_pressHandled;

// The pointer grab follows the capture: taken by the capture window's widget, released with it.
void SyncPointerGrab()
{
    QWidget* wanted = g_capture ? WidgetOfWindow(g_capture) : nullptr;
    if (g_grab == wanted)
        return;
    // The offscreen platform has no pointer to grab: the grab is only noted there.
    static const bool real = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (g_grab && real)
        g_grab->releaseMouse();
    g_grab = wanted;
    if (wanted && real)
        wanted->grabMouse();
}

bool FollowSystemActivation()
{
    static const bool follow = QGuiApplication::platformName() != QLatin1String("offscreen");
    return follow;
}

void SendCancelMode()
{
    if (const HWND capture = g_capture)
        SendMessage(capture, WM_CANCELMODE, 0, 0);
}

void Activate(HWND top, bool fromSystem, bool cancelMode)
{
    if (top == g_active)
        return;
    StopMenuKeyMode(true);
    g_keyMenuArmed = 0;
    const HWND old = g_active;
    g_active = top;
    if (old && IsWindow(old)) {
        if (cancelMode && g_capture && TopLevelOf(g_capture) == old)
            SendCancelMode();
        SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(top));
    }
    if (top && g_active == top && IsWindow(top)) {
        SendMessage(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
        if (!fromSystem && FollowSystemActivation()) {
            if (QWidget* widget = WidgetOfWindow(top))
                widget->activateWindow();
        }
    }
}

// A key or a press that the window system delivers to a window of ours shows that its top-level
// window is the active one there. A window manager may refuse an activation we asked for, or
// grant another asked for just after it, and then reports no change: the active window, and the
// focus with it, follows what it did (else keys would go on to a window the operator does not
// have in front).
void FollowSystemInput(HWND at)
{
    if (!FollowSystemActivation() || !at)
        return;
    const HWND top = TopLevelOf(at);
    const CWnd* wnd = LookupWindow(top);
    if (top && top != g_active && wnd && wnd->IsWindowEnabled() && wnd->IsWindowVisible() && !IsInputBlocked(top))
        Activate(top, true, true);
}

HWND NearestDialog(HWND hwnd)
{
    for (HWND h = hwnd; h;) {
        const SWndState* s = WindowState(h);
        if (!s)
            return nullptr;
        if (s->isDialog)
            return h;
        if (!s->isChild)
            return nullptr;
        h = s->parent;
    }
    return nullptr;
}

// Offers a key message in the layer's order; true when something before the window procedure
// took it.
bool ProcessKeyMessage(MSG msg, QWidget* widget, QEvent* event, const QString& text)
{
    if (IsInputBlocked(msg.hwnd))
        return true;
    for (HWND h = msg.hwnd; h;) {
        CWnd* wnd = LookupWindow(h);
        if (!wnd)
            return true;
        if (wnd->PreTranslateMessage(&msg))
            return true;
        const SWndState* s = WindowState(h);
        if (!s || !s->isChild)
            break;
        h = s->parent;
    }
    if (const HWND dialog = NearestDialog(msg.hwnd); dialog && IsDialogMessage(dialog, &msg))
        return true;
    if (!IsWindow(msg.hwnd))
        return true;
    CCurrentInputScope scope({widget, event, msg.hwnd, msg.message, msg.message == WM_CHAR || msg.message == WM_SYSCHAR ? msg.wParam : 0, text});
    SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    return false;
}

bool IsPrintable(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isPrint() && !c.isSurrogate())
            return false;
    return true;
}

// Alt or F10 pressed alone arms the selection of the menu bar at its release; any other key
// disarms it.
void ArmKeyMenu(UINT vk, bool down, bool repeat, Qt::KeyboardModifiers modifiers)
{
    if (!down || (repeat && vk == g_keyMenuArmed))
        return;
    const Qt::KeyboardModifiers others = modifiers & ~Qt::KeypadModifier;
    const bool alone = vk == VK_MENU ? !(others & ~Qt::AltModifier) : vk == VK_F(10) && !others;
    g_keyMenuArmed = alone && !repeat ? vk : 0;
}

void HandleKeyEvent(QWidget* receiver, HWND at, QKeyEvent* event)
{
    g_modifiers = event->modifiers();
    const bool down = event->type() == QEvent::KeyPress;
    if (down)
        FollowSystemInput(at);
    if (!IsWindow(at))
        return;
    const HWND target = (g_focus && IsWindow(g_focus)) ? g_focus : at;
    const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    UINT vk = VirtualKeyOfQtKey(event->key(), (event->modifiers() & Qt::KeypadModifier) != 0);
    if (!vk && !event->text().isEmpty())
        vk = VK_PACKET;
    ArmKeyMenu(vk, down, event->isAutoRepeat(), event->modifiers());
    // The menu bar's keyboard mode takes the key and the characters it types in place of the
    // focus window (copied: a key may end the mode).
    const auto offer = [&](MSG msg, const QString& text) {
        if (g_menuMode.key) {
            const std::function<void(const MSG&)> key = g_menuMode.key;
            key(msg);
            return false;
        }
        return ProcessKeyMessage(msg, receiver, event, text);
    };
    uintptr_t flags = 1;                       // one repeat
    if (alt)
        flags |= 1u << 29;
    if (down ? event->isAutoRepeat() : true)
        flags |= 1u << 30;                     // the key was down before
    if (!down)
        flags |= 1u << 31;
    const LPARAM lParam = static_cast<LPARAM>(flags);
    bool taken = false;
    if (vk) {
        const bool system = alt || vk == VK_MENU || vk == VK_F(10);
        const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
        taken = offer(MSG{target, message, vk, lParam}, QString());
    }
    const QString text = event->text();
    if (!down || taken || !IsPrintable(text) || (ctrl && !alt) || !IsWindow(target))
        return;
    const std::u32string characters = text.toStdU32String();
    for (const char32_t c : characters) {
        if (!IsWindow(target))
            return;
        offer(MSG{target, alt ? WM_SYSCHAR : WM_CHAR, CharCodeOf(c), lParam},
              QString::fromStdU32String(std::u32string(1, c)));
    }
}

// The application's key filter: every key event meant for one of our widgets is ours.
class CInputFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        if (!watched->isWidgetType())
            return false;
        QWidget* widget = static_cast<QWidget*>(watched);
        // What a menu bar's popup hands its bar is Qt's (the bar's own class takes it).
        if (qobject_cast<QMenuBar*>(widget))
            return false;
        const HWND at = WindowAtWidget(widget);
        if (!at)
            return false;
        event->accept();
        if (type == QEvent::ShortcutOverride)
            return true;     // accepted: no Qt shortcut acts, the key comes as a key press
        // Qt is still delivering to the widget: a window destroyed meanwhile keeps it until later.
        CWidgetBusyScope busy(widget);
        HandleKeyEvent(widget, at, static_cast<QKeyEvent*>(event));
        return true;
    }
};

UINT ButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return MK_LBUTTON;
    case Qt::RightButton:
        return MK_RBUTTON;
    case Qt::MiddleButton:
        return MK_MBUTTON;
    default:
        return 0;
    }
}

UINT KeyFlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    UINT flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

UINT DownMessage(UINT button, bool doubleClick)
{
    switch (button) {
    case MK_RBUTTON:
        return doubleClick ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
    case MK_MBUTTON:
        return doubleClick ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN;
    default:
        return doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
    }
}

UINT UpMessage(UINT button)
{
    switch (button) {
    case MK_RBUTTON:
        return WM_RBUTTONUP;
    case MK_MBUTTON:
        return WM_MBUTTONUP;
    default:
        return WM_LBUTTONUP;
    }
}

bool IsDoubleClick(HWND hwnd, UINT button, CPoint screen)
{
    const DWORD now = GetTickCount();
    const SLastPress last = g_lastPress;
    const bool isDouble = last.hwnd == hwnd && last.button == button && now - last.time <= GetDoubleClickTime() &&
                          std::abs(screen.x - last.screen.x) * 2 <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                          std::abs(screen.y - last.screen.y) * 2 <= GetSystemMetrics(SM_CYDOUBLECLK);
    if (isDouble)
        g_lastPress = SLastPress();   // a third press starts anew
    else
        g_lastPress = SLastPress{hwnd, button, now, screen};
    return isDouble;
}

CPoint ClientOffset(HWND hwnd)
{
    const SWndState* s = WindowState(hwnd);
    return s && s->isChild ? CPoint(s->frame.left, s->frame.top) : CPoint();
}
} // namespace

void InstallInputFilter()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new CInputFilter(qApp));
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [](Qt::ApplicationState state) {
        if (FollowSystemActivation())
            ApplicationActivationChanged(state == Qt::ApplicationActive);
    });
}

bool HandleWidgetMouseEvent(HWND hwnd, QWidget* widget, QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    event->accept();
    const UINT button = ButtonOf(mouse->button());
    QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonDblClick) {
        // Qt follows a second press with a double-click event; it is a press only when Qt
        // delivered no press for it.
        if (g_pressHandled & mouse->button())
            return true;
        type = QEvent::MouseButtonPress;
    }
    if (type == QEvent::MouseButtonPress) {
        g_pressHandled |= mouse->button();
        g_keyMenuArmed = 0;
        StopMenuKeyMode(true);
        if (!g_capture)
            FollowSystemInput(hwnd);
        if (!IsWindow(hwnd))
            return true;
    } else if (type == QEvent::MouseButtonRelease) {
        g_pressHandled &= ~Qt::MouseButtons(mouse->button());
    }
    g_modifiers = mouse->modifiers();

    const QPoint local = mouse->position().toPoint();
    const CPoint offset = ClientOffset(hwnd);
    CPoint client(local.x() - offset.x, local.y() - offset.y);
    const CPoint screen = ClientOrigin(hwnd) + CSize(client.x, client.y);
    HWND target = hwnd;
    if (g_capture && IsWindow(g_capture)) {
        target = g_capture;
        client = screen - CSize(ClientOrigin(target).x, ClientOrigin(target).y);
    } else if (IsInputBlocked(hwnd)) {
        return true;
    }
    UINT message = WM_MOUSEMOVE;
    if (type == QEvent::MouseButtonPress) {
        if (!button)
            return true;
        const SWndState* s = WindowState(target);
        const bool doubleClick = IsDoubleClick(target, button, screen) && s && (s->wndClass->style & CS_DBLCLKS);
        message = DownMessage(button, doubleClick);
        // A press anywhere inside a document window, its views included, activates it first,
        // and a press in any window of a top-level window activates that top-level window,
        // whether or not the window system has reported it active yet.
        if (target == hwnd) {
            const LRESULT activate = SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(TopLevelOf(target)),
                                                 MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(message)));
            if (!IsWindow(target))
                return true;
            if (activate == MA_ACTIVATE)
                ActivateTopLevel(target, false);
            if (!IsWindow(target))
                return true;
        }
    } else if (type == QEvent::MouseButtonRelease) {
        if (!button)
            return true;
        message = UpMessage(button);
    }
    const UINT flags = KeyFlagsOf(mouse->buttons(), mouse->modifiers());
    CCurrentInputScope scope({widget, event, target, message, 0, QString()});
    g_pointerScreen = screen;
    if (message == WM_MOUSEMOVE && target == hwnd) {
        g_pointerWindow = hwnd;
        SendMessage(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        if (!IsWindow(target))
            return true;
    }
    SendMessage(target, message, flags, MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
    return true;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    const HCURSOR old = g_cursor;
    g_cursor = cursor;
    if (QWidget* widget = WidgetOfWindow(g_pointerWindow))
        widget->setCursor(QtCursorOf(cursor ? cursor : LoadStandardCursor(IDC_ARROW)));
    return old;
}

HCURSOR GetCursor()
{
    return g_cursor;
}

DWORD GetMessagePos()
{
    return static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(g_pointerScreen.x), static_cast<WORD>(g_pointerScreen.y)));
}

BOOL GetCursorPos(CPoint* point)
{
    if (!point)
        return FALSE;
    *point = g_pointerScreen;
    return TRUE;
}

void HandleSystemActivation(HWND hwnd, bool active)
{
    if (!FollowSystemActivation())
        return;
    if (active)
        ActivateTopLevel(hwnd, true);
    else if (g_active == hwnd)
        ActivateTopLevel(nullptr, true);
}

void ActivateTopLevel(HWND hwnd, bool fromSystem)
{
    Activate(hwnd ? TopLevelOf(hwnd) : nullptr, fromSystem, true);
}

void ApplicationActivationChanged(bool active)
{
    if (active)
        return;       // the window system activates a window of ours next
    SendCancelMode();
    Activate(nullptr, true, false);
}

void WindowTakesNoInput(HWND hwnd)
{
    if (g_menuMode.frame && IsSelfOrDescendant(hwnd, g_menuMode.frame))
        StopMenuKeyMode(true);
    if (g_capture && IsSelfOrDescendant(hwnd, g_capture))
        SendCancelMode();
}

void CancelModeForModalLoop()
{
    StopMenuKeyMode(true);
    SendCancelMode();
}

LRESULT DefaultSystemKey(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND top = TopLevelOf(hwnd);
    if (!top)
        return 0;
    if (message == WM_SYSKEYUP && wParam != 0 && wParam == g_keyMenuArmed) {
        g_keyMenuArmed = 0;
        SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
    } else if (message == WM_SYSCHAR && (static_cast<uintptr_t>(lParam) & (1u << 29)) && wParam != ' ') {
        SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
    }
    return 0;
}

void BeginMenuKeyMode(SMenuKeyMode mode)
{
    StopMenuKeyMode(true);
    g_menuMode = std::move(mode);
}

void EndMenuKeyMode()
{
    StopMenuKeyMode(false);
}

void WindowInputGone(HWND hwnd)
{
    if (g_menuMode.frame == hwnd)
        StopMenuKeyMode(false);
    if (g_pointerWindow == hwnd)
        g_pointerWindow = nullptr;
    if (g_capture == hwnd) {
        g_capture = nullptr;
        SyncPointerGrab();
    }
    if (g_focus == hwnd)
        g_focus = nullptr;
    if (g_active == hwnd)
        g_active = nullptr;
    if (g_lastPress.hwnd == hwnd)
        g_lastPress = SLastPress();
}

void WindowHiddenForActivation(HWND hwnd)
{
    if (g_active != hwnd)
        return;
    const SWndState* s = WindowState(hwnd);
    CWnd* owner = s ? LookupWindow(s->parent) : nullptr;
    Activate(owner && owner->IsWindowVisible() ? TopLevelOf(owner->GetSafeHwnd()) : nullptr, false, true);
}

void ForwardInputToWidget(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    QWidget* widget = WidgetOfWindow(hwnd);
    if (!widget)
        return;
    QObject* receiver = widget;
    const SCurrentInput* current = g_current.empty() ? nullptr : &g_current.back();
    const bool fromEvent = current && current->hwnd == hwnd && current->message == message && current->widget == widget;
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
        if (fromEvent) {
            receiver->event(current->event);
            return;
        }
        QEvent::Type type = QEvent::MouseMove;
        Qt::MouseButton button = Qt::NoButton;
        switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            type = QEvent::MouseButtonPress;
            button = Qt::LeftButton;
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            type = QEvent::MouseButtonPress;
            button = Qt::RightButton;
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            type = QEvent::MouseButtonPress;
            button = Qt::MiddleButton;
            break;
        case WM_LBUTTONUP:
            type = QEvent::MouseButtonRelease;
            button = Qt::LeftButton;
            break;
        case WM_RBUTTONUP:
            type = QEvent::MouseButtonRelease;
            button = Qt::RightButton;
            break;
        case WM_MBUTTONUP:
            type = QEvent::MouseButtonRelease;
            button = Qt::MiddleButton;
            break;
        default:
            break;
        }
        Qt::MouseButtons buttons;
        if (wParam & MK_LBUTTON)
            buttons |= Qt::LeftButton;
        if (wParam & MK_RBUTTON)
            buttons |= Qt::RightButton;
        if (wParam & MK_MBUTTON)
            buttons |= Qt::MiddleButton;
        Qt::KeyboardModifiers modifiers;
        if (wParam & MK_SHIFT)
            modifiers |= Qt::ShiftModifier;
        if (wParam & MK_CONTROL)
            modifiers |= Qt::ControlModifier;
        const CPoint client(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))),
                            static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam))));
        const CPoint offset = ClientOffset(hwnd);
        const QPointF local(client.x + offset.x, client.y + offset.y);
        const CPoint screen = ClientOrigin(hwnd) + CSize(client.x, client.y);
        QMouseEvent synthesized(type, local, QPointF(screen.x, screen.y), button, buttons, modifiers);
        receiver->event(&synthesized);
        return;
    }
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) {
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        const QEvent::Type type = down ? QEvent::KeyPress : QEvent::KeyRelease;
        if (fromEvent) {
            // The text comes as WM_CHAR; the key itself carries none.
            auto* original = static_cast<QKeyEvent*>(current->event);
            QKeyEvent key(type, original->key(), original->modifiers(), QString(), original->isAutoRepeat());
            receiver->event(&key);
            return;
        }
        const bool repeat = down && (static_cast<uintptr_t>(lParam) & (1u << 30));
        QKeyEvent key(type, QtKeyOfVirtualKey(static_cast<UINT>(wParam)), g_modifiers, QString(), repeat);
        receiver->event(&key);
        return;
    }
    if (message == WM_CHAR) {
        QString text;
        if (!CurrentCharText(hwnd, wParam, &text))
            text = TextOfCharCode(wParam);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        receiver->event(&key);
    }
}

bool CurrentCharText(HWND hwnd, WPARAM ch, QString* text)
{
    if (g_current.empty())
        return false;
    const SCurrentInput& current = g_current.back();
    if (current.hwnd != hwnd || current.message != WM_CHAR || current.charCode != ch || current.text.isEmpty())
        return false;
    *text = current.text;
    return true;
}

WPARAM CharCodeOf(char32_t character)
{
    const std::string utf8 = QString::fromStdU32String(std::u32string(1, character)).toStdString();
    const CString bytes = FromDisplayUtf8(utf8);
    if (bytes.GetLength() == 1)
        return static_cast<unsigned char>(bytes[0]);
    return character;
}

QString TextOfCharCode(WPARAM code)
{
    if (code < 0x100) {
        const std::string utf8 = ToDisplayUtf8(std::string(1, static_cast<char>(code)));
        return QString::fromStdString(utf8);
    }
    return QString::fromStdU32String(std::u32string(1, static_cast<char32_t>(code)));
}

namespace
{
struct SKeyPair
{
    int qt;
    UINT vk;
};

// Keys whose virtual key differs from their Qt key; letters, digits and the blank are equal.
const SKeyPair kKeys[] = {
    {Qt::Key_Escape, VK_ESCAPE},     {Qt::Key_Tab, VK_TAB},          {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Backspace, VK_BACK},    {Qt::Key_Return, VK_RETURN},    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Insert, VK_INSERT},     {Qt::Key_Delete, VK_DELETE},    {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_Clear, VK_CLEAR},       {Qt::Key_Home, VK_HOME},        {Qt::Key_End, VK_END},
    {Qt::Key_Left, VK_LEFT},         {Qt::Key_Up, VK_UP},            {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},         {Qt::Key_PageUp, VK_PRIOR},     {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_Shift, VK_SHIFT},       {Qt::Key_Control, VK_CONTROL},  {Qt::Key_Alt, VK_MENU},
    {Qt::Key_CapsLock, VK_CAPITAL},  {Qt::Key_NumLock, VK_NUMLOCK},  {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Help, VK_HELP},
    {Qt::Key_Semicolon, VK_OEM_1},   {Qt::Key_Colon, VK_OEM_1},      {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},     {Qt::Key_Comma, VK_OEM_COMMA},  {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},   {Qt::Key_Underscore, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_OEM_2},     {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},   {Qt::Key_AsciiTilde, VK_OEM_3}, {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},   {Qt::Key_Backslash, VK_OEM_5},  {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6}, {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},
    {Qt::Key_Exclam, '1'},           {Qt::Key_At, '2'},              {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},           {Qt::Key_Percent, '5'},         {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},        {Qt::Key_Asterisk, '8'},        {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
};
} // namespace

UINT VirtualKeyOfQtKey(int qtKey, bool keypad)
{
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return VK_NUMPAD0 + static_cast<UINT>(qtKey - Qt::Key_0);
        switch (qtKey) {
        case Qt::Key_Asterisk:
            return VK_MULTIPLY;
        case Qt::Key_Plus:
            return VK_ADD;
        case Qt::Key_Minus:
            return VK_SUBTRACT;
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return VK_DECIMAL;
        case Qt::Key_Slash:
            return VK_DIVIDE;
        default:
            break;
        }
    }
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) ||
        qtKey == Qt::Key_Space)
        return static_cast<UINT>(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(qtKey - Qt::Key_F1);
    for (const SKeyPair& pair : kKeys)
        if (pair.qt == qtKey)
            return pair.vk;
    return 0;
}

int QtKeyOfVirtualKey(UINT vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_SPACE)
        return static_cast<int>(vk);
    if (vk >= VK_F1 && vk <= VK_F24)
        return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return Qt::Key_0 + static_cast<int>(vk - VK_NUMPAD0);
    for (const SKeyPair& pair : kKeys)
        if (pair.vk == vk)
            return pair.qt;
    return Qt::Key_unknown;
}

// CWnd focus, capture and activation

CWnd* CWnd::SetFocus()
{
    const HWND old = g_focus;
    const HWND now = m_hWnd;
    if (!now)
        return LookupWindow(old);
    if (old == now)
        return this;
    // Focus in a dialog is what it gives back on activation.
    if (const HWND top = TopLevelOf(now); top && top != now) {
        if (SWndState* s = WindowState(top); s && s->isDialog)
            s->dialogFocus = now;
    }
    g_focus = now;
    if (old && IsWindow(old))
        ::SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(now), 0);
    if (g_focus == now && IsWindow(now)) {
        if (QWidget* widget = WidgetOfWindow(now))
            widget->setFocus(Qt::OtherFocusReason);
        ::SendMessage(now, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return LookupWindow(old);
}

CWnd* CWnd::GetFocus()
{
    return LookupWindow(g_focus);
}

CWnd* CWnd::SetCapture()
{
    const HWND old = g_capture;
    if (!m_hWnd || old == m_hWnd)
        return LookupWindow(old);
    const HWND self = m_hWnd;
    // Another window taking the capture ends the old one's mode.
    if (old && IsWindow(old))
        ::SendMessage(old, WM_CANCELMODE, 0, 0);
    if (IsWindow(self))
        g_capture = self;
    SyncPointerGrab();
    return LookupWindow(old);
}

CWnd* CWnd::GetCapture()
{
    return LookupWindow(g_capture);
}

CWnd* CWnd::SetActiveWindow()
{
    const HWND old = g_active;
    if (m_hWnd)
        Activate(TopLevelOf(m_hWnd), false, true);
    return LookupWindow(old);
}

CWnd* CWnd::GetActiveWindow()
{
    return LookupWindow(g_active);
}

BOOL ReleaseCapture()
{
    g_capture = nullptr;
    SyncPointerGrab();
    return TRUE;
}

HWND GetCapture()
{
    return g_capture;
}

HWND GetPointerGrabWindow()
{
    QWidget* grabber = QGuiApplication::platformName() != QLatin1String("offscreen") ? QWidget::mouseGrabber() : g_grab.data();
    return grabber ? WindowAtWidget(grabber) : nullptr;
}

HWND GetFocus()
{
    return g_focus;
}

SHORT GetKeyState(int vk)
{
    bool down = false;
    switch (vk) {
    case VK_SHIFT:
        down = g_modifiers & Qt::ShiftModifier;
        break;
    case VK_CONTROL:
        down = g_modifiers & Qt::ControlModifier;
        break;
    case VK_MENU:
        down = g_modifiers & Qt::AltModifier;
        break;
    default:
        break;
    }
    return down ? static_cast<SHORT>(0x8000) : 0;
}
