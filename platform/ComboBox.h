// CComboBox: the "ComboBox" class, driving a Qt combo box. The drop-down list style shows a
// list to choose from; the plain drop-down style also has an edit field. Items are the system's
// bytes. The window is as high as its selection field (21 px, whatever height it is created
// with; the rest of that height is the list's). CBN_SELCHANGE goes to the parent when the user
// changes the selection, never for CB_SETCURSEL.
#pragma once

#include "platform/String.h"
#include "platform/Wnd.h"

// Styles
constexpr DWORD CBS_SIMPLE = 0x0001;         // shown as a drop-down list
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;

// Messages
constexpr UINT CB_ADDSTRING = 0x0143;        // lParam: const char*; result: the index
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;        // lParam: char* with room for CB_GETLBTEXTLEN + 1
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SETCURSEL = 0x014E;        // -1: no selection; result: the index or CB_ERR
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;  // wParam: the index to search after (-1: all)

constexpr int CB_ERR = -1;

// Notifications
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_SETFOCUS = 3;
constexpr WORD CBN_KILLFOCUS = 4;

class CComboBox : public CWnd
{
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create("ComboBox", "", style, rect, parent, id);
    }

    int AddString(const char* text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    int InsertString(int index, const char* text)
    {
        return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(int index) { return static_cast<int>(SendMessage(CB_DELETESTRING, static_cast<WPARAM>(index))); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(Self()->SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(Self()->SendMessage(CB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    int GetLBTextLen(int index) const { return static_cast<int>(Self()->SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
    void GetLBText(int index, CString& text) const;
    int FindStringExact(int after, const char* text) const
    {
        return static_cast<int>(Self()->SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
    }
    int SelectString(int after, const char* text)
    {
        return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
    }
    LONG_PTR GetItemData(int index) const { return Self()->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)); }
    int SetItemData(int index, LONG_PTR data) { return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), data)); }

private:
    CComboBox* Self() const { return const_cast<CComboBox*>(this); }
};
