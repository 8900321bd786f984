// Delivery of the UI thread's messages and the link to the Qt event loop. Private to platform
// .cpp files.
#pragma once

#include "platform/Clock_p.h"
#include "platform/Messages.h"

#include <functional>

// The UI thread is the thread that created the application object.
void SetUiThread();
bool IsUiThread();

// Created and destroyed by the application object: the Qt side of message delivery (wake-ups
// for posted messages, the real clock's timer).
void CreateDispatcher();
void DestroyDispatcher();

// Delivers what waits, by priority: posted messages first (in posting order), then paint
// messages, then timer messages, one at a time, looking at the posted messages again after each. With stopAtQuit a
// pending quit request stops it before the timer messages; it then returns false.
bool DispatchAvailable(bool stopAtQuit);

// Makes a waiting ProcessQtEvents return (safe from any thread).
void WakeEventLoop();

// Set whenever a queued message was delivered; idle processing clears it. Inline, as the next
// two: the message pump asks after every loaded or drawn line.
namespace DispatcherState
{
inline bool idleOwed = false;
}
inline bool IsIdleOwed()
{
    return DispatcherState::idleOwed;
}
inline void SetIdleOwed(bool owed)
{
    DispatcherState::idleOwed = owed;
}

// Window timers on the platform clock.
void SetWindowTimer(HWND hwnd, UINT_PTR id, UINT intervalMs);
bool KillWindowTimer(HWND hwnd, UINT_PTR id);
void KillWindowTimers(HWND hwnd);
// Re-programs the real clock's timer for the next due time (after a change of timers or clock).
void RescheduleClockTimer();

// A timer of a platform object that has no window: its callback runs where a window timer's
// message would be handled (nested loops included), on the platform clock. Started, it falls
// due every intervalMs until it is stopped. The callback may stop, restart or delete it.
class CCallbackTimer
{
public:
    explicit CCallbackTimer(std::function<void()> callback);
    ~CCallbackTimer();
    CCallbackTimer(const CCallbackTimer&) = delete;
    CCallbackTimer& operator=(const CCallbackTimer&) = delete;

    void Start(UINT intervalMs);    // (re)starts: first due intervalMs from now
    void Stop();

private:
    friend void DeliverCallbackTimer(UINT_PTR id);
    std::function<void()> m_callback;
    UINT_PTR m_id;
};
// Runs the callback of the timer whose message this is (a timer message to no window).
void DeliverCallbackTimer(UINT_PTR id);
// A timer has fallen due on the manual clock and waits to be collected.
bool ManualTimerDueNow();   // while the manual clock runs
inline bool ManualTimerDue()
{
    return ManualClockRuns() && ManualTimerDueNow();
}

// Runs Qt's events once: deferred deletions first, then whatever Qt has waiting (our wake-ups
// and the real clock's timer among them). With wait it blocks until at least one event came.
void ProcessQtEvents(bool wait);
// Deletes the widgets whose deletion had to wait for the end of their own Qt event.
void FlushDeferredDeletes();
// Blocks at most maxMs for Qt events and runs them.
void ProcessQtEventsFor(int maxMs);

// While one lives, Qt's events run without delivering any of ours: wake-ups for posted messages
// and the real clock's timer wait until the last one ends. For looking at the display, which
// must change nothing.
class CDispatchHold
{
public:
    CDispatchHold();
    ~CDispatchHold();
    CDispatchHold(const CDispatchHold&) = delete;
    CDispatchHold& operator=(const CDispatchHold&) = delete;
};
