// CEventTraceDlg: the "Event Trace Window", a modeless, resizable dialog listing the trace lines
// of the running system, filtered by category with five check boxes. Categories are the bits
// of the trace class: 1 job and link status (always shown), 2 attribute traffic, 4 command
// traffic, 8 received-data dump, 16 block commands, 32 block events. The close box hides it;
// only its owner destroys it.
#pragma once

#include "platform/Dialog.h"
#include "platform/ListBox.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <deque>

class CEventTraceDlg : public CDialog
{
public:
    static constexpr UINT IDD = 136;
    enum : int
    {
        IDC_ATTRIBUTES = 1003,
        IDC_COMMANDS = 1004,
        IDC_STATUS = 1005,
        IDC_TRIGGER = 1006,
        IDC_EVENTS = 1007,
        IDC_CLEAR = 1010,
        IDC_LIST = 1011,
    };
    // Category 1 has no switch: it is always in the mask.
    static constexpr BYTE kAlwaysShown = 1;
    // The list keeps this many lines at most; the oldest go first.
    static constexpr int kMaxLines = 32767;
    // The list's distance to the client area's right and bottom edges.
    static constexpr int kListRightMargin = 16;
    static constexpr int kListBottomMargin = 45;

    struct SLine
    {
        CString text;
        UINT traceClass = 0;
    };

    // Creates the dialog hidden and centred, every category shown (mask 255), no lines.
    explicit CEventTraceDlg(CWnd* parent);
    ~CEventTraceDlg() override;

    // Appends the line, selected, unless none of its category bits is in the mask.
    void AddLine(const CString& text, UINT traceClass);
    // Empties the list.
    void Clear();

    // Later lines are filtered with the new mask; lines already listed stay. The boxes follow.
    void SetMask(BYTE mask);
    BYTE GetMask() const { return m_mask; }

    const std::deque<SLine>& GetLines() const { return m_lines; }
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    CListBox& GetList() { return m_list; }
    CSize GetMinimumSize() const { return m_minimum; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnCategoryChanged();

    BYTE m_mask = 255;
    std::deque<SLine> m_lines;
    CListBox m_list;
    CSize m_minimum;
    bool m_sizing = false;
};
