// CBaseWnd: the base of the system's own child windows (data views, their areas, grips,
// labels). It registers a window class with the style, cursor, brush and icon the subclass asks
// for, moves and sizes in the parent's client coordinates, and tells the subclass when its
// window is finally gone. Beside it, geometry helpers for laying out controls of any window.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/Wnd.h"

class CBaseWnd : public CWnd
{
public:
    // A classStyle of 0 registers nothing; the subclass then creates its window with a class
    // of its own choosing. Equal requests share one class.
    explicit CBaseWnd(UINT classStyle = 0, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                      HICON icon = nullptr);
    ~CBaseWnd() override;

    // Each returns the previous corner or size and repaints.
    CPoint MoveTo(int x, int y);
    CPoint GetPosition() const;
    CSize Resize(int cx, int cy);
    // Puts the outer top-left corner where the client area's top-left corner was and gives the
    // window the outer size cx by cy; returns the previous client size.
    CSize SetClientSize(int cx, int cy);

    // Runs on the final destruction, before the object may be deleted.
    virtual void OnDestroyed();

    // Heap objects delete themselves after their window is gone (the default); windows held
    // by value turn that off.
    void SetAutoDelete(BOOL autoDelete) { m_autoDelete = autoDelete; }
    BOOL GetAutoDelete() const { return m_autoDelete; }

    // The registered class name; empty when none was registered.
    const CString& GetRegisteredClassName() const { return m_className; }

protected:
    void OnNcDestroy() override;
    void PostNcDestroy() override;

private:
    CString m_className;
    BOOL m_autoDelete = TRUE;
};

// Geometry of any window; a null child does nothing and measures 0.
void MoveChildBy(CWnd* parent, CWnd* child, int dx, int dy);
int ChildLeft(CWnd* parent, CWnd* child);
int ChildTop(CWnd* parent, CWnd* child);
CSize GetWindowSize(CWnd* window);
CSize GetClientSize(CWnd* window);
// Gives the window (normally a dialog, panel or frame) a client area of cx by cy with its own
// frame, keeping its outer top-left corner; returns the previous client size.
CSize SetClientSize(CWnd* window, int cx, int cy);
