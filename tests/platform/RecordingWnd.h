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
    bool logSizes = false;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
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
