/*
 * Toggles the parent window between full and cut-off height when the button is clicked. A click
 * arrives in OnChildNotify and goes to SetExpanded, which resizes the parent's client area by
 * m_heightDiff. That difference is measured once, while the parent still has its full height, and
 * the same value serves both directions.
 */
#include "core/MoreButton.h"

#include "core/BaseWnd.h"
#include "core/NumericHelpers.h"

namespace
{
constexpr int kGapBelowButton = 5;
}

void CMoreButton::MeasureHeightDiff()
{
    CWnd* parent = GetParent();
    // Any value but -1 is kept, whether measured earlier or given through SetHeightDiff.
    if (m_heightDiff != -1 || !parent || !GetSafeHwnd())
        return;
    CRect parentRect, buttonRect;
    parent->GetWindowRect(&parentRect);
    GetWindowRect(&buttonRect);
    // With the parent's bottom at 400 and the button's at 195, the difference is 400 - 195 - 5 =
    // 200.
    int diff = parentRect.bottom - buttonRect.bottom - kGapBelowButton;
    ClampInt16(diff);
    m_heightDiff = static_cast<short>(diff);
}

BOOL CMoreButton::SetExpanded(BOOL expanded)
{
    const BOOL previous = m_expanded;
    // Any nonzero argument becomes TRUE, so the comparison with the stored state holds.
    expanded = expanded ? TRUE : FALSE;
    if (expanded == previous)
        return previous;
    // Measured before the parent changes: a difference still unknown would move it the wrong way.
    MeasureHeightDiff();
    m_expanded = expanded;
    // Without a window only the state changes; text and parent size stay as they are.
    if (!GetSafeHwnd())
        return previous;
    SetWindowText(expanded ? "<<" : ">>");
    if (CWnd* parent = GetParent()) {
        // Its content grows or shrinks, whatever frame the window manager draws around it.
        const CSize client = GetClientSize(parent);
        SetClientSize(parent, client.cx, client.cy + (expanded ? m_heightDiff : -m_heightDiff));
        parent->Invalidate();
    }
    return previous;
}

short CMoreButton::SetHeightDiff(short pixels)
{
    const short previous = m_heightDiff;
    m_heightDiff = pixels;
    return previous;
}

BOOL CMoreButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        SetExpanded(!m_expanded);
        if (result)
            *result = 0;
        return TRUE;
    }
    return CButton::OnChildNotify(message, wParam, lParam, result);
}

void CMoreButton::OnPaint()
{
    MeasureHeightDiff();
    CButton::OnPaint();
}
