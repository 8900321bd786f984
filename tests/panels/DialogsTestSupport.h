// The operator's hands in a modal dialog: the modal script, clicks, typing and reading.
#pragma once

#include "platform/Dialog.h"
#include "platform/Edit.h"
#include "platform/InputSimulation.h"
#include "platform/ModalLoop.h"

#include <functional>

// Runs the operation (which runs its modal dialog) with the script acting in the first modal
// dialog it opens; nested dialogs go to `nested` when given.
inline int RunWithScript(const std::function<int()>& operation, const std::function<void(CDialog*)>& act,
                         const std::function<void(CDialog*)>& nested = {})
{
    int depth = 0;
    CModalScriptScope script([&](CWnd* wnd, CModalLoop&) {
        auto* dialog = static_cast<CDialog*>(wnd);
        if (depth++ == 0 || !nested)
            act(dialog);
        else
            nested(dialog);
        --depth;
    });
    return operation();
}

inline void ClickItem(CDialog* dialog, int id)
{
    SimulateClick(dialog->GetDlgItem(id));
}
// Radio buttons and check boxes are clicked on their box, at their left.
inline void ClickBox(CDialog* dialog, int id)
{
    SimulateClick(dialog->GetDlgItem(id), CPoint(6, 8));
}
// Types over the whole text of an edit, as the operator would.
inline void TypeInto(CDialog* dialog, int id, const char* text)
{
    CWnd* edit = dialog->GetDlgItem(id);
    edit->SetFocus();
    edit->SendMessage(EM_SETSEL, 0, -1);
    SimulateText(text);
}
inline CString ItemText(CDialog* dialog, int id)
{
    CWnd* item = dialog->GetDlgItem(id);
    return item ? item->GetWindowText() : CString("<missing>");
}
inline bool ItemEnabled(CDialog* dialog, int id)
{
    CWnd* item = dialog->GetDlgItem(id);
    return item && item->IsWindowEnabled();
}
