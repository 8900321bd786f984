// CDeviceLink: the one connection of the blocks to the electronics. Every attribute read,
// attribute write and command becomes a job in a queue; one job at a time goes over the
// selected transport, and received packets are routed by reply code to registered handlers.
#pragma once

#include "core/EventSource.h"
#include "core/StringValue.h"
#include "platform/Types.h"

class CDeviceLink : public CEventSource
{
public:
    // Events of the link, each sent by the link itself.
    static constexpr int EventDestroyed = kDestroyed;
    static constexpr CNotice<1001, BYTE> EventJobDone{};  // the job's code (notifying jobs only)
    static constexpr CNotice<1002> EventResendRequest{};  // listeners write all their parameters again
    static constexpr CNotice<1003> EventTransportSelected{};
    static constexpr CNotice<1004, BYTE> EventJobSent{};  // the job's code (notifying jobs only)
    // What a reply handler hears (RegisterReplyHandler), from the link's routing of a packet by
    // its first byte: the id is the length of the payload after that byte, the parameter the
    // payload's first byte.
    static constexpr CNoticeFamily<const BYTE*> kReply{};
    // A reply as its handler reads it.
    struct CReply
    {
        const BYTE* data;  // the byte after the reply code; NULL from a sender that gave none
        int length;        // the bytes from data on

        const char* Text() const { return reinterpret_cast<const char*>(data); }
    };
    static CReply ReplyOf(const CEventInfo* info) { return CReply{info->As(kReply), info->GetId()}; }

    // Transport kinds for SelectTransport and ConfigurePort.
    enum : int
    {
        TransportSimulator = 0,
        TransportSerial = 1,
    };

    // Built with notify-on-destroy set: listeners still registered receive event 1.
    CDeviceLink();
    ~CDeviceLink() override;

    // closeMode as for Close; reopens on the new transport when the link was open.
    virtual BOOL SelectTransport(int kind, int closeMode) = 0;
    virtual int GetTransportKind() const = 0;
    virtual BOOL SetPortName(const CStringValue& name) = 0;
    virtual CStringValue GetPortName() const = 0;
    // Runs the serial-port dialog; IDOK, IDCANCEL, or -1 when the port cannot be configured.
    virtual int ConfigurePort(int kind) = 0;
    virtual BOOL Open() = 0;
    // mode 0 keeps the queued jobs; 1 and 2 flush them.
    virtual BOOL Close(int mode) = 0;
    virtual BOOL IsOpen() const = 0;
    // Usable bytes per second of the selected transport; never below 1.
    virtual int GetThroughput() const = 0;
    virtual CStringValue TakeLastError() = 0;
    virtual void RequestResend() = 0;
    // timeoutMs below 1 selects the default; position -1 (or past the end) appends.
    virtual LONG ReadAttribute(BYTE code, int timeoutMs, int position) = 0;
    virtual void WriteAttribute(BYTE code, LONG value, int timeoutMs, int position) = 0;
    virtual void WriteAttribute4(BYTE code, DWORD value, int timeoutMs, int position) = 0;
    virtual LONG SendCommand(BYTE code, const CStringValue& text, int timeoutMs, int position) = 0;
    virtual void PostCommand(BYTE code, const CStringValue& text, int timeoutMs, int position) = 0;
    virtual void Sync() = 0;
    // The abort byte for the running job; a job saved while newer ones run is resumed after them.
    virtual void Abort() = 0;
    // The same, and a job saved while newer ones run ends too, with its job-finished event, and
    // is not sent again: a stop of the job that was interrupted.
    virtual void AbortWithSavedJob() = 0;
    virtual BOOL IsAbortPending() const = 0;
    virtual void Acknowledge() = 0;
    virtual BOOL IsIdle() const = 0;
    virtual BOOL ResetReceiver() = 0;
    virtual void FlushQueue() = 0;
    virtual void CancelQueued(BYTE code) = 0;
    virtual void EndCurrentJob(BOOL discard) = 0;
    // Handlers get id = payload length and param = address of the payload (valid during the
    // call only).
    virtual void RegisterReplyHandler(BYTE replyCode, const CEventListener& listener) = 0;
    virtual void UnregisterReplyHandler(BYTE replyCode, const CEventListener& listener) = 0;
};
