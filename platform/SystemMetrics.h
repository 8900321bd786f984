// Fixed metrics and colours of the platform layer. Layouts of the system's windows and the
// drawings its tests check depend on these numbers, so none of them comes from the desktop:
// the frame widths, the dialog base units and the colours are constants; only the screen size
// is the primary screen's (and tests may set it).
#pragma once

#include "platform/Messages.h"
#include "platform/Types.h"

// GetSystemMetrics indexes
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;          // 19
constexpr int SM_CXBORDER = 5;           // 1
constexpr int SM_CXICON = 11;            // 32
constexpr int SM_CYICON = 12;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;         // 3
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXFIXEDFRAME = SM_CXDLGFRAME;
constexpr int SM_CYFIXEDFRAME = SM_CYDLGFRAME;
constexpr int SM_CXFRAME = 32;           // 4
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXSIZEFRAME = SM_CXFRAME;
constexpr int SM_CYSIZEFRAME = SM_CYFRAME;
constexpr int SM_CXDOUBLECLK = 36;       // 4
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;            // 2
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXMINTRACK = 34;        // 136: no framed top-level window is narrower
constexpr int SM_CYMINTRACK = 35;        // 39

// 0 for an index not listed above.
int GetSystemMetrics(int index);

// Tests set the primary screen's size (GetScreenAreas then gives one screen of that size, wholly
// available, Screens.h); 0, 0 goes back to the real one.
void SetScreenSizeOverride(int cx, int cy);

// The double-click time in ms on the platform clock (500).
UINT GetDoubleClickTime();

// System colour indexes
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;

// The fixed colour table: BTNFACE 192,192,192; BTNSHADOW 128,128,128; BTNTEXT and WINDOWFRAME
// black; BTNHIGHLIGHT white; the others as the classic desktop scheme. Black for an unknown index.
COLORREF GetSysColor(int index);

// a * b / c rounded to the nearest integer (halves away from zero), in 64 bits; -1 when c is 0.
int MulDiv(int a, int b, int c);

// The dialog base units: 6 wide, 13 high (low and high word). Nothing is measured from fonts.
LONG GetDialogBaseUnits();
