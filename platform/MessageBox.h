// Modal message boxes. While one is open its nested loop keeps posted messages and timers
// running (CModalLoop). Tests install a responder, which answers in place of the user.
#pragma once

#include "platform/Messages.h"
#include "platform/String.h"

#include <functional>
#include <vector>

class CWnd;

// Buttons
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
// Default button
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;
// Modality (every box is modal to the application)
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;

// Shows the box and returns the id of the button chosen (IDOK, IDCANCEL, IDYES, ...). owner
// NULL: the main window; caption NULL: the application's name. A box ended by a quit request
// (or asked for while one is pending) gives MessageBoxCancelAnswer.
int ShowMessageBox(CWnd* owner, const char* text, const char* caption, UINT type);

// A box of the application: owned by the main window, captioned with the application's name.
int AppMessageBox(const char* text, UINT type = MB_OK);

// The answer of a box ended without a choice: Cancel where the box has it, else No, Abort or OK.
int MessageBoxCancelAnswer(UINT type);

// Answers in place of the user: called with the text, the caption and the type, on behalf
// of the owner, and returns the button id. Empty: boxes are shown. Returns the previous one.
using MessageBoxResponder = std::function<int(const CString& text, const CString& caption, UINT type)>;
MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder);

// The desktop's beep for a message type (MB_ICONxxx, MB_OK, or 0xFFFFFFFF for the simple beep).
BOOL MessageBeep(UINT type);
// Test support: the type of every beep since the last clear, oldest first.
const std::vector<UINT>& GetBeepLog();
void ClearBeepLog();
