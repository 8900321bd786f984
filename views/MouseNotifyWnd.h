// CMouseNotifyWnd: a child window that reports its mouse buttons, mouse moves and typed
// characters to {object, member function} callbacks. CPosMarkerWnd: the small filled triangle
// beside an image that points at the buffer's current line, and that the operator drags.
#pragma once

#include "core/BaseWnd.h"
#include "core/Callback.h"
#include "platform/Types.h"

class CDC;

// What a mouse callback receives: the key flags and the point of the message.
struct SMouseNotify
{
    UINT flags = 0;
    CPoint point;
};

// What the character callback receives.
struct SCharNotify
{
    UINT character = 0;
    UINT repeat = 0;
    UINT flags = 0;
};

using CMouseNotifyCallback = CMemberCallback<SMouseNotify>;
using CCharNotifyCallback = CMemberCallback<SCharNotify>;

class CMouseNotifyWnd : public CBaseWnd
{
public:
    // The class style, cursor, brush and icon of the window class, as the derived class wants.
    explicit CMouseNotifyWnd(UINT classStyle = 0, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                             HICON icon = nullptr);
    ~CMouseNotifyWnd() override;

    // The window, with the next id of the class's counter.
    virtual BOOL Create(const char* className, const char* windowName, DWORD style, const CRect& rect, CWnd* parent);

    void SetMouseMoveCallback(const CMouseNotifyCallback& callback) { m_move = callback; }
    void SetLeftUpCallback(const CMouseNotifyCallback& callback) { m_leftUp = callback; }
    void SetLeftDownCallback(const CMouseNotifyCallback& callback) { m_leftDown = callback; }
    void SetRightUpCallback(const CMouseNotifyCallback& callback) { m_rightUp = callback; }
    void SetRightDownCallback(const CMouseNotifyCallback& callback) { m_rightDown = callback; }
    void SetCharCallback(const CCharNotifyCallback& callback) { m_char = callback; }

    UINT GetLastFlags() const { return m_last.flags; }
    CPoint GetLastPoint() const { return m_last.point; }

protected:
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;

private:
    // Stores the message and calls the slot; the window may be gone afterwards.
    void Report(const CMouseNotifyCallback& slot, UINT flags, CPoint point);

    CMouseNotifyCallback m_move;
    CMouseNotifyCallback m_leftUp;
    CMouseNotifyCallback m_leftDown;
    CMouseNotifyCallback m_rightUp;
    CMouseNotifyCallback m_rightDown;
    CCharNotifyCallback m_char;
    SMouseNotify m_last;
    SCharNotify m_lastChar;
};

class CPosMarkerWnd : public CMouseNotifyWnd
{
public:
    CPosMarkerWnd() = default;
    ~CPosMarkerWnd() override;

    // A visible child of parent at (0, 0), 5 by 5.
    virtual BOOL Create(CWnd* parent);
    using CMouseNotifyWnd::Create;

    // The black triangle pointing left, its base on the right edge: live the window's own
    // outline, else the same shape from the client size at (x, y) of dc.
    virtual void Draw(CDC* dc, int x, int y, BOOL live);

    // The outline: (0, cy/2), (cx - 1, 0), (cx - 1, cy - 1), (0, cy/2).
    const CPoint* GetOutline() const { return m_outline; }

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;

private:
    void FillOutline(CDC* dc, const CPoint* outline);

    CPoint m_outline[4];
};
