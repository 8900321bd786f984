// CWndRef: a guarded reference to a window object. It reads NULL once the window is gone, by
// whatever path (destroyed, its object deleted, destroyed and recreated), so a holder never
// reaches a freed or reused window. UI thread only.
#pragma once

#include "platform/Wnd.h"

template <class T>
class CWndRef
{
public:
    CWndRef() = default;
    CWndRef(T* wnd) { Set(wnd); }

    void Set(T* wnd)
    {
        m_wnd = wnd;
        m_hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
    }
    void Reset() { Set(nullptr); }

    // The object while its window (the one it had when set) is alive, else NULL.
    T* Get() const
    {
        if (!m_hwnd || CWnd::FromHandle(m_hwnd) != static_cast<const CWnd*>(m_wnd))
            return nullptr;
        return m_wnd;
    }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    T* m_wnd = nullptr;
    HWND m_hwnd = nullptr;
};
