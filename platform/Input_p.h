// Input routing of the platform layer: Qt's mouse and key events become our messages, with
// focus, capture, activation and the cancel-mode notice. Private to platform .cpp files.
#pragma once

#include "platform/Messages.h"

#include <functional>

class QEvent;
class QWidget;

// Installs the application's key filter (once).
void InstallInputFilter();

// A mouse event of a window's widget; true when the event is finished with.
bool HandleWidgetMouseEvent(HWND hwnd, QWidget* widget, QEvent* event);
// The window system activated or deactivated a top-level window's widget.
void HandleSystemActivation(HWND hwnd, bool active);

// hwnd can take no input from now on (it is being disabled, hidden or minimised): the capture
// window, when it is hwnd or lies below it, gets WM_CANCELMODE, and the menu bar's keyboard mode
// of a frame there ends.
void WindowTakesNoInput(HWND hwnd);
// Sends WM_CANCELMODE to the capture window, if there is one (a modal loop starts).
void CancelModeForModalLoop();

// Activation by the window system or a test: the top-level window (NULL: none) becomes the
// active one. The application losing activation deactivates its active window and sends the
// capture window WM_CANCELMODE.
void ActivateTopLevel(HWND hwnd, bool fromSystem);
void ApplicationActivationChanged(bool active);

// A window is being destroyed: it loses capture, focus and activation without notices.
void WindowInputGone(HWND hwnd);
// A top-level window was hidden: activation passes to its owner when that is shown.
void WindowHiddenForActivation(HWND hwnd);

// The default handling of WM_SYSKEYDOWN, WM_SYSKEYUP and WM_SYSCHAR (DefWindowProc): the release
// of F10, or of Alt pressed alone, sends the window's top-level window WM_SYSCOMMAND SC_KEYMENU
// with 0, a character typed with Alt sends it with the character.
LRESULT DefaultSystemKey(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A frame's menu bar selected from the keyboard while no popup shows: every key message goes to
// key in place of the focus window (msg.hwnd is the focus window), as the menu's own loop takes
// them, until EndMenuKeyMode. A mouse press, a change of the active window, a modal loop, the
// frame disabled, hidden or minimised, or its end ends it too, and then runs end.
struct SMenuKeyMode
{
    HWND frame = nullptr;
    std::function<void(const MSG&)> key;
    std::function<void()> end;
};
void BeginMenuKeyMode(SMenuKeyMode mode);
// Ends it without running end.
void EndMenuKeyMode();

// The class procedure of a Qt-driven control passes an input message on to its widget: the
// Qt event it came from, or one built from the message.
void ForwardInputToWidget(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The text of the WM_CHAR being handled, when it came from a Qt key event (else empty).
bool CurrentCharText(HWND hwnd, WPARAM ch, class QString* text);

// The character code of WM_CHAR for a typed character, and the text of a code: the
// Windows-1252 byte where the character has one, else its Unicode code point.
WPARAM CharCodeOf(char32_t character);
class QString TextOfCharCode(WPARAM code);

// Virtual keys and Qt keys, both ways (0 / Qt::Key_unknown when there is none).
UINT VirtualKeyOfQtKey(int qtKey, bool keypad);
int QtKeyOfVirtualKey(UINT vk);
