/*
 * Stands in for a serial link by logging the program's calls and answering them from values the
 * test has set. Traffic towards the program goes through Deliver, which puts the packet on the
 * m_delivering stack, notifies the listeners and takes it off again. Received data can therefore
 * be read only while a notification is running.
 */
#include "tests/support/app/ScriptedTransport.h"

#include <algorithm>

CScriptedTransport::CScriptedTransport(const char* name) : m_name(name)
{
}

CScriptedTransport::~CScriptedTransport() = default;

void CScriptedTransport::Deliver(int event, const std::string& packet)
{
    const std::string buffer = packet;
    // A stack, since a listener may cause another delivery: if ">" arrives while "=A12" is being
    // handled, GetRxLength gives 1 inside and 4 again afterwards.
    m_delivering.push_back(&buffer);
    Notify(event, reinterpret_cast<intptr_t>(buffer.data()));
    m_delivering.pop_back();
}

void CScriptedTransport::DeliverPacket(const std::string& packet)
{
    Deliver(EventPacketReceived, packet);
}

void CScriptedTransport::DeliverChecksumError(const std::string& packet)
{
    Deliver(EventChecksumError, packet);
}

void CScriptedTransport::DeliverCommError(const CString& text)
{
    const CStringValue value(text);
    Notify(EventCommError, value);
}

void CScriptedTransport::DeliverValue(BYTE code, const std::string& value)
{
    // Code 65 with value "12" becomes the packet "=A12"; the code travels as one raw byte, not as
    // digits.
    DeliverPacket(std::string("=") + static_cast<char>(code) + value);
}

int CScriptedTransport::Count(const std::string& entry) const
{
    return static_cast<int>(std::count(m_log.begin(), m_log.end(), entry));
}

CScriptedTransport::CLog CScriptedTransport::GetSends() const
{
    CLog sends;
    // A match at position 0 means the entry starts with "Send ". Raw packets are logged as "Packet
    // ..." and so stay out.
    for (const std::string& entry : m_log)
        if (entry.rfind("Send ", 0) == 0)
            sends.push_back(entry);
    return sends;
}

BOOL CScriptedTransport::Open()
{
    m_log.push_back("Open");
    m_open = m_openOk;
    if (!m_openOk)
        m_lastError = m_openError;
    return m_openOk;
}

BOOL CScriptedTransport::Close()
{
    m_log.push_back("Close");
    // The link counts as closed even when the scripted result is a failure.
    m_open = FALSE;
    if (!m_closeOk)
        m_lastError = m_closeError;
    return m_closeOk;
}

BOOL CScriptedTransport::SendPacket(const BYTE* data, WORD length)
{
    m_log.push_back("Packet " + std::string(reinterpret_cast<const char*>(data), length));
    return TRUE;
}

BOOL CScriptedTransport::SendCommand(BYTE code, const BYTE* text, WORD length)
{
    const std::string payload(reinterpret_cast<const char*>(text), length);
    m_log.push_back("Send " + std::to_string(code) + "(" + payload + ")");
    // Replies delivered by this callback reach the listeners before SendCommand returns to its
    // caller.
    if (m_onSend)
        m_onSend(code, payload);
    return TRUE;
}

BOOL CScriptedTransport::SendAbort()
{
    m_log.push_back("Abort");
    return TRUE;
}

BOOL CScriptedTransport::ResetReceiver()
{
    m_log.push_back("Reset");
    while (!m_resetPackets.empty()) {
        const std::string packet = m_resetPackets.front();
        // Taken off the queue before delivery, so a listener that resets the receiver again does
        // not get the same packet twice. Packets queued meanwhile still go out in this loop.
        m_resetPackets.pop_front();
        DeliverPacket(packet);
    }
    return m_resetResult;
}

BOOL CScriptedTransport::SendAcknowledge()
{
    m_log.push_back("Ack");
    return TRUE;
}

DWORD CScriptedTransport::GetRxLength() const
{
    return m_delivering.empty() ? 0 : static_cast<DWORD>(m_delivering.back()->size());
}

const BYTE* CScriptedTransport::GetRxData() const
{
    static const BYTE empty = 0;
    // Outside a delivery the pointer is still valid but the length is 0.
    return m_delivering.empty() ? &empty : reinterpret_cast<const BYTE*>(m_delivering.back()->data());
}

BOOL CScriptedTransport::SetPortName(const CStringValue& name)
{
    m_log.push_back(std::string("SetPortName ") + name.GetString());
    m_portName = name;
    return TRUE;
}

BOOL CScriptedTransport::LoadConfig()
{
    m_log.push_back("LoadConfig");
    return TRUE;
}

BOOL CScriptedTransport::SaveConfig()
{
    m_log.push_back("SaveConfig");
    return TRUE;
}

CStringValue CScriptedTransport::TakeLastError()
{
    CStringValue text = m_lastError;
    // Reading clears the error, so a second call gives an empty text.
    m_lastError = "";
    return text;
}
