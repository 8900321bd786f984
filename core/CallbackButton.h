// CCallbackButton: a push button that reports pressing and releasing of the left and the right
// mouse button through four callbacks, for controls that act while they are held. Every release
// is preceded by exactly one down callback (a double click's second press arrives as a double
// click message and is reported on its release). A press that is interrupted (a modal dialog,
// deactivation, the button disabled or hidden) reports its release at once; the real release
// that may follow reports nothing.
#pragma once

#include "core/Callback.h"
#include "platform/Button.h"
#include "platform/Types.h"

class CCallbackButton;
using CButtonCallback = CMemberCallback<CCallbackButton>;

class CCallbackButton : public CButton
{
public:
    CCallbackButton() = default;

    void SetLeftDownCallback(const CButtonCallback& callback) { m_leftDown = callback; }
    void SetLeftUpCallback(const CButtonCallback& callback) { m_leftUp = callback; }
    void SetRightDownCallback(const CButtonCallback& callback) { m_rightDown = callback; }
    void SetRightUpCallback(const CButtonCallback& callback) { m_rightUp = callback; }

    // The key flags and client point of the last mouse message handled.
    UINT GetLastFlags() const { return m_flags; }
    CPoint GetLastPoint() const { return CPoint(m_x, m_y); }

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDblClk(UINT flags, CPoint point) override;
    void OnCancelMode() override;

private:
    // One mouse button's state and callbacks.
    struct SButton
    {
        CButtonCallback* down;
        CButtonCallback* up;
        BOOL* pressed;
        bool* cancelled;
    };
    SButton Left() { return {&m_leftDown, &m_leftUp, &m_leftPressed, &m_leftCancelled}; }
    SButton Right() { return {&m_rightDown, &m_rightUp, &m_rightPressed, &m_rightCancelled}; }
    void Store(UINT flags, CPoint point);
    void Press(const SButton& button, UINT flags, CPoint point);
    void Release(const SButton& button, UINT flags, CPoint point);
    void Cancel(const SButton& button);

    UINT m_flags = 0;
    LONG m_x = 0;
    LONG m_y = 0;
    CButtonCallback m_leftUp;
    CButtonCallback m_leftDown;
    CButtonCallback m_rightUp;
    CButtonCallback m_rightDown;
    BOOL m_leftPressed = FALSE;
    BOOL m_rightPressed = FALSE;
    // The press was cancelled: its release already went out, the real one reports nothing.
    bool m_leftCancelled = false;
    bool m_rightCancelled = false;
};
