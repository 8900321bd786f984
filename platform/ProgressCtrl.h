// CProgressCtrl: the "msctls_progress32" class, a Qt progress bar without text. The range is
// 0 to 100 unless set; positions outside it are limited to it.
#pragma once

#include "platform/Wnd.h"

// Messages
constexpr UINT PBM_SETRANGE = WM_USER + 1;   // lParam: MAKELPARAM(lower, upper); result: the old range
constexpr UINT PBM_SETPOS = WM_USER + 2;     // wParam: the position; result: the old one
constexpr UINT PBM_GETPOS = WM_USER + 8;

class CProgressCtrl : public CWnd
{
public:
    static constexpr const char* kClassName = "msctls_progress32";

    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create(kClassName, "", style, rect, parent, id);
    }

    void SetRange(short lower, short upper)
    {
        SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(lower), static_cast<WORD>(upper)));
    }
    int SetPos(int position) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position))); }
    int GetPos() const { return static_cast<int>(const_cast<CProgressCtrl*>(this)->SendMessage(PBM_GETPOS)); }
};
