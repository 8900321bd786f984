// CListBox: the "ListBox" class, a single-selection list on a Qt list widget. Items are the
// system's bytes, each with a data value. With LBS_NOTIFY, LBN_SELCHANGE goes to the parent
// when the operator changes the selection (a click on an item, the up and down keys), never
// for LB_SETCURSEL. With LBS_USETABSTOPS a "\t" in an item moves the rest of its text to the next
// tab stop: every 32 dialog units, or every multiple of the one stop set by LB_SETTABSTOPS.
#pragma once

#include "platform/String.h"
#include "platform/Wnd.h"

// Styles
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_USETABSTOPS = 0x0080;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;

// Messages
constexpr UINT LB_ADDSTRING = 0x0180;        // lParam: const char*; result: the index
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;        // -1: no selection; result: the index or LB_ERR
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;          // lParam: char* with room for LB_GETTEXTLEN + 1
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SETTABSTOPS = 0x0192;      // wParam: count (0: the default), lParam: const int* in dialog units
constexpr UINT LB_GETITEMRECT = 0x0198;      // lParam: CRect*, in client coordinates
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;

constexpr int LB_ERR = -1;

// Notifications
constexpr WORD LBN_SELCHANGE = 1;

class CListBox : public CWnd
{
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create("ListBox", "", style, rect, parent, id);
    }

    int AddString(const char* text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    int InsertString(int index, const char* text)
    {
        return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(int index) { return static_cast<int>(SendMessage(LB_DELETESTRING, static_cast<WPARAM>(index))); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(Self()->SendMessage(LB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(Self()->SendMessage(LB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
    int GetTextLen(int index) const { return static_cast<int>(Self()->SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
    // The item's text; empty for a bad index.
    void GetText(int index, CString& text) const;
    LONG_PTR GetItemData(int index) const { return Self()->SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)); }
    int SetItemData(int index, LONG_PTR data) { return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), data)); }
    int GetItemRect(int index, CRect* rect) const
    {
        return static_cast<int>(Self()->SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
    }
    // One tab stop (count 1) in dialog units; pixels = stop x 6 / 4.
    BOOL SetTabStops(int count, const int* stops)
    {
        return SendMessage(LB_SETTABSTOPS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(stops)) != 0;
    }

private:
    CListBox* Self() const { return const_cast<CListBox*>(this); }
};

// For tests: the x, counted from where the item's text begins, at which its part after the
// first tab is drawn; -1 without a tab, without tab stops or for a bad index.
int GetListBoxTabTextX(CWnd* list, int index);
