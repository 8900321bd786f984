/*
 * Connects the platform's posted, paint and timer messages to Qt's event loop. The message queue's
 * wake function posts a Qt event to an object on the UI thread, and one Qt timer is set for the
 * earliest due time in the timer table; both lead to DispatchAvailable, which delivers until
 * nothing waits or a quit request stops it. While a CDispatchHold lives they only set
 * g_heldWakeOwed, and the last hold to end wakes the loop again. Callback timers use the same
 * timer table under a null window and are found by id.
 */
#include "platform/Dispatcher_p.h"

#include "platform/Clock.h"
#include "platform/Clock_p.h"
#include "platform/MessageQueue_p.h"
#include "platform/Paint_p.h"
#include "platform/TimerTable_p.h"
#include "platform/Wnd_p.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <thread>
#include <unordered_map>
#include <utility>

namespace
{
// Matches no running thread until SetUiThread sets it, so IsUiThread is false everywhere before
// that.
std::thread::id g_uiThread;
int g_dispatchHolds = 0;
bool g_heldWakeOwed = false;     // a wake-up or clock tick came while held

// The Qt object on the UI thread that our wake-ups are posted to, and whose timer drives the
// real clock's window timers. It keeps one wake-up event in Qt's queue at most.
class CDispatcher : public QObject
{
public:
    CDispatcher() : m_wakeType(QEvent::registerEventType()) {}

    // Only the caller that turns m_wakePosted from false to true posts an event: three calls
    // before event() runs give one event. Without a dispatcher the call does nothing;
    // CreateDispatcher makes up for it.
    static void Wake()
    {
        CDispatcher* self = s_instance.load(std::memory_order_acquire);
        if (self && !self->m_wakePosted.exchange(true, std::memory_order_acq_rel))
            QCoreApplication::postEvent(self, new QEvent(static_cast<QEvent::Type>(self->m_wakeType)));
    }

    void Reschedule()
    {
        // On the manual clock the passing of real time must not fire timers, so Qt's timer is
        // stopped.
        const int64_t due = IsManualClock() ? CTimerTable::kNever : CTimerTable::Instance().NextDue();
        if (due == CTimerTable::kNever) {
            m_clockTimer.stop();
            m_scheduledDue = CTimerTable::kNever;
            return;
        }
        if (due == m_scheduledDue && m_clockTimer.isActive())
            return;
        // An overdue timer fires at once: due 5000 at time 5200 gives -200, raised to 0. The upper
        // limit keeps the wait within int; if that makes the timer fire early, it is simply set
        // again for the rest.
        const int64_t wait = std::clamp<int64_t>(due - ClockNowMs(), 0, 0x7FFFFFFF);
        m_scheduledDue = due;
        m_clockTimer.start(static_cast<int>(wait), Qt::PreciseTimer, this);
    }

    void StartGuard(int ms) { m_guardTimer.start(ms, Qt::PreciseTimer, this); }
    void StopGuard() { m_guardTimer.stop(); }

    static std::atomic<CDispatcher*> s_instance;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == m_wakeType) {
            // Cleared first: a post from now on needs a new wake-up.
            m_wakePosted.store(false, std::memory_order_release);
            // The Qt event is used up here, so the flag has to remember it; otherwise the messages
            // would lie there until another wake-up.
            if (g_dispatchHolds > 0)
                g_heldWakeOwed = true;
            else
                DispatchAvailable(true);
            return true;
        }
        return QObject::event(e);
    }

    void timerEvent(QTimerEvent* e) override
    {
        if (e->timerId() == m_clockTimer.timerId()) {
            m_clockTimer.stop();
            m_scheduledDue = CTimerTable::kNever;
            // Not set again during a hold: an overdue timer would get a wait of 0 and fire over
            // and over.
            if (g_dispatchHolds > 0) {
                g_heldWakeOwed = true;
                return;
            }
            DispatchAvailable(true);
            Reschedule();
        } else if (e->timerId() == m_guardTimer.timerId()) {
            m_guardTimer.stop();    // only ends a wait for events
        }
    }

private:
    const int m_wakeType;
    std::atomic<bool> m_wakePosted{false};
    QBasicTimer m_clockTimer;
    QBasicTimer m_guardTimer;
    int64_t m_scheduledDue = CTimerTable::kNever;
};

std::atomic<CDispatcher*> CDispatcher::s_instance{nullptr};
} // namespace

void SetUiThread()
{
    g_uiThread = std::this_thread::get_id();
}

bool IsUiThread()
{
    return std::this_thread::get_id() == g_uiThread;
}

void CreateDispatcher()
{
    assert(!CDispatcher::s_instance.load());
    // A QObject belongs to the thread that makes it, so this must run on the UI thread for events
    // to arrive there. Stored before the wake function is set, so that Wake finds it.
    CDispatcher::s_instance.store(new CDispatcher, std::memory_order_release);
    CMessageQueue::Instance().SetWakeFunction(&CDispatcher::Wake);
    // Whatever was posted before the application existed still gets delivered.
    if (CMessageQueue::Instance().Count() > 0 || CMessageQueue::Instance().QuitPending())
        CDispatcher::Wake();
    RescheduleClockTimer();
}

void DestroyDispatcher()
{
    // Cut off first, so that later posts no longer call Wake; Qt drops the events still queued for
    // a deleted object.
    CMessageQueue::Instance().SetWakeFunction(nullptr);
    delete CDispatcher::s_instance.exchange(nullptr, std::memory_order_acq_rel);
}

// Each round delivers one thing and starts over, so a message posted by a paint or timer handler
// goes before the next paint or timer. The quit request is looked at only once the queue is empty:
// messages already posted are still delivered, while paint and timer work is left undone.
bool DispatchAvailable(bool stopAtQuit)
{
    CMessageQueue& queue = CMessageQueue::Instance();
    CTimerTable& timers = CTimerTable::Instance();
    bool result = true;
    for (;;) {
        MSG msg;
        if (queue.Take(msg)) {
            SetIdleOwed(true);
            DeliverQueuedMessage(msg);
            continue;
        }
        if (stopAtQuit && queue.QuitPending()) {
            result = false;
            break;
        }
        // Paint messages: after posted messages, before timer messages.
        if (DispatchOnePaint()) {
            SetIdleOwed(true);
            continue;
        }
        timers.CollectExpired(ClockNowMs());
        if (timers.TakeReady(msg)) {
            SetIdleOwed(true);
            DeliverQueuedMessage(msg);
            continue;
        }
        break;
    }
    // Handlers may have set or killed timers, so both exits program the next due time.
    RescheduleClockTimer();
    return result;
}

void WakeEventLoop()
{
    CDispatcher::Wake();
}

void SetWindowTimer(HWND hwnd, UINT_PTR id, UINT intervalMs)
{
    CTimerTable::Instance().Set(hwnd, id, intervalMs, ClockNowMs());
    RescheduleClockTimer();
}

bool KillWindowTimer(HWND hwnd, UINT_PTR id)
{
    const bool found = CTimerTable::Instance().Kill(hwnd, id);
    RescheduleClockTimer();
    return found;
}

void KillWindowTimers(HWND hwnd)
{
    CTimerTable::Instance().KillAll(hwnd);
    RescheduleClockTimer();
}

void RescheduleClockTimer()
{
    // Before CreateDispatcher, timers just wait in the table; it calls this again once the object
    // exists.
    if (CDispatcher* d = CDispatcher::s_instance.load(std::memory_order_acquire))
        d->Reschedule();
}

namespace
{
// The live callback timers by id; their entries in the timer table are those of no window.
std::unordered_map<UINT_PTR, CCallbackTimer*>& CallbackTimers()
{
    static std::unordered_map<UINT_PTR, CCallbackTimer*> timers;
    return timers;
}
// Counted up before use, so ids start at 1 and a deleted timer's id is not given to the next one.
UINT_PTR g_lastCallbackTimerId = 0;
} // namespace

CCallbackTimer::CCallbackTimer(std::function<void()> callback)
    : m_callback(std::move(callback)), m_id(++g_lastCallbackTimerId)
{
    CallbackTimers()[m_id] = this;
}

CCallbackTimer::~CCallbackTimer()
{
    Stop();
    CallbackTimers().erase(m_id);
}

void CCallbackTimer::Start(UINT intervalMs)
{
    SetWindowTimer(nullptr, m_id, intervalMs);
}

void CCallbackTimer::Stop()
{
    KillWindowTimer(nullptr, m_id);
}

void DeliverCallbackTimer(UINT_PTR id)
{
    const auto found = CallbackTimers().find(id);
    // A timer may be destroyed after its message was taken from the table; its id is then unknown
    // and the message is dropped.
    if (found == CallbackTimers().end())
        return;
    // Copied: the callback may delete its timer.
    const std::function<void()> callback = found->second->m_callback;
    if (callback)
        callback();
}

bool ManualTimerDueNow()
{
    return CTimerTable::Instance().NextDue() <= ClockNowMs();
}

void FlushDeferredDeletes()
{
    // Sent explicitly because processEvents by itself does not carry out deferred deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ProcessQtEvents(bool wait)
{
    FlushDeferredDeletes();
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
}

void ProcessQtEventsFor(int maxMs)
{
    CDispatcher* d = CDispatcher::s_instance.load(std::memory_order_acquire);
    // Without the dispatcher there is no guard timer to end the wait, so Qt's events are run
    // without blocking.
    if (!d || maxMs <= 0) {
        ProcessQtEvents(false);
        return;
    }
    d->StartGuard(maxMs);
    ProcessQtEvents(true);
    // When another event ended the wait first, the guard must not stay behind to cut a later wait
    // short.
    d->StopGuard();
}

CDispatchHold::CDispatchHold()
{
    ++g_dispatchHolds;
}

CDispatchHold::~CDispatchHold()
{
    // With two holds, ending the inner one takes the count from 2 to 1 and returns. The last one
    // posts a wake-up instead of dispatching here, so handlers run from the event loop, not inside
    // this destructor.
    if (--g_dispatchHolds > 0 || !g_heldWakeOwed)
        return;
    g_heldWakeOwed = false;
    CDispatcher::Wake();
    RescheduleClockTimer();
}
