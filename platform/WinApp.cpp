#include "platform/WinApp.h"

#include "platform/Clock_p.h"
#include "platform/Dispatcher_p.h"
#include "platform/Folders.h"
#include "platform/FrameWnd.h"
#include "platform/LoopDepth_p.h"
#include "platform/MessageQueue_p.h"
#include "platform/Paint_p.h"
#include "platform/SessionManager.h"
#include "platform/Wnd.h"
#include "platform/Wnd_p.h"

#include <QApplication>
#include <QCursor>
#include <QSessionManager>
#include <QThreadPool>

#include <algorithm>
#include <cassert>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace
{
CWinApp* g_app = nullptr;
int g_loopDepth = 0;

// The session manager that Qt hands over.
class CQtSessionManager : public CSessionManager
{
public:
    explicit CQtSessionManager(QSessionManager& manager) : m_manager(manager) {}
    BOOL AllowsInteraction() override { return m_manager.allowsInteraction() ? TRUE : FALSE; }
    void Release() override { m_manager.release(); }
    void Cancel() override { m_manager.cancel(); }

private:
    QSessionManager& m_manager;
};

// Qt's own events are looked at this often while a long operation pumps and nothing of ours waits.
constexpr int64_t kQtVisitIntervalNs = 5'000'000;
} // namespace

struct CWinApp::SQt
{
    std::unique_ptr<QApplication> application;
};

CWinApp::CWinApp(int argc, char** argv)
{
    assert(!g_app);
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        m_args.emplace_back(argv[i]);
    if (m_args.empty())
        m_args.emplace_back("tessaro");
    for (std::string& arg : m_args)
        m_argv.push_back(arg.data());
    m_argv.push_back(nullptr);
    m_argc = static_cast<int>(m_args.size());

    const std::string& program = m_args.front();
    const size_t slash = program.rfind('/');
    m_appName = program.substr(slash == std::string::npos ? 0 : slash + 1);

    SetUiThread();
    // Qt's runtime folder is the program's own.
    SetRuntimeFolderForToolkit();
    if (const char* platform = ChooseQtPlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("WAYLAND_DISPLAY"),
                                                std::getenv("XDG_SESSION_TYPE")))
        ::setenv("QT_QPA_PLATFORM", platform, 1);
    m_qt = std::make_unique<SQt>();
    m_qt->application = std::make_unique<QApplication>(m_argc, m_argv.data());
    // Qt takes the locale from the environment; numbers are read and written in "C" only.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt hands every fill of more than about a hundred rows (a scroll bar, a list's background)
    // in pieces to its global thread pool and waits for them. Our windows' fills are small: the
    // wake-ups of a thread per core cost the user-interface thread more than the filling does.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    g_app = this;
    CreateDispatcher();
    // The desktop's session ends: the main window hears it as Windows programs do.
    QObject::connect(m_qt->application.get(), &QGuiApplication::commitDataRequest, m_qt->application.get(),
                     [](QSessionManager& qtManager) {
                         CQtSessionManager manager(qtManager);
                         CommitSessionData(manager);
                     });
}

CWinApp::~CWinApp()
{
    DestroyRemainingWindows();
    m_pMainWnd = nullptr;
    while (m_waitCursorDepth > 0)
        EndWaitCursor();
    FlushDeferredDeletes();
    DestroyDispatcher();
    DiscardMessages();
    m_qt->application.reset();
    g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return m_exitCode;
}

BOOL CWinApp::OnIdle(LONG)
{
    return FALSE;
}

int CWinApp::Execute()
{
    if (!InitInstance()) {
        // A failed start is no success, whatever ExitInstance reports.
        if (m_pMainWnd)
            m_pMainWnd->DestroyWindow();
        ExitInstance();
        return 1;
    }
    Run();
    return ExitInstance();
}

int CWinApp::Run()
{
    CMessageQueue& queue = CMessageQueue::Instance();
    for (;;) {
        if (!DispatchAvailable(true))
            break;
        if (RunTopLevelWork())
            continue;
        if (IsIdleOwed()) {
            RunIdle(true);
            continue;
        }
        ProcessQtEvents(true);
    }
    m_exitCode = queue.TakeQuit();
    return m_exitCode;
}

BOOL CWinApp::PumpMessages()
{
    const CMessageQueue& queue = CMessageQueue::Instance();
    if (queue.Count() == 0) {
        if (queue.QuitPending())
            return FALSE;
        // Callers pump after every loaded or drawn line: even reading the clock is too dear for
        // every call, so Qt's own events wait up to eight calls past their 5 ms.
        if (!IsIdleOwed() && !ManualTimerDue() && !PaintMayBePending()
            && ((++m_pumpsSinceClock & 7) != 0 || RealCoarseNowNs() - m_lastQtVisitNs < kQtVisitIntervalNs))
            return TRUE;
    }
    return PumpQt(false, 0);
}

BOOL CWinApp::WaitForMessages(DWORD maxMs)
{
    const CMessageQueue& queue = CMessageQueue::Instance();
    if (queue.Count() == 0 && queue.QuitPending())
        return FALSE;
    const bool waiting = queue.Count() > 0 || IsIdleOwed() || ManualTimerDue() || PaintMayBePending();
    return PumpQt(!waiting, maxMs);
}

BOOL CWinApp::PumpQt(bool wait, DWORD maxMs)
{
    CLoopDepthScope depth;
    m_lastQtVisitNs = RealCoarseNowNs();
    if (wait)
        ProcessQtEventsFor(static_cast<int>(std::min<DWORD>(maxMs, 0x7FFFFFFF)));
    else
        ProcessQtEvents(false);
    if (!DispatchAvailable(true))
        return FALSE;
    if (IsIdleOwed())
        RunIdle(false);
    return !CMessageQueue::Instance().QuitPending();
}

void CWinApp::RunIdle(bool stopWhenMessageWaits)
{
    const CMessageQueue& queue = CMessageQueue::Instance();
    SetIdleOwed(false);
    for (LONG count = 0; OnIdle(count); ++count) {
        if (stopWhenMessageWaits && (queue.Count() > 0 || queue.QuitPending())) {
            SetIdleOwed(true);
            break;
        }
    }
}

void CWinApp::BeginWaitCursor()
{
    if (m_waitCursorDepth++ == 0)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void CWinApp::EndWaitCursor()
{
    if (m_waitCursorDepth == 0)
        return;
    if (--m_waitCursorDepth == 0)
        QApplication::restoreOverrideCursor();
}

int CWinApp::GetWaitCursorDepth() const
{
    return m_waitCursorDepth;
}

std::vector<CString> CWinApp::GetArguments() const
{
    std::vector<CString> arguments;
    for (int i = 1; i < m_argc && m_argv[static_cast<size_t>(i)]; ++i)
        arguments.emplace_back(m_argv[static_cast<size_t>(i)]);
    return arguments;
}

BOOL CWinApp::DeliverHeldCloses()
{
    const bool any = m_closePending || !m_heldCloses.empty();
    // Document windows first: the main window's close may ask about their documents.
    const std::vector<HWND> windows = std::move(m_heldCloses);
    m_heldCloses.clear();
    for (HWND hwnd : windows) {
        if (IsWindow(hwnd))
            ::SendMessage(hwnd, WM_CLOSE, 0, 0);
    }
    if (m_closePending) {
        m_closePending = false;
        if (m_pMainWnd)
            m_pMainWnd->SendMessage(WM_CLOSE);
    }
    return any;
}

void CWinApp::DeferToTopLevel(std::function<void()> work)
{
    if (work)
        m_deferred.push_back(std::move(work));
}

BOOL CWinApp::RunTopLevelWork()
{
    const std::vector<std::function<void()>> work = std::move(m_deferred);
    m_deferred.clear();
    for (const auto& item : work)
        item();
    const BOOL closes = DeliverHeldCloses();
    return closes || !work.empty();
}

void CWinApp::HoldWindowClose(HWND hwnd)
{
    if (std::find(m_heldCloses.begin(), m_heldCloses.end(), hwnd) == m_heldCloses.end())
        m_heldCloses.push_back(hwnd);
}

void CWinApp::DiscardMessages()
{
    m_closePending = false;
    m_heldCloses.clear();
    m_deferred.clear();
    CMessageQueue::Instance().Discard();
    SetIdleOwed(false);
}

BOOL IsInNestedLoop()
{
    return g_loopDepth > 0;
}

CWinApp* GetApp()
{
    return g_app;
}

CWnd* GetMainWnd()
{
    return g_app ? g_app->GetMainWnd() : nullptr;
}

BOOL PostCommandToMainWnd(UINT id, WORD code)
{
    CWnd* main = GetMainWnd();
    return main ? main->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), 0) : FALSE;
}

const char* ChooseQtPlatform(const char* qpaPlatform, const char* waylandDisplay, const char* sessionType)
{
    if (qpaPlatform && *qpaPlatform)
        return nullptr;
    const bool wayland = (waylandDisplay && *waylandDisplay) || (sessionType && std::strcmp(sessionType, "wayland") == 0);
    return wayland ? "xcb" : nullptr;
}

void PostQuitMessage(int exitCode)
{
    CMessageQueue::Instance().PostQuit(exitCode);
}

int GetLoopDepth()
{
    return g_loopDepth;
}

CLoopDepthScope::CLoopDepthScope()
{
    ++g_loopDepth;
}

CLoopDepthScope::~CLoopDepthScope()
{
    --g_loopDepth;
}

bool HoldMainWindowClose(HWND hwnd)
{
    CWnd* main = GetMainWnd();
    if (!main || main->GetSafeHwnd() != hwnd)
        return false;
    if (!main->IsWindowEnabled())
        return true;
    if (g_loopDepth == 0)
        return false;
    g_app->HoldClose();
    return true;
}
