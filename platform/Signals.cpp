/*
 * Carries a close signal from the handler, where very little may be called, to the UI thread: a
 * byte in the pipe, then a message posted to no window, then WM_CLOSE. g_closing spans that whole
 * trip, set by the handler and cleared when the close is refused. InstallSignalHandling creates
 * the pipe and the notifier that the later steps depend on.
 */
#include "platform/Signals.h"

#include "platform/MessageQueue_p.h"
#include "platform/Signals_p.h"
#include "platform/Wnd.h"
#include "platform/WinApp.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int kCloseSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

int g_pipe[2] = {-1, -1};
// The signal whose close is under way; 0: none.
std::atomic<int> g_closing{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written by a signal handler");
QPointer<QSocketNotifier> g_notifier;

void OnCloseSignal(int signal)
{
    // The exchange succeeds only from 0, so a second signal leaves at once: SIGTERM (15) gives
    // 143. _exit may be called in a handler; exit, which runs destructors, may not.
    int none = 0;
    if (!g_closing.compare_exchange_strong(none, signal))
        ::_exit(128 + signal);
    // write can change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// What the dispatcher does when the pipe has bytes: each becomes a posted message.
void ReadPipe()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        // The pipe does not block: once drained, read fails with EAGAIN and the loop ends instead
        // of stalling the UI thread.
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            CMessageQueue::Instance().Post(MSG{nullptr, kCloseSignalMessage, bytes[i], 0});
    }
}

void CloseMainWindow()
{
    CWnd* main = GetMainWnd();
    if (!main) {
        PostQuitMessage(0);
        return;
    }
    // The close may destroy the window, so main is not used after this call.
    main->SendMessage(WM_CLOSE);
    // Refused: the program goes on, and the next signal asks again.
    if (GetMainWnd())
        g_closing.store(0);
}

bool SetDisposition(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signal, &action, nullptr) == 0;
}
} // namespace

BOOL InstallSignalHandling()
{
    if (g_notifier)
        return TRUE;
    if (!QCoreApplication::instance())
        return FALSE;
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return FALSE;
    bool ok = true;
    for (int signal : kIgnoredSignals)
        ok = SetDisposition(signal, SIG_IGN) && ok;
    // The notifier and pipe come before the close handlers, which write to the pipe as soon as
    // they are set.
    g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(g_notifier.data(), &QSocketNotifier::activated, g_notifier.data(), [] { ReadPipe(); });
    for (int signal : kCloseSignals)
        ok = SetDisposition(signal, &OnCloseSignal) && ok;
    return ok ? TRUE : FALSE;
}

void DeliverSignalMessage(const MSG& msg)
{
    if (msg.message != kCloseSignalMessage)
        return;
    CWinApp* app = GetApp();
    if (app && IsInNestedLoop())
        app->DeferToTopLevel(&CloseMainWindow);
    else
        CloseMainWindow();
}

void ForgetCloseSignal()
{
    g_closing.store(0);
}
