// CButton: the "Button" class, driving a Qt push button, check box or group box by its style.
// A push button sends BN_CLICKED when clicked, on Space (pressed and released) and, in a
// dialog, on Enter (the dialog manager's). Auto check boxes toggle on a click. The parent
// offers the notification to the button first (CWnd::OnChildNotify).
#pragma once

#include "platform/Wnd.h"

// Button styles (the low four bits are the kind)
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_3STATE = 0x0005;
constexpr DWORD BS_AUTO3STATE = 0x0006;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr DWORD BS_LEFTTEXT = 0x0020;
constexpr DWORD BS_ICON = 0x0040;            // a push button showing its icon instead of its text
constexpr DWORD BS_MULTILINE = 0x2000;
constexpr DWORD BS_NOTIFY = 0x4000;

// Messages
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;         // wParam: shown pressed
constexpr UINT BM_SETSTYLE = 0x00F4;         // wParam: the style (push and default push only)
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BM_GETIMAGE = 0x00F6;         // wParam: IMAGE_ICON; result: the icon
constexpr UINT BM_SETIMAGE = 0x00F7;         // wParam: IMAGE_ICON, lParam: HICON; result: the previous one

// Image kinds of BM_SETIMAGE and BM_GETIMAGE (buttons take icons only)
constexpr WPARAM IMAGE_ICON = 1;

// Check states, and the state bits of BM_GETSTATE
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT BST_INDETERMINATE = 2;
constexpr UINT BST_PUSHED = 4;
constexpr UINT BST_FOCUS = 8;

// Notifications
constexpr WORD BN_CLICKED = 0;

class CButton : public CWnd
{
public:
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create("Button", text, style, rect, parent, id);
    }

    int GetCheck() const { return static_cast<int>(Self()->SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    UINT GetState() const { return static_cast<UINT>(Self()->SendMessage(BM_GETSTATE)); }
    void SetState(BOOL pushed) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(pushed)); }
    UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
    void Click() { SendMessage(BM_CLICK); }
    // The icon of a BS_ICON push button, centred at its own size (cut to the button); NULL
    // shows none.
    HICON SetIcon(HICON icon)
    {
        return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
    }
    HICON GetIcon() const { return reinterpret_cast<HICON>(Self()->SendMessage(BM_GETIMAGE, IMAGE_ICON)); }

private:
    CButton* Self() const { return const_cast<CButton*>(this); }
};
