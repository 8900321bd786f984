// The picture of a window as it shows, its controls and child windows included: for
// screenshots and for tests that look at what the operator sees.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CWnd;

class CWindowImage
{
public:
    // The window's widget rendered now; empty for a window that does not exist.
    explicit CWindowImage(CWnd* wnd);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    BOOL IsEmpty() const { return m_width == 0 || m_height == 0; }
    // The colour at a point of the picture; CLR_INVALID outside it.
    COLORREF GetPixel(int x, int y) const;
    // Writes the picture as a PNG file; FALSE when it is empty or cannot be written.
    BOOL SavePng(const CString& path) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<DWORD> m_pixels;     // 0xAARRGGBB, rows top down
};

// The whole screen as it shows now, written as a PNG file: for screenshots. On a display it is
// what the display shows, every program's windows included; offscreen it is the platform's own
// screen, our shown windows on black. Windows shown since the toolkit last ran are waited for
// (up to a second of real time) and every shown window of ours presents what it last drew;
// none of our messages or timers are delivered meanwhile, so taking the picture changes
// nothing. FALSE when the platform gives no picture of the whole screen or the file cannot be
// written.
BOOL SaveScreenPng(const CString& path);

// Lets the display show the windows shown since the toolkit last ran, up to a second of real
// time, delivering none of our messages or timers: a window manager frames and places them
// meanwhile, and the windows' places follow what it reports.
void WaitForShownWindowsOnDisplay();

// Where a window lies on the screen with the frame the window manager draws around a top-level
// window, as the display tells it: the window's rectangle, grown by what that frame reaches
// beyond it (nothing where no window manager frames the window or its frame lies within the
// window's own). Waits for the shown windows first (WaitForShownWindowsOnDisplay). FALSE for a
// window that does not exist.
BOOL GetFrameRectOnScreen(CWnd* wnd, CRect* rect);
// Whether the window manager has reported the frame it draws around the top-level window, so
// that the window's rectangle is that frame as shown.
BOOL IsFrameReported(CWnd* wnd);
