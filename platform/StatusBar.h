// CStatusBar: the frame's bar at the bottom, a row of panes, each with an id, a style, a width
// and a text. Pane 0 is usually borderless and stretches over what the others leave.
#pragma once

#include "platform/ControlBar.h"
#include "platform/String.h"

#include <span>
#include <vector>

// Pane styles
constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_NOBORDERS = 0x0100;
constexpr UINT SBPS_STRETCH = 0x0800;
constexpr UINT ID_SEPARATOR = 0;

class CStatusBar : public CControlBar
{
public:
    static constexpr int kHeight = 22;

    // A visible bar at the bottom of the frame, which it becomes the status bar of.
    BOOL Create(CFrameWnd* frame, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    // One pane per id, each "Ready"-less and 0 wide; FALSE for none.
    BOOL SetIndicators(std::span<const UINT> ids);
    int GetCount() const { return static_cast<int>(m_panes.size()); }

    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    BOOL SetPaneText(int index, const char* text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    int CommandToIndex(UINT id) const;
    // The pane's rectangle in the bar's client coordinates (stretching pane as laid out).
    void GetItemRect(int index, CRect* rect) const;

    CSize CalcFixedLayout(BOOL horizontal) override;

protected:
    void OnPaint() override;

private:
    struct SPane
    {
        UINT id = 0;
        UINT style = 0;
        int width = 0;
        CString text;
    };
    std::vector<SPane> m_panes;
};
