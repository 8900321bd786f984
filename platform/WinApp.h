// CWinApp: the application object, one per process. It creates the Qt application, keeps the
// main window and runs the UI thread's message loop: posted messages first, then timer
// messages, then idle processing (OnIdle 0, 1, 2, ... until it returns FALSE).
#pragma once

#include "platform/Messages.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CWnd;

class CWinApp
{
public:
    // Creates the Qt application (argc/argv are copied; none gives the program's name; the
    // platform as ChooseQtPlatform says, its runtime folder the one SetRuntimeFolderForToolkit
    // gives) and sets the numeric locale back to "C", which Qt sets
    // from the environment. The thread that creates it is the UI thread.
    CWinApp(int argc = 0, char** argv = nullptr);
    // Destroys every window still alive, then the Qt application.
    virtual ~CWinApp();

    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();             // TRUE
    virtual int ExitInstance();              // returns GetExitCode ()
    // One step of idle work; TRUE when there is more. The base has none.
    virtual BOOL OnIdle(LONG count);

    // The whole life of the program: InitInstance, Run when it succeeded, ExitInstance.
    // Returns ExitInstance's result; a failed InitInstance destroys the main window if there is
    // one, runs ExitInstance and returns 1.
    int Execute();

    // Runs the message loop until a quit request, which it takes; returns its exit code. A
    // WM_CLOSE for the main window that arrived inside a nested loop or pump (which count their
    // nesting) was held there as one pending close: this loop delivers it.
    int Run();
    // A close of the main window waits for the top-level loop.
    BOOL IsClosePending() const { return m_closePending; }
    void HoldClose() { m_closePending = true; }
    // A window's WM_CLOSE that arrived inside a nested loop (IsInNestedLoop), kept for the top
    // level: a document window whose document and views what the loop runs for may be using.
    void HoldWindowClose(HWND hwnd);
    BOOL HasHeldCloses() const { return !m_heldCloses.empty(); }
    // What the top-level loop does with the held closes: each document window's, then the main
    // window's. TRUE when there was any.
    BOOL DeliverHeldCloses();
    // Work that must not run inside a nested loop (a file to open, for instance): the top-level
    // loop runs it, in order, before the held closes.
    void DeferToTopLevel(std::function<void()> work);
    // The deferred work, then the held closes: TRUE when there was any.
    BOOL RunTopLevelWork();

    // Dispatches every waiting message (posted ones first, then timer messages), then runs
    // idle processing when a message was handled since the last idle pass. FALSE when it
    // meets a quit request (posted messages before it are still dispatched); the request
    // stays, so Run ends at once with its exit code. When nothing waits it costs a few atomic
    // reads and a clock reading: Qt's own events are looked at whenever one of our messages
    // waits, otherwise at most once per 5 ms.
    BOOL PumpMessages();

    // Waits up to maxMs (real time) for something to arrive and handles it, as PumpMessages
    // does. FALSE when it meets a quit request.
    BOOL WaitForMessages(DWORD maxMs);

    // The program's arguments that Qt left (its own options taken out), without the program.
    std::vector<CString> GetArguments() const;

    CWnd* GetMainWnd() const { return m_pMainWnd; }
    // Destroying the main window clears it and posts a quit request (exit code 0).
    void SetMainWnd(CWnd* wnd) { m_pMainWnd = wnd; }

    // The name that captions message boxes by default: the program file's name.
    const CString& GetAppName() const { return m_appName; }
    void SetAppName(const char* name) { m_appName = name; }

    // The exit code of the last quit request that Run took.
    int GetExitCode() const { return m_exitCode; }

    // The wait cursor, nestable: shown from the first Begin to the matching last End.
    void BeginWaitCursor();
    void EndWaitCursor();
    int GetWaitCursorDepth() const;

    // Test support: drops every waiting message, a pending quit request and a held close.
    void DiscardMessages();

private:
    struct SQt;

    BOOL PumpQt(bool wait, DWORD maxMs);
    void RunIdle(bool stopWhenMessageWaits);

    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
    int m_argc = 0;
    std::unique_ptr<SQt> m_qt;
    CWnd* m_pMainWnd = nullptr;
    int m_waitCursorDepth = 0;
    CString m_appName;
    int m_exitCode = 0;
    bool m_closePending = false;
    std::vector<HWND> m_heldCloses;
    std::vector<std::function<void()>> m_deferred;
    int64_t m_lastQtVisitNs = 0;
    uint32_t m_pumpsSinceClock = 0;   // the clock is read on every 8th idle pump only
};

// The application object; NULL before it exists and after it is gone.
CWinApp* GetApp();
// TRUE inside a modal loop or a message pump (not in the top-level loop).
BOOL IsInNestedLoop();
// Its main window; NULL without application, before the main window is set and after it is
// destroyed.
CWnd* GetMainWnd();
// Posts WM_COMMAND (id, code) to the main window; FALSE without one.
BOOL PostCommandToMainWnd(UINT id, WORD code = 0);

// The Qt platform the application selects: "xcb" in a Wayland session when QT_QPA_PLATFORM is
// unset or empty (Wayland does not let a program place its top-level windows, and the system's
// stored window positions rely on that), else NULL (Qt's own choice). The arguments are the
// values of QT_QPA_PLATFORM, WAYLAND_DISPLAY and XDG_SESSION_TYPE (NULL when unset).
const char* ChooseQtPlatform(const char* qpaPlatform, const char* waylandDisplay, const char* sessionType);

// Asks the UI thread's message loop to end with the exit code. Safe from any thread. It stays
// pending until Run takes it; meanwhile it ends nested loops and message pumps once the posted
// messages before it are handled, and timer messages wait.
void PostQuitMessage(int exitCode);
