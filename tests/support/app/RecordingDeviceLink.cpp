/*
 * Logs the calls made on the link and models its job queue without any transport. Reads, writes
 * and commands all pass through AddJob, which keeps the exact call in one list and a short text in
 * the queue. The queue moves only when a test calls SendHead or FinishHead, and replies come only
 * from Deliver, independent of the queued jobs.
 */
#include "tests/support/app/RecordingDeviceLink.h"

CRecordingDeviceLink::~CRecordingDeviceLink()
{
    // Writes to the log from the destructor, so the log must still exist when the link is deleted.
    Record("Deleted");
}

BOOL CRecordingDeviceLink::SelectTransport(int kind, int closeMode)
{
    Record("SelectTransport(" + std::to_string(kind) + "," + std::to_string(closeMode) + ")");
    // Set before the event, so a listener that asks for the transport kind gets the new one. The
    // open state does not change.
    m_transportKind = kind;
    Notify(EventTransportSelected);
    return TRUE;
}

BOOL CRecordingDeviceLink::SetPortName(const CStringValue& name)
{
    m_portName = name;
    return TRUE;
}

int CRecordingDeviceLink::ConfigurePort(int)
{
    // The same result for every kind, and no log line.
    return -1;
}

BOOL CRecordingDeviceLink::Open()
{
    Record("Open");
    // The attempt is logged even when it fails. The error stays set, so each further Open fails
    // too until SetOpenError is given an empty text; m_open is left as it was.
    if (m_openError.GetLength() > 0) {
        m_lastError = m_openError;
        return FALSE;
    }
    m_open = TRUE;
    return TRUE;
}

CStringValue CRecordingDeviceLink::TakeLastError()
{
    // Reading clears the error: a second call returns an empty text.
    CStringValue text = m_lastError;
    m_lastError = CStringValue();
    return text;
}

BOOL CRecordingDeviceLink::Close(int mode)
{
    Record("Close(" + std::to_string(mode) + ")");
    m_open = FALSE;
    return TRUE;
}

void CRecordingDeviceLink::RequestResend()
{
    Record("RequestResend");
    // Fires within the call, so listeners have run before it returns.
    Notify(EventResendRequest);
}

LONG CRecordingDeviceLink::ReadAttribute(BYTE code, int timeoutMs, int position)
{
    Record("Read(" + std::to_string(code) + ")");
    AddJob({'R', code, 0, "", timeoutMs, position}, "R" + std::to_string(code), position);
    // Not the attribute's value; a test supplies that through Deliver.
    return 0;
}

void CRecordingDeviceLink::WriteAttribute(BYTE code, LONG value, int timeoutMs, int position)
{
    Record("Write(" + std::to_string(code) + "," + std::to_string(value) + ")");
    AddJob({'W', code, value, "", timeoutMs, position}, "W" + std::to_string(code) + "=" + std::to_string(value),
           position);
}

void CRecordingDeviceLink::WriteAttribute4(BYTE code, DWORD value, int timeoutMs, int position)
{
    Record("Write4(" + std::to_string(code) + "," + std::to_string(value) + ")");
    std::string bytes;
    // Takes the bytes from the top down, with a comma before all but the first: 0x01020304 becomes
    // "1,2,3,4".
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += (shift != 24 ? "," : "") + std::to_string((value >> shift) & 0xFF);
    // The -1 appends the job whatever the caller asked for, while the recorded call keeps the
    // caller's position.
    AddJob({'4', code, static_cast<LONG>(value), bytes, timeoutMs, position}, "C" + std::to_string(code) + ":" + bytes,
           -1);
}

LONG CRecordingDeviceLink::SendCommand(BYTE code, const CStringValue& text, int timeoutMs, int position)
{
    Record("Send(" + std::to_string(code) + "," + text.GetString() + ")");
    // The call keeps every byte of the text, NULs included, as the link sends them.
    AddJob({'C', code, 0, text.GetCString().Str(), timeoutMs, position}, "C" + std::to_string(code) + ":" + text.GetString(),
           position);
    return 0;
}

void CRecordingDeviceLink::PostCommand(BYTE code, const CStringValue& text, int timeoutMs, int position)
{
    Record("Post(" + std::to_string(code) + "," + text.GetString() + ")");
    // Only the kind 'P' tells a posted command from a sent one; its queue text has the same "C"
    // form, so SendHead and FinishHead treat both alike.
    AddJob({'P', code, 0, text.GetCString().Str(), timeoutMs, position}, "C" + std::to_string(code) + ":" + text.GetString(),
           position);
}

void CRecordingDeviceLink::AddJob(const Call& call, std::string text, int position)
{
    // Calls stay in the order they were made, while the queue follows the positions.
    m_calls.push_back(call);
    Job job{std::move(text), call.timeoutMs};
    // With three jobs queued, position 1 inserts before the second, and 3 or -1 appends. The
    // negative test must come first, as the cast would turn -1 into a huge number.
    if (position < 0 || static_cast<size_t>(position) >= m_queue.size())
        m_queue.push_back(std::move(job));
    else
        m_queue.insert(m_queue.begin() + position, std::move(job));
}

std::vector<std::string> CRecordingDeviceLink::QueueTexts() const
{
    std::vector<std::string> texts;
    for (const Job& job : m_queue)
        texts.push_back(job.text);
    return texts;
}

void CRecordingDeviceLink::ClearJobs()
{
    // Registered handlers stay, so replies can still be delivered afterwards.
    m_calls.clear();
    m_queue.clear();
}

namespace
{
// The code of a command job ("C<code>:..."), or -1.
int CommandCode(const std::string& text)
{
    // stoi stops at the colon: "C93:6" gives 93. Texts starting with 'R' or 'W' give -1, so those
    // jobs fire no event.
    return text.size() > 1 && text[0] == 'C' ? std::stoi(text.substr(1)) : -1;
}
} // namespace

BOOL CRecordingDeviceLink::SendHead()
{
    if (m_queue.empty())
        return FALSE;
    const int code = CommandCode(m_queue.front().text);
    // Nothing marks the job as sent, so a second call fires the event again.
    if (code >= 0)
        Notify(EventJobSent, static_cast<BYTE>(code));
    return TRUE;
}

BOOL CRecordingDeviceLink::FinishHead()
{
    if (m_queue.empty())
        return FALSE;
    // Read before the erase, which destroys the text. The event fires after it, so a listener that
    // queues a follow-up job finds the finished one gone.
    const int code = CommandCode(m_queue.front().text);
    m_queue.erase(m_queue.begin());
    if (code >= 0)
        Notify(EventJobDone, static_cast<BYTE>(code));
    return TRUE;
}

void CRecordingDeviceLink::Deliver(BYTE replyCode, const std::string& payload)
{
    DeliverBytes(replyCode, payload.data(), static_cast<int>(payload.size()));
}

void CRecordingDeviceLink::DeliverBytes(BYTE replyCode, const void* payload, int length)
{
    // A copy: handlers may unregister themselves while the reply is delivered.
    const auto handlers = m_handlers;
    // Walking the copy means that a handler unregistered during this delivery is still called, and
    // one registered during it has to wait for the next.
    for (const auto& [code, listener] : handlers) {
        if (code != replyCode)
            continue;
        // Built anew for each handler, so changes one makes to it do not reach the next.
        CEventInfo info(length, reinterpret_cast<intptr_t>(payload), this);
        listener.Call(&info);
    }
}

int CRecordingDeviceLink::HandlerCount(BYTE replyCode) const
{
    int count = 0;
    for (const auto& entry : m_handlers)
        count += entry.first == replyCode ? 1 : 0;
    return count;
}

void CRecordingDeviceLink::Sync()
{
    Record("Sync");
}

void CRecordingDeviceLink::Abort()
{
    Record("Abort");
}

void CRecordingDeviceLink::AbortWithSavedJob()
{
    Record("Abort with saved job");
}

void CRecordingDeviceLink::Acknowledge()
{
    Record("Acknowledge");
}

void CRecordingDeviceLink::FlushQueue()
{
    // Leaves m_queue as it is, as CancelQueued does; ClearJobs empties it.
    Record("FlushQueue");
}

void CRecordingDeviceLink::CancelQueued(BYTE code)
{
    Record("CancelQueued(" + std::to_string(code) + ")");
}

void CRecordingDeviceLink::EndCurrentJob(BOOL discard)
{
    Record("EndCurrentJob(" + std::to_string(discard) + ")");
}

void CRecordingDeviceLink::RegisterReplyHandler(BYTE replyCode, const CEventListener& listener)
{
    Record("Register(" + std::to_string(replyCode) + ")");
    // Duplicates are kept: a listener registered twice for a code is called twice.
    m_handlers.emplace_back(replyCode, listener);
}

void CRecordingDeviceLink::UnregisterReplyHandler(BYTE replyCode, const CEventListener& listener)
{
    // Logged even when no registration matches.
    Record("Unregister(" + std::to_string(replyCode) + ")");
    for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
        if (it->first == replyCode && it->second == listener) {
            // Removes one registration, the earliest match, and must leave the loop because the
            // erase invalidates the iterator.
            m_handlers.erase(it);
            break;
        }
    }
}
