// Dialog data exchange: DoDataExchange moves values between a dialog's controls and its members
// in one direction (m_bSaveAndValidate: from the controls). A control that is missing or holds
// no valid value fails the exchange: a text that is no number is reported in a message box, the
// focus goes to the control, and UpdateData returns FALSE, leaving the rest untouched.
#pragma once

#include "platform/String.h"
#include "platform/Wnd.h"

// Thrown by CDataExchange::Fail; UpdateData catches it.
struct CUserException
{
};

class CDataExchange
{
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    // The control of that id, remembered for Fail; fails the exchange when there is none.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Ends the exchange as failed: the last prepared control gets the focus (an edit with all
    // its text selected).
    [[noreturn]] void Fail();

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

private:
    HWND m_lastControl = nullptr;
    bool m_lastIsEdit = false;
};

// A check box: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
void DDX_Check(CDataExchange* dx, int id, int& value);
// An edit's text; as a number, the whole text (blanks around it aside) must be one, in the
// C locale: a 32-bit integer, or a finite double (written back with 15 significant digits).
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
// The selected index of a combo box (-1: none).
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
