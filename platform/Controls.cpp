/*
 * Sends a control's notifications to its parent as WM_COMMAND, and strips mnemonic marks from
 * control texts before Qt shows them.
 */
#include "platform/Controls_p.h"

#include "platform/QtText_p.h"
#include "platform/Wnd_p.h"

void NotifyParent(HWND control, WORD code)
{
    const SWndState* s = WindowState(control);
    if (!s || !s->isChild)
        return;
    SendMessage(s->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(s->id), code), reinterpret_cast<LPARAM>(control));
}

namespace
{
CString WithoutMnemonics(const CString& text, bool keepDoubled)
{
    CString result;
    const int length = text.GetLength();
    // "&Save && E&xit" becomes "Save && Exit" for a button and "Save & Exit" for a label; a single
    // & at the end is dropped too.
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != '&') {
            result += c;
            continue;
        }
        if (i + 1 < length && text[i + 1] == '&') {
            result += keepDoubled ? "&&" : "&";
            ++i;
        }
    }
    return result;
}
} // namespace

QString ButtonDisplayText(const CString& text)
{
    return ToQString(WithoutMnemonics(text, true));
}

QString LabelDisplayText(const CString& text)
{
    return ToQString(WithoutMnemonics(text, false));
}
