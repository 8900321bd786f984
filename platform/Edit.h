// CEdit: the "Edit" class, driving a Qt line edit. The text is the system's bytes; typed text
// reads as Windows-1252 where every character fits, else as UTF-8. The modified mark is set by
// typing and cleared by setting the text. Edits want the arrow keys and characters
// (WM_GETDLGCODE); EN_CHANGE goes to the parent whenever the text changes.
#pragma once

#include "platform/Wnd.h"

// Edit styles
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;       // shown on one line so far
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;

// Messages
constexpr UINT EM_GETSEL = 0x00B0;           // result: start | end << 16
constexpr UINT EM_SETSEL = 0x00B1;           // wParam start, lParam end; -1 end: to the end
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_REPLACESEL = 0x00C2;       // lParam: const char*
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_SETMARGINS = 0x00D3;       // wParam: EC_ flags, lParam: left | right << 16
constexpr UINT EM_GETMARGINS = 0x00D4;

constexpr UINT EC_LEFTMARGIN = 0x0001;
constexpr UINT EC_RIGHTMARGIN = 0x0002;

// Notifications
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;

class CEdit : public CWnd
{
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create("Edit", "", style, rect, parent, id);
    }

    BOOL GetModify() const { return static_cast<BOOL>(Self()->SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified)); }
    void SetSel(int start, int end) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
    void GetSel(int& start, int& end) const
    {
        const uintptr_t sel = static_cast<uintptr_t>(Self()->SendMessage(EM_GETSEL));
        start = LOWORD(sel);
        end = HIWORD(sel);
    }
    void ReplaceSel(const char* text) { SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text)); }
    void SetMargins(UINT left, UINT right)
    {
        SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(static_cast<WORD>(left), static_cast<WORD>(right)));
    }
    DWORD GetMargins() const { return static_cast<DWORD>(Self()->SendMessage(EM_GETMARGINS)); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly))); }
    void LimitText(int chars = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(chars)); }

private:
    CEdit* Self() const { return const_cast<CEdit*>(this); }
};
