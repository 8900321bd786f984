// A window for the platform tests that writes what it receives into a shared log, and runs
// test code from its handlers.
#pragma once

#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Wnd.h"

#include <functional>
#include <string>
#include <vector>

using CLog = std::vector<std::string>;

class CRecordingWnd : public CWnd
{
public:
    CRecordingWnd(CLog* log, std::string name) : m_log(log), m_name(std::move(name)) {}

    // Creates it as a hidden child window of parent.
    BOOL CreateChild(CWnd* parent, const CRect& rect = CRect(0, 0, 10, 10), UINT id = 0)
    {
        return Create(nullptr, m_name.c_str(), WS_CHILD, rect, parent, id);
    }

    // Log lines: "<name> <what>", timers with the clock time: "<name> timer <id> @<ms>".
    void Log(const std::string& what) { if (m_log) m_log->push_back(m_name + " " + what); }

    std::function<void(UINT_PTR id)> onTimer;
    std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)> onUser;  // WM_USER and up
    std::function<void()> onDestroy;
    std::function<void()> onClose;
    std::function<void(UINT message, CPoint point)> onMouse;     // button messages and moves
    std::function<BOOL(WPARAM wParam, LPARAM lParam)> onCommand; // TRUE: handled
    bool logSizes = false;
    bool logMouse = false;      // "<name> <message> x,y" for button messages (and moves with logMoves)
    bool logMoves = false;
    bool logStates = false;     // cancel mode, enable, show, focus and activation
    bool passCancelMode = true; // the default handling of WM_CANCELMODE (releasing the capture)

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
            static const char* const names[] = {"move", "ldown", "lup", "ldbl", "rdown", "rup", "rdbl", "mdown", "mup", "mdbl"};
            const CPoint point(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))),
                               static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam))));
            if (logMouse && (message != WM_MOUSEMOVE || logMoves))
                Log(std::string(names[message - WM_MOUSEFIRST]) + " " + std::to_string(point.x) + "," + std::to_string(point.y));
            if (onMouse)
                onMouse(message, point);
        }
        if (logStates) {
            switch (message) {
            case WM_CANCELMODE:
                Log("cancelmode");
                break;
            case WM_ENABLE:
                Log(wParam ? "enable" : "disable");
                break;
            case WM_SHOWWINDOW:
                Log(wParam ? "show" : "hide");
                break;
            case WM_SETFOCUS:
                Log("setfocus");
                break;
            case WM_KILLFOCUS:
                Log("killfocus");
                break;
            case WM_ACTIVATE:
                Log(LOWORD(wParam) == WA_INACTIVE ? "deactivate" : "activate");
                break;
            default:
                break;
            }
        }
        if (message == WM_CANCELMODE && !passCancelMode)
            return 0;
        if (message >= WM_USER) {
            Log("user " + std::to_string(message - WM_USER) + " " + std::to_string(wParam));
            return onUser ? onUser(message, wParam, lParam) : 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int OnCreate(CREATESTRUCT* cs) override
    {
        Log(std::string("create ") + (cs->lpszName ? cs->lpszName : ""));
        return createResult;
    }
    void OnDestroy() override
    {
        Log("destroy");
        if (onDestroy)
            onDestroy();
    }
    void OnNcDestroy() override { Log("ncdestroy"); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        Log("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
        return onCommand ? onCommand(wParam, lParam) : TRUE;
    }
    void PostNcDestroy() override { Log("postncdestroy"); }
    void OnTimer(UINT_PTR id) override
    {
        Log("timer " + std::to_string(id) + " @" + std::to_string(GetTickCount()));
        if (onTimer)
            onTimer(id);
    }
    void OnClose() override
    {
        Log("close");
        if (onClose)
            onClose();
        else
            CWnd::OnClose();
    }
    void OnSize(UINT, int cx, int cy) override
    {
        if (logSizes)
            Log("size " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    void OnMove(int x, int y) override
    {
        if (logSizes)
            Log("move " + std::to_string(x) + "," + std::to_string(y));
    }

public:
    int createResult = 0;

private:
    CLog* m_log;
    std::string m_name;
};

// A recording window that owns its object: freed after its final destroy. It reports its
// deletion through the flag it is given.
class CSelfDeletingWnd : public CRecordingWnd
{
public:
    CSelfDeletingWnd(CLog* log, std::string name, bool* deleted)
        : CRecordingWnd(log, std::move(name)), m_deleted(deleted) {}
    ~CSelfDeletingWnd() override
    {
        Log("deleted");
        if (m_deleted)
            *m_deleted = true;
    }

protected:
    void PostNcDestroy() override
    {
        CRecordingWnd::PostNcDestroy();
        DeleteWhenSafe();
    }

private:
    bool* m_deleted;
};
