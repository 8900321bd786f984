// The byte transport below the device link: the serial line or the electronics simulator.
// Each frames one command per call, sends the single abort and acknowledge bytes, assembles
// received packets and hands each complete one to its listeners.
#pragma once

#include "core/EventSource.h"
#include "core/StringValue.h"
#include "platform/Types.h"

class CTransportLayer : public CEventSource
{
public:
    // Events, each sent by the transport itself.
    static constexpr int EventDestroyed = kDestroyed;
    static constexpr CNotice<1001, const BYTE*> EventPacketReceived{};  // the packet's first byte (GetRxData)
    static constexpr CNotice<1002, CAddressOf<CStringValue>> EventCommError{};  // the error text
    static constexpr CNotice<1003> EventConfigChanged{};  // also after a reopen that failed
    static constexpr CNotice<1004, const BYTE*> EventChecksumError{};   // the packet's first byte

    // Its listeners receive event 1 when a transport is destroyed.
    CTransportLayer();
    ~CTransportLayer() override;

    virtual CStringValue GetName() const = 0;
    virtual BOOL Open() = 0;
    virtual BOOL Close() = 0;
    virtual BOOL IsOpen() const = 0;
    // One frame of raw data (no caller in the system).
    virtual BOOL SendPacket(const BYTE* data, WORD length) = 0;
    // One command frame: code and text (length bytes, no terminator).
    virtual BOOL SendCommand(BYTE code, const BYTE* text, WORD length) = 0;
    virtual BOOL SendAbort() = 0;
    // Restarts packet assembly; TRUE when received input was processed at once.
    virtual BOOL ResetReceiver() = 0;
    virtual BOOL SendAcknowledge() = 0;
    // Stored length of the last packet. 32 bits: a simulator reply can exceed 65535 bytes.
    virtual DWORD GetRxLength() const = 0;
    // The last packet (first byte = reply code or block kind); valid until the next one is
    // assembled, so listeners copy what they keep.
    virtual const BYTE* GetRxData() const = 0;
    virtual BOOL SetPortName(const CStringValue& name) = 0;
    virtual CStringValue GetPortName() const = 0;
    virtual BOOL LoadConfig() = 0;
    virtual BOOL SaveConfig() = 0;
    // The last error text; the slot is empty afterwards.
    virtual CStringValue TakeLastError() = 0;
    virtual int GetBytesPerSecond() const = 0;
};
