// CEventTraceDlg: the event trace window's list of trace lines, filtered by category. Categories
// are the bits of the trace class: 1 job and link status (always shown), 2 attribute traffic,
// 4 command traffic, 8 received-data dump, 16 block commands, 32 block events.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CWnd;

class CEventTraceDlg
{
public:
    // Category 1 has no switch: it is always in the mask.
    static constexpr BYTE kAlwaysShown = 1;

    struct SLine
    {
        CString text;
        UINT traceClass = 0;
    };

    // Every category shown (mask 255), no lines.
    explicit CEventTraceDlg(CWnd* parent);
    virtual ~CEventTraceDlg();

    CEventTraceDlg(const CEventTraceDlg&) = delete;
    CEventTraceDlg& operator=(const CEventTraceDlg&) = delete;

    CWnd* GetParent() const { return m_parent; }

    // Appends the line unless none of its category bits is in the mask.
    void AddLine(const CString& text, UINT traceClass);
    // Empties the list.
    void Clear();

    // Later lines are filtered with the new mask; lines already listed stay.
    void SetMask(BYTE mask);
    BYTE GetMask() const { return m_mask; }

    const std::vector<SLine>& GetLines() const { return m_lines; }
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }

private:
    CWnd* m_parent;
    BYTE m_mask = 255;
    std::vector<SLine> m_lines;
};
