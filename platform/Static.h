// CStatic: a static text window, a child of the class "STATIC". Hidden ones with a text, an id
// and a rectangle serve as the system's timer windows.
#pragma once

#include "platform/Wnd.h"

class CStatic : public CWnd
{
public:
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id = 0xFFFF)
    {
        return CWnd::Create("STATIC", text, style, rect, parent, id);
    }
};
