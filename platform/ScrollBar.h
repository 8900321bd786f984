// CScrollBar: the "ScrollBar" class, a Qt scroll bar whose thumb shows only the position the
// program sets. The operator's gestures reach the parent as WM_HSCROLL (SBS_HORZ) or WM_VSCROLL
// (SBS_VERT) with the bar as lParam: a click on an arrow or beside the thumb gives the line or
// page code, dragging the thumb SB_THUMBTRACK with the dragged position and, at the release,
// SB_THUMBPOSITION; every release of such a gesture ends with SB_ENDSCROLL. The position of
// the code travels in the high word of wParam (the thumb codes only). The bar never moves its
// thumb by itself: after a gesture it shows the program's position again.
#pragma once

#include "platform/Wnd.h"

// Scroll bar styles
constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;

// Messages
constexpr UINT SBM_SETPOS = 0x00E0;           // wParam: the position; result: the old one
constexpr UINT SBM_GETPOS = 0x00E1;
constexpr UINT SBM_SETRANGE = 0x00E2;         // wParam: minimum, lParam: maximum
constexpr UINT SBM_GETRANGE = 0x00E3;         // wParam, lParam: LPINT of minimum and maximum

class CScrollBar : public CWnd
{
public:
    static constexpr const char* kClassName = "ScrollBar";

    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create(kClassName, "", style, rect, parent, id);
    }

    // The position is kept within the range; the old position is returned.
    int SetScrollPos(int position, BOOL redraw = TRUE);
    int GetScrollPos() const;
    // The position is brought into the new range.
    void SetScrollRange(int minimum, int maximum, BOOL redraw = TRUE);
    void GetScrollRange(int* minimum, int* maximum) const;
};
