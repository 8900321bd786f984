// CPumpHook: a window whose posted WM_USER runs test code inside whatever pump delivers it, so a
// test can change things in the middle of a render that pumps messages; SDrawEvents records a
// view's notifications (views send no event 1: take it off while the view is there).
#pragma once

#include "core/EventSource.h"
#include "platform/Wnd.h"

#include <functional>
#include <vector>

struct SDrawEvents
{
    void OnEvent(CEventInfo* info) { ids.push_back(info->GetId()); }
    std::vector<int> ids;
};

class CPumpHook : public CWnd
{
public:
    std::function<void()> action;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER) {
            auto run = std::move(action);
            action = nullptr;
            if (run)
                run();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};
