/*
 * Turns mouse messages into paired down and up callbacks, with a pressed and a cancelled flag for
 * each mouse button. Both buttons run through the same Press, Release and Cancel, and share the
 * stored flags and point. Callbacks run before the CButton handler.
 */
#include "core/CallbackButton.h"

void CCallbackButton::Store(UINT flags, CPoint point)
{
    m_flags = flags;
    m_x = point.x;
    m_y = point.y;
}

// The state is set before the callback runs, so a down callback that opens a modal dialog can
// already be cancelled, which reports the release.
void CCallbackButton::Press(const SButton& button, UINT flags, CPoint point)
{
    *button.pressed = TRUE;
    *button.cancelled = false;
    SetCapture();
    Store(flags, point);
    button.down->Call(this);
}

void CCallbackButton::Release(const SButton& button, UINT flags, CPoint point)
{
    if (GetCapture() == this)
        ReleaseCapture();
    Store(flags, point);
    // Cancel has already sent the up callback for this press.
    if (*button.cancelled) {
        *button.cancelled = false;
        return;
    }
    // A release without a press of its own ends a double click: its press is reported now.
    if (!*button.pressed)
        button.down->Call(this);
    *button.pressed = FALSE;
    button.up->Call(this);
}

void CCallbackButton::Cancel(const SButton& button)
{
    if (!*button.pressed)
        return;
    *button.pressed = FALSE;
    *button.cancelled = true;
    button.up->Call(this);
}

void CCallbackButton::OnLButtonDown(UINT flags, CPoint point)
{
    Press(Left(), flags, point);
    CButton::OnLButtonDown(flags, point);
}

void CCallbackButton::OnLButtonUp(UINT flags, CPoint point)
{
    Release(Left(), flags, point);
    CButton::OnLButtonUp(flags, point);
}

void CCallbackButton::OnLButtonDblClk(UINT flags, CPoint point)
{
    // Drops a cancellation left from an earlier press, which would swallow this release. Pressed
    // stays FALSE after a normal first click, so Release then reports down and up together.
    m_leftCancelled = false;
    CButton::OnLButtonDblClk(flags, point);
}

void CCallbackButton::OnRButtonDown(UINT flags, CPoint point)
{
    Press(Right(), flags, point);
    CButton::OnRButtonDown(flags, point);
}

void CCallbackButton::OnRButtonUp(UINT flags, CPoint point)
{
    Release(Right(), flags, point);
    CButton::OnRButtonUp(flags, point);
}

void CCallbackButton::OnRButtonDblClk(UINT flags, CPoint point)
{
    m_rightCancelled = false;
    CButton::OnRButtonDblClk(flags, point);
}

void CCallbackButton::OnCancelMode()
{
    Cancel(Left());
    Cancel(Right());
    CButton::OnCancelMode();
}
