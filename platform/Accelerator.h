// Keyboard accelerator tables: a key with its modifiers gives a command. A top-level window
// that has a table (CWnd::SetAcceleratorTable) translates with it in its PreTranslateMessage;
// others (the panels) pass keys to the main window's table themselves.
#pragma once

#include "platform/Handles.h"
#include "platform/Messages.h"
#include "platform/Types.h"

// One entry: FVIRTKEY with a virtual key, matched on WM_KEYDOWN and WM_SYSKEYDOWN with exactly
// the modifiers FSHIFT, FCONTROL and FALT given; without FVIRTKEY a character, matched on
// WM_CHAR and WM_SYSCHAR.
struct ACCEL
{
    BYTE fVirt = 0;
    WORD key = 0;
    WORD cmd = 0;
};

// Copies the entries; NULL for none.
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);

// When the message is a key of the table: sends the window WM_COMMAND (command, 1) and returns
// TRUE. FALSE, doing nothing, for other messages, an unknown table, and a window that is gone
// or disabled.
BOOL TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);
