// CModalLoop: a nested message loop run on behalf of a window (a modal dialog, a message box).
// Posted messages, paints, timers and Qt's events keep flowing while it runs, and the window's
// object is not deleted before it has returned (a window destroyed meanwhile is deleted after).
// The modal state begins with one WM_CANCELMODE to the capture window: every modal loop and
// every message box goes through Begin.
#pragma once

#include "platform/Types.h"

#include <functional>

class CWnd;

class CModalLoop
{
public:
    explicit CModalLoop(CWnd* owner = nullptr) : m_owner(owner) {}

    CModalLoop(const CModalLoop&) = delete;
    CModalLoop& operator=(const CModalLoop&) = delete;

    // The modal state begins (once): the capture window, if any, gets WM_CANCELMODE.
    void Begin();
    // Runs until End (TRUE) or a quit request (FALSE; the request stays pending for the outer
    // loops). Begins the modal state first, then runs the modal script when the loop is a
    // scripted one. Returns at once when End came first.
    BOOL Run();
    void End();
    BOOL IsRunning() const { return m_running; }
    BOOL IsEnded() const { return m_ended; }

    // Dialog loops call the modal script (below) when they start.
    void SetScripted(BOOL scripted) { m_scripted = scripted != FALSE; }

private:
    CWnd* m_owner;
    bool m_begun = false;
    bool m_ended = false;
    bool m_running = false;
    bool m_scripted = false;
};

// Test support: a script that runs inside every modal dialog's loop as it starts, with the
// dialog and its loop. It acts as the user would (InputSimulation.h), may advance the clock,
// and ends the dialog, or the loop, before it returns; else the loop runs on. Returns the
// previous script; an empty one runs nothing.
using ModalScript = std::function<void(CWnd* dialog, CModalLoop& loop)>;
ModalScript SetModalScript(ModalScript script);

// Installs a script for its lifetime and puts the previous one back.
class CModalScriptScope
{
public:
    explicit CModalScriptScope(ModalScript script) : m_previous(SetModalScript(std::move(script))) {}
    ~CModalScriptScope() { SetModalScript(std::move(m_previous)); }
    CModalScriptScope(const CModalScriptScope&) = delete;
    CModalScriptScope& operator=(const CModalScriptScope&) = delete;

private:
    ModalScript m_previous;
};
