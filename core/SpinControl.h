// CSpinControl: the small two-arrow control inside the right edge of an entry field. It is a
// window class of its own ("VT_SpinControl") whose procedure keeps the control's state in the
// window's extra word, so any window of that class works, whoever made it. A press on one half
// sends the associate window a scroll message (line up for the upper or left half, line down for
// the other), again after 400 ms and then every 50 ms while the pointer stays in that half.
#pragma once

#include "platform/Types.h"
#include "platform/Wnd.h"

// Style bits of the control (low bits of the window style)
// Bit 0 set: vertical (upper and lower half), clear: horizontal (left and right half). Bit 1 is
// dropped when bit 0 is set.
constexpr DWORD SPS_VERTICAL = 0x0001;
constexpr DWORD SPS_FLAG = 0x0004;           // a flag kept for the owner, no effect of its own

// Messages of the control
constexpr UINT SPM_SETASSOCIATE = WM_USER + 1;   // wParam: HWND; result: the old one, -1 for no window
constexpr UINT SPM_GETASSOCIATE = WM_USER + 2;
constexpr UINT SPM_SETFLAG = WM_USER + 7;        // wParam non-zero sets SPS_FLAG; result: 0 or 1 before
constexpr UINT SPM_GETFLAG = WM_USER + 8;        // result: 0 or SPS_FLAG
constexpr UINT SPM_SETCOLOR = WM_USER + 11;      // wParam: index, lParam: colour; result: the previous
constexpr UINT SPM_GETCOLOR = WM_USER + 12;      // wParam: index

// Colour indexes; a stored colour of -1 (0xFFFFFFFF) stands for the default.
constexpr int SPC_FACE = 0;        // default: button face
constexpr int SPC_ARROW = 1;       // button text
constexpr int SPC_SHADOW = 2;      // button shadow
constexpr int SPC_HIGHLIGHT = 3;   // white
constexpr int SPC_FRAME = 4;       // window frame
constexpr int SPC_COUNT = 5;
constexpr COLORREF SPC_DEFAULT = 0xFFFFFFFF;

// Notification codes of the command messages that SPM_SETASSOCIATE sends
constexpr WORD SPN_ASSOCIATED = 1;   // to the new associate
constexpr WORD SPN_RELEASED = 2;     // to the old one

// Timers of the auto-repeat
constexpr UINT_PTR SPIN_DELAY_TIMER = 500;
constexpr UINT_PTR SPIN_REPEAT_TIMER = 501;
constexpr UINT SPIN_DELAY_MS = 400;
constexpr UINT SPIN_REPEAT_MS = 50;

constexpr const char* SPIN_CLASS_NAME = "VT_SpinControl";

class CSpinControl : public CWnd
{
public:
    // Registers the window class on first use.
    CSpinControl();
    ~CSpinControl() override;

    // A child window of the class, without caption; WS_CHILD is implied.
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);

    HWND SetAssociate(HWND associate) { return reinterpret_cast<HWND>(SendMessage(SPM_SETASSOCIATE, reinterpret_cast<WPARAM>(associate))); }
    HWND GetAssociate() { return reinterpret_cast<HWND>(SendMessage(SPM_GETASSOCIATE)); }
    COLORREF SetColor(int index, COLORREF color) { return static_cast<COLORREF>(SendMessage(SPM_SETCOLOR, static_cast<WPARAM>(index), static_cast<LPARAM>(color))); }
    COLORREF GetColor(int index) { return static_cast<COLORREF>(SendMessage(SPM_GETCOLOR, static_cast<WPARAM>(index))); }

    // Registers the class once per run (also done by the constructor).
    static void RegisterSpinClass();
};
