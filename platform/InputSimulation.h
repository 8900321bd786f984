// Test support: input as the user gives it, through the same paths as real Qt events, and the
// pixels a window shows. Keys go to the popup menu that shows, else to the focus window (else
// the active window), mouse input to the given window's widget, whence capture may route it elsewhere. Every function returns
// FALSE when it could not deliver. Time is the platform clock's: two clicks at the same manual
// time are a double click.
#pragma once

#include "platform/ImageCapture.h"
#include "platform/Messages.h"
#include "platform/Types.h"

#include <cstdint>
#include <initializer_list>

class CToolBar;
class CWnd;

// A key with FSHIFT, FCONTROL and FALT modifiers. KeyDown with autoRepeat is a repeat of a
// held key. A key that types (letters, digits, the blank and punctuation) brings its text, also
// with Alt; with Ctrl it brings none.
BOOL SimulateKeyDown(UINT vk, BYTE modifiers = 0, BOOL autoRepeat = FALSE);
BOOL SimulateKeyUp(UINT vk, BYTE modifiers = 0);
BOOL SimulateKey(UINT vk, BYTE modifiers = 0);          // down, then up
// Types a UTF-8 text, one key (down and up) per character.
BOOL SimulateText(const char* utf8);

// Mouse input at a client point of the window: WM_MOUSEMOVE, WM_xBUTTONDOWN or WM_xBUTTONUP
// as the message (a second press soon after is a double click, as from a mouse), with MK_SHIFT
// and MK_CONTROL in keys, and the buttons still held for a move.
BOOL SimulateMouse(CWnd* wnd, UINT message, CPoint point, UINT keys = 0);
BOOL SimulateClick(CWnd* wnd, CPoint point);             // left down and up
BOOL SimulateClick(CWnd* wnd);                           // at the client area's centre
BOOL SimulateDoubleClick(CWnd* wnd, CPoint point);

// Scroll gestures on a scroll bar (ScrollBar.h): a click, press and release, on the part that
// gives the code (the line and page codes), and a drag of the thumb from its centre through
// the places of the positions, released at the last one when release is set (else the left
// button stays down).
BOOL SimulateScrollClick(CWnd* bar, UINT code);
BOOL SimulateThumbDrag(CWnd* bar, std::initializer_list<int> positions, BOOL release = TRUE);

// A click on the toolbar button of the command, at its centre, and the pointer resting there
// (the bar then shows the button's tool tip); FALSE when the bar holds no such button.
BOOL SimulateToolBarClick(CToolBar* bar, UINT command);
BOOL SimulateToolBarHover(CToolBar* bar, UINT command);

// The window system activating a top-level window (NULL: none of ours), and the application
// losing or getting the activation.
void SimulateActivation(CWnd* topLevel);
void SimulateApplicationActivation(BOOL active);
// A click on a top-level window's close box.
BOOL SimulateCloseBox(CWnd* topLevel);
// The operator dragging a top-level window's sizing border: the outer size becomes cx by cy
// with the top-left corner kept, and WM_SIZE with the new client size comes at once.
BOOL SimulateOperatorResize(CWnd* topLevel, int cx, int cy);

// The window whose widget holds the pointer grab (the capture window while one holds the
// capture); NULL when nothing of ours grabs the pointer. The offscreen platform has no pointer
// to grab: there it is the window the layer would have grab it.
HWND GetPointerGrabWindow();

// The colour shown at a client point of the window's surface (a transparent pixel shows its
// parent's); CLR_INVALID (0xFFFFFFFF) outside what the surface holds (a child's holds what lies
// inside its top-level window's client area) or for a window without surface.
COLORREF GetWindowPixel(CWnd* wnd, CPoint point);

// From now on a window surface of more than bytes cannot be had, as when the system refuses
// its memory; 0 lifts the limit. Surfaces made before keep their pixels.
void SetSurfaceByteLimit(uint64_t bytes);

// How many times the window has begun painting (BeginPaint) since it was made; 0 for a dead one.
ULONG GetPaintCount(CWnd* wnd);
// The window owes drawing (CWnd::OweDrawing) not done yet; FALSE for a dead one. Asks
// nothing of the window.
BOOL IsDrawingOwed(CWnd* wnd);

// The window's client area as it shows, with its visible descendants (surfaces of our own,
// child frames, Qt-driven controls) composed in; on our own windows each pixel equals
// GetWindowPixel. Empty for a dead window.
SRgbImage GetWindowImage(CWnd* wnd);
// The same as a PNG file; FALSE when it cannot be written.
BOOL WriteWindowPng(CWnd* wnd, const char* path);
