/*
 * Hands posted messages from any thread to the taker in order, with a quit request kept apart from
 * them as a flag and an exit code.
 */
#include "platform/MessageQueue_p.h"

void CMessageQueue::Post(const MSG& msg)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(msg);
        m_count.fetch_add(1, std::memory_order_release);
    }
    // Called after the lock is released, so a wake function that uses the queue does not deadlock.
    Wake();
}

bool CMessageQueue::Take(MSG& msg)
{
    // Skips the lock when nothing is queued; emptiness is checked again under it.
    if (m_count.load(std::memory_order_acquire) == 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_messages.empty())
        return false;
    msg = m_messages.front();
    m_messages.pop_front();
    m_count.fetch_sub(1, std::memory_order_release);
    return true;
}

void CMessageQueue::PostQuit(int exitCode)
{
    // The code is stored before the flag, so whoever sees the flag also sees its code.
    m_quitCode.store(exitCode, std::memory_order_release);
    m_quit.store(true, std::memory_order_release);
    Wake();
}

int CMessageQueue::TakeQuit()
{
    const int code = m_quitCode.load(std::memory_order_acquire);
    m_quit.store(false, std::memory_order_release);
    return code;
}

void CMessageQueue::Discard()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
    m_count.store(0, std::memory_order_release);
    m_quit.store(false, std::memory_order_release);
    m_quitCode.store(0, std::memory_order_release);
}

void CMessageQueue::Wake()
{
    if (WakeFunction wake = m_wake.load(std::memory_order_acquire))
        wake();
}
