// The UI thread's queue of posted messages and its quit request. Private to platform .cpp files.
#pragma once

#include "platform/Messages.h"

#include <atomic>
#include <deque>
#include <mutex>

// Posting is safe from any thread; taking happens on the UI thread. The count and the quit
// request are atomics, so the message pump can look at them without taking the lock.
class CMessageQueue
{
public:
    // Inline: the message pump asks for it after every loaded or drawn line.
    static CMessageQueue& Instance()
    {
        static CMessageQueue queue;
        return queue;
    }

    // Appends a message and wakes the UI thread's event loop.
    void Post(const MSG& msg);
    // Takes the oldest message; false when none waits.
    bool Take(MSG& msg);
    int Count() const { return m_count.load(std::memory_order_acquire); }

    void PostQuit(int exitCode);
    bool QuitPending() const { return m_quit.load(std::memory_order_acquire); }
    int QuitCode() const { return m_quitCode.load(std::memory_order_acquire); }
    // Takes the quit request: its exit code, and no request pending after.
    int TakeQuit();

    // Drops every waiting message and the quit request (a fresh state for the next test).
    void Discard();

    // Called after every post, from the posting thread: wakes the UI thread's event loop.
    using WakeFunction = void (*)();
    void SetWakeFunction(WakeFunction wake) { m_wake.store(wake, std::memory_order_release); }

private:
    CMessageQueue() = default;
    void Wake();

    std::mutex m_mutex;
    std::deque<MSG> m_messages;
    std::atomic<int> m_count{0};
    std::atomic<bool> m_quit{false};
    std::atomic<int> m_quitCode{0};
    std::atomic<WakeFunction> m_wake{nullptr};
};
