// CToolBar: a bar of buttons with images, drawn by the layer: flat buttons that rise under the
// pointer, checked buttons drawn pressed, disabled ones greyed, separators as gaps, and a
// gripper at the start. A separator may be widened to host a control (a combo box), which
// sends its notifications to the bar. The pointer on a button shows the command's prompt in
// the frame's status bar and its tool tip; a click sends the command to the frame.
//
// Made in a window that is no frame (a dialog), the bar is placed by its owner
// (RepositionBars), a click sends WM_COMMAND with the button's command to the owner, and the
// owner gives the tool tips on WM_NOTIFY TTN_NEEDTEXT. A button may show a text in place of
// an image. Enabled, checked, pressed and text are the program's: mouse input never changes
// them.
#pragma once

#include "platform/ControlBar.h"

#include <functional>
#include <span>
#include <vector>

class CDC;

// Button styles
constexpr UINT TBBS_BUTTON = 0x0000;
constexpr UINT TBBS_SEPARATOR = 0x0001;
constexpr UINT TBBS_CHECKED = 0x0100;
constexpr UINT TBBS_PRESSED = 0x0200;
constexpr UINT TBBS_DISABLED = 0x0400;
// Window style of flat buttons
constexpr DWORD TBSTYLE_FLAT = 0x0800;

// Draws image index (counting the buttons, not the separators) with its top-left corner at the
// point.
using ToolBarImagePainter = std::function<void(CDC& dc, int image, CPoint topLeft)>;

// A toolbar resource: the commands of its items (0: a separator), the image size and the
// artist of its images. Copied.
void RegisterToolBarResource(UINT id, std::span<const UINT> commands, CSize imageSize, ToolBarImagePainter painter);

class CToolBar : public CControlBar
{
public:
    // A bar at the frame's top (barStyle CBRS_ flags; ctrlStyle TBSTYLE_FLAT).
    BOOL CreateEx(CFrameWnd* frame, DWORD ctrlStyle = TBSTYLE_FLAT, DWORD style = WS_CHILD | WS_VISIBLE,
                  DWORD barStyle = CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    // A bar in a window that is no frame, at the top of its client area by default.
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, DWORD barStyle, UINT id = AFX_IDW_TOOLBAR);
    // FALSE for an unknown resource.
    BOOL LoadToolBar(UINT id);

    void SetSizes(CSize button, CSize image);
    void SetHeight(int height);
    CSize GetButtonSize() const { return m_buttonSize; }
    int GetHeight() const { return m_height; }

    int GetCount() const { return static_cast<int>(m_items.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    // Rectangle in the bar's client coordinates; empty for a bad index.
    void GetItemRect(int index, CRect* rect) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    // A separator's width is the iImage argument of the original call.
    void SetButtonInfo(int index, UINT id, UINT style, int width);

    // The text a button shows (centred, in the dialog font) in place of its image; "" for none.
    BOOL SetButtonText(int index, const char* text);
    CString GetButtonText(int index) const;
    // The states of the button of a command; FALSE for a command the bar does not hold.
    BOOL EnableButton(UINT id, BOOL enable = TRUE);
    BOOL CheckButton(UINT id, BOOL check = TRUE);
    BOOL PressButton(UINT id, BOOL press = TRUE);
    BOOL IsButtonEnabled(UINT id) const;
    BOOL IsButtonChecked(UINT id) const;
    BOOL IsButtonPressed(UINT id) const;

    // The tool tip shown now (the command's tip of the button under the pointer), "" for none.
    const CString& GetShownToolTip() const { return m_tip; }

    CSize CalcFixedLayout(BOOL horizontal) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

protected:
    void OnPaint() override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnCancelMode() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    // Notifications of hosted controls; the base passes them to the frame.
    virtual BOOL OnControlNotify(WPARAM wParam, LPARAM lParam);

private:
    struct SItem
    {
        UINT id = 0;
        UINT style = 0;
        int image = -1;
        int width = 0;      // separators
        CString text;
    };

    bool IsHorizontal() const;
    int HitTest(CPoint point) const;
    void SetHot(int index);
    void DrawItem(CDC& dc, int index);
    BOOL SetStateBit(UINT id, UINT bit, BOOL set);
    // The tip of the command: the owner's answer to TTN_NEEDTEXT, or the string table's tip in
    // a frame.
    CString AskToolTip(UINT id);

    std::vector<SItem> m_items;
    ToolBarImagePainter m_painter;
    CSize m_buttonSize{23, 22};
    CSize m_imageSize{16, 15};
    int m_height = 0;
    int m_hot = -1;
    int m_pressed = -1;
    CString m_tip;
};
