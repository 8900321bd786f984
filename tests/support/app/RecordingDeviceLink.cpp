#include "tests/support/app/RecordingDeviceLink.h"

CRecordingDeviceLink::~CRecordingDeviceLink()
{
    Record("Deleted");
}

BOOL CRecordingDeviceLink::SelectTransport(int kind, int closeMode)
{
    Record("SelectTransport(" + std::to_string(kind) + "," + std::to_string(closeMode) + ")");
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
    return -1;
}

BOOL CRecordingDeviceLink::Open()
{
    Record("Open");
    m_open = TRUE;
    return TRUE;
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
    Notify(EventResendRequest);
}

LONG CRecordingDeviceLink::ReadAttribute(BYTE code, int, int)
{
    Record("Read(" + std::to_string(code) + ")");
    return 0;
}

void CRecordingDeviceLink::WriteAttribute(BYTE code, LONG value, int, int)
{
    Record("Write(" + std::to_string(code) + "," + std::to_string(value) + ")");
}

void CRecordingDeviceLink::WriteAttribute4(BYTE code, DWORD value, int, int)
{
    Record("Write4(" + std::to_string(code) + "," + std::to_string(value) + ")");
}

LONG CRecordingDeviceLink::SendCommand(BYTE code, const CStringValue& text, int, int)
{
    Record("Send(" + std::to_string(code) + "," + text.GetString() + ")");
    return 0;
}

void CRecordingDeviceLink::PostCommand(BYTE code, const CStringValue& text, int, int)
{
    Record("Post(" + std::to_string(code) + "," + text.GetString() + ")");
}

void CRecordingDeviceLink::Sync()
{
    Record("Sync");
}

void CRecordingDeviceLink::Abort()
{
    Record("Abort");
}

void CRecordingDeviceLink::Acknowledge()
{
    Record("Acknowledge");
}

void CRecordingDeviceLink::FlushQueue()
{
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

void CRecordingDeviceLink::RegisterReplyHandler(BYTE replyCode, const CEventListener&)
{
    Record("Register(" + std::to_string(replyCode) + ")");
}

void CRecordingDeviceLink::UnregisterReplyHandler(BYTE replyCode, const CEventListener&)
{
    Record("Unregister(" + std::to_string(replyCode) + ")");
}
