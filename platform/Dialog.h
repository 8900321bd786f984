// Dialogs from templates, and the dialog manager.
//
// A template is a C++ table registered under its id: caption, rectangle and style, and the
// controls {class, text, id, x, y, cx, cy, style, extended style}, in tab order. Each control's
// kind follows from its class and style (WndClass.h), so a new kind only needs its class. All
// values are dialog units; the base units are fixed at 6 x 13, so x and cx map to
// MulDiv(v, 6, 4) and y and cy to MulDiv(v, 13, 8), each value on its own; the template's size
// is the client area's. Edits with WS_BORDER get the client edge instead.
//
// The dialog manager (IsDialogMessage) acts on the keys the focus control does not claim through
// WM_GETDLGCODE: Tab and Shift+Tab move through the WS_TABSTOP controls in template order,
// arrows through the controls of a WS_GROUP group; Enter clicks the focused push button, else
// the default push button, else gives IDOK, and does nothing when that button is disabled;
// Escape gives IDCANCEL, as does the close box.
#pragma once

#include "platform/Wnd.h"

#include <span>

class CDataExchange;
class CModalLoop;

// Dialog styles
constexpr DWORD DS_ABSALIGN = 0x0001;       // the position is on the screen, not the owner's
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;         // centred over the owner

// Messages
constexpr UINT DM_GETDEFID = WM_USER + 0;   // result: id | DC_HASDEFID << 16, or 0
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

struct SDialogItem
{
    const char* className = nullptr;
    const char* text = nullptr;
    int id = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    DWORD style = 0;             // WS_CHILD is implied
    DWORD exStyle = 0;
};

struct SDialogTemplate
{
    UINT id = 0;
    const char* caption = nullptr;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::span<const SDialogItem> items;
};

// Registers a template under its id, copying it; replaces one of the same id.
void RegisterDialogTemplate(const SDialogTemplate& dialogTemplate);
BOOL IsDialogTemplateRegistered(UINT id);
// The client area in pixels that a dialog made from the registered template has; 0, 0 for none.
CSize DialogTemplateClientSize(UINT id);

// Dialog units to pixels, each value on its own.
void MapDialogRect(CRect* rect);

// The dialog manager for the dialog hwnd: TRUE when it took the message.
BOOL IsDialogMessage(HWND dialog, MSG* msg);

class CDialog : public CWnd
{
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_templateId(templateId), m_parentWnd(parent) {}
    ~CDialog() override;

    // A modeless dialog: owned by the top-level window of parent (NULL: the main window), or a
    // child of parent for a WS_CHILD template. Modeless dialogs are tool windows. OnInitDialog
    // runs inside, before the dialog shows (a template with WS_VISIBLE shows it after).
    // FALSE, with no window made, for an unknown template or control class.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL Create() { return Create(m_templateId, m_parentWnd); }

    // A modal dialog: made as Create does, then its owner (only that window) is disabled and
    // the dialog shown and run in a nested loop (ModalLoop.h) until EndDialog; the owner is
    // enabled again before the dialog is destroyed. Returns the EndDialog value; IDCANCEL when
    // the loop ended otherwise (the dialog destroyed, a quit request); -1 with no window made
    // for an unknown template or control class.
    virtual INT_PTR DoModal();

    // Ends a modal dialog's loop with the result; hides a modeless dialog.
    void EndDialog(int result);

    // Runs inside Create and DoModal before the dialog shows: the base loads the data
    // (UpdateData(FALSE)). TRUE puts the focus on the first tab stop.
    virtual BOOL OnInitDialog();

    // Data exchange between the controls and the dialog's members (DataExchange.h): TRUE takes
    // the controls' data, FALSE fills the controls. FALSE when an exchange failed.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    BOOL IsDialogMessage(MSG* msg) { return ::IsDialogMessage(GetSafeHwnd(), msg); }
    void NextDlgCtrl();
    void PrevDlgCtrl();
    void GotoDlgCtrl(CWnd* control);
    void SetDefID(UINT id);
    DWORD GetDefID() const;
    void MapDialogRect(CRect* rect) const { ::MapDialogRect(rect); }
    UINT GetTemplateId() const { return m_templateId; }
    BOOL IsModal() const { return m_loop != nullptr; }
    // While DoModal runs: what it is to return, IDCANCEL until EndDialog gives a value; -1
    // outside DoModal. A modal script reads here how its dialog was ended.
    INT_PTR GetModalResult() const { return m_result ? *m_result : -1; }

protected:
    // Enter without a button of its own and the OK button: UpdateData(TRUE), then, when that
    // succeeded, EndDialog(IDOK).
    virtual void OnOK();
    // Escape, the close box and the Cancel button: EndDialog(IDCANCEL).
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* dx);

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool Build(UINT templateId, CWnd* parent, bool modal, HWND* owner);

    UINT m_templateId = 0;
    CWnd* m_parentWnd = nullptr;
    CModalLoop* m_loop = nullptr;            // the running DoModal's loop
    INT_PTR* m_result = nullptr;             // where EndDialog puts the running DoModal's result
};
