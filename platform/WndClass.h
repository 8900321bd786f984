// Window classes: a name, a class procedure, class styles, extra window bytes, and the cursor,
// background brush and icon of every window of the class. The layer's own classes are "Button",
// "Edit", "Static" and "ComboBox" (they drive Qt widgets; see the control headers), its dialog
// class and its default class (NULL or ""), a plain window with double clicks, the arrow cursor
// and no background. Names compare without case.
#pragma once

#include "platform/Messages.h"
#include "platform/Types.h"

struct WNDCLASS
{
    UINT style = 0;                          // CS_ flags
    WNDPROC lpfnWndProc = nullptr;           // NULL: DefWindowProc
    int cbClsExtra = 0;
    int cbWndExtra = 0;                      // zero-filled extra bytes per window (GetWindowLongPtr)
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;               // NULL: the arrow
    // NULL: no background; the window is transparent (its surface is composed over its
    // parent's). A system colour index + 1 stands for that colour's brush.
    HBRUSH hbrBackground = nullptr;
    const char* lpszClassName = nullptr;
};

// Registers a class; the name is copied. FALSE for an empty name or one already registered.
BOOL RegisterClass(const WNDCLASS* wndClass);
// The class of that name (with its name pointing to the layer's copy); FALSE when unknown.
BOOL GetClassInfo(const char* className, WNDCLASS* wndClass);

// A class with these values and DefWindowProc, named after the values, so that equal values
// share one class. The name stays valid for the whole run.
const char* RegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                             HICON icon = nullptr);

// The system's cursors
constexpr UINT IDC_ARROW = 32512;
constexpr UINT IDC_IBEAM = 32513;
constexpr UINT IDC_WAIT = 32514;
constexpr UINT IDC_CROSS = 32515;
constexpr UINT IDC_UPARROW = 32516;
constexpr UINT IDC_SIZENWSE = 32642;
constexpr UINT IDC_SIZENESW = 32643;
constexpr UINT IDC_SIZEWE = 32644;
constexpr UINT IDC_SIZENS = 32645;
constexpr UINT IDC_SIZEALL = 32646;
constexpr UINT IDC_NO = 32648;
constexpr UINT IDC_HAND = 32649;

// One of the cursors above; NULL for another id.
HCURSOR LoadStandardCursor(UINT id);
