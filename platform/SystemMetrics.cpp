/*
 * Answers queries for system sizes, colours and timing with fixed values, so that drawing and
 * layout do not follow the desktop's theme. Only the screen size varies: it comes from the
 * override when one is set, else from Qt's primary screen.
 */
#include "platform/SystemMetrics.h"

#include "platform/SystemMetrics_p.h"

#include <QGuiApplication>
#include <QScreen>

namespace
{
// 0 means no override; the setter keeps both at 0 or both positive.
int g_screenCx = 0;
int g_screenCy = 0;

// The classic scheme the system's drawings were made with.
const COLORREF kColors[] = {
    RGB(192, 192, 192),  // SCROLLBAR
    RGB(0, 128, 128),    // BACKGROUND
    RGB(0, 0, 128),      // ACTIVECAPTION
    RGB(128, 128, 128),  // INACTIVECAPTION
    RGB(192, 192, 192),  // MENU
    RGB(255, 255, 255),  // WINDOW
    RGB(0, 0, 0),        // WINDOWFRAME
    RGB(0, 0, 0),        // MENUTEXT
    RGB(0, 0, 0),        // WINDOWTEXT
    RGB(255, 255, 255),  // CAPTIONTEXT
    RGB(192, 192, 192),  // ACTIVEBORDER
    RGB(192, 192, 192),  // INACTIVEBORDER
    RGB(128, 128, 128),  // APPWORKSPACE
    RGB(0, 0, 128),      // HIGHLIGHT
    RGB(255, 255, 255),  // HIGHLIGHTTEXT
    RGB(192, 192, 192),  // BTNFACE
    RGB(128, 128, 128),  // BTNSHADOW
    RGB(128, 128, 128),  // GRAYTEXT
    RGB(0, 0, 0),        // BTNTEXT
    RGB(192, 192, 192),  // INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // BTNHIGHLIGHT
    RGB(0, 0, 0),        // 3DDKSHADOW
    RGB(223, 223, 223),  // 3DLIGHT
    RGB(0, 0, 0),        // INFOTEXT
    RGB(255, 255, 225),  // INFOBK
};

int ScreenSize(bool width)
{
    const int forced = width ? g_screenCx : g_screenCy;
    if (forced > 0)
        return forced;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    // Qt gives the geometry in device-independent pixels, so a scaled display reports fewer than
    // its physical ones.
    return width ? screen->geometry().width() : screen->geometry().height();
}
} // namespace

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
        return ScreenSize(true);
    case SM_CYSCREEN:
        return ScreenSize(false);
    case SM_CYCAPTION:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXMINTRACK:
        return 136;
    case SM_CYMINTRACK:
        return 39;
    default:
        return 0;
    }
}

CSize ScreenSizeOverride()
{
    return CSize(g_screenCx, g_screenCy);
}

void SetScreenSizeOverride(int cx, int cy)
{
    // Both sizes must be positive to count: (800, 600) is taken, while (800, 0) clears the
    // override.
    g_screenCx = cx > 0 && cy > 0 ? cx : 0;
    g_screenCy = cx > 0 && cy > 0 ? cy : 0;
}

UINT GetDoubleClickTime()
{
    return 500;
}

COLORREF GetSysColor(int index)
{
    // The index is the position in kColors, so an entry added in the middle would shift the
    // colours after it. An index outside the table gives black.
    if (index < 0 || index >= static_cast<int>(sizeof kColors / sizeof kColors[0]))
        return RGB(0, 0, 0);
    return kColors[index];
}

int MulDiv(int a, int b, int c)
{
    // -1 reports a zero divisor or an overflow, but can also be a true quotient.
    if (c == 0)
        return -1;
    // Widened before multiplying, so the product of any two ints fits.
    const int64_t product = static_cast<int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const int64_t magnitude = (product < 0 ? -product : product);
    const int64_t divisor = c < 0 ? -static_cast<int64_t>(c) : c;
    // Adding half the divisor to the magnitude rounds halves away from zero: -7 * 1 / 2 gives (7 +
    // 1) / 2 = 4, then -4.
    const int64_t rounded = (magnitude + divisor / 2) / divisor;
    const int64_t result = negative ? -rounded : rounded;
    if (result > INT32_MAX || result < INT32_MIN)
        return -1;
    return static_cast<int>(result);
}

LONG GetDialogBaseUnits()
{
    // Horizontal unit in the low word, vertical in the high: 13 * 65536 + 6 = 851974.
    return static_cast<LONG>(MAKELPARAM(6, 13));
}
