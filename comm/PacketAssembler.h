// The receive state machine of the serial line: cuts the byte stream from the electronics into
// stored packets. It owns the receive buffer and knows no port; the serial transport feeds it
// whatever the port delivered and turns each result into its event.
#pragma once

#include "platform/Types.h"

#include <cstddef>
#include <vector>

class CPacketAssembler
{
public:
    // What ended a Feed call. The values are the transport events they become.
    enum Result : int
    {
        NoEvent = 0,
        PacketReceived = 1001, // text packet with a correct checksum, or a binary block
        BufferOverflow = 1002, // a packet did not fit; it is dropped (text: OverflowText)
        ChecksumError = 1004,  // text packet with a wrong checksum; not delivered
    };

    static constexpr const char* OverflowText = "Rxbuffer overflow: Packet too big!";

    // capacity: size of the receive buffer in bytes (the serial transport's MaxRxSize).
    explicit CPacketAssembler(DWORD capacity);
    CPacketAssembler(const CPacketAssembler&) = delete;
    CPacketAssembler& operator=(const CPacketAssembler&) = delete;

    // New buffer size (a settings change): state, write position and stored length start over.
    void SetCapacity(DWORD capacity);
    DWORD GetCapacity() const { return static_cast<DWORD>(m_buffer.size()); }

    // Drops a partly received packet (receiver reset); the last stored packet stays readable.
    void Reset();
    // Forgets the stored length of the last packet (the port was opened).
    void ClearRxLength() { m_rxLength = 0; }

    // Consumes bytes from data until one event happens or all count bytes are used, and returns
    // how many it consumed (all of them when result is NoEvent). An event ends the call right
    // after the byte that caused it. After PacketReceived or ChecksumError the packet is in
    // GetRxData and GetRxLength until the next packet starts being stored, so the caller handles
    // the event before it feeds the rest.
    size_t Feed(const BYTE* data, size_t count, Result& result);

    // First byte: reply code or block kind. A delivered text packet is GetRxLength bytes (the
    // checksum dropped), a ChecksumError packet GetRxLength bytes with the checksum as its last,
    // and a binary block GetRxLength + 1 bytes: its stored length counts one byte fewer.
    const BYTE* GetRxData() const { return m_buffer.data(); }
    DWORD GetRxLength() const { return m_rxLength; }

    // Hunting for the next STX, nothing partly stored.
    BOOL IsIdle() const { return m_state == State::Hunt; }

private:
    enum class State
    {
        Hunt,        // waiting for STX
        Kind,        // reply code or block kind
        ScanHeader,  // 'L' header fields
        SweepHeader, // 'F' header fields
        Data,        // binary data bytes
        Text,        // text payload and checksum, up to ETX
    };

    LONG BinaryDataLength() const;
    Result FinishBinary();
    Result FinishText();
    Result Overflow();

    std::vector<BYTE> m_buffer;
    size_t m_write = 0;     // bytes stored of the packet being received
    State m_state = State::Hunt;
    SHORT m_commasLeft = 0; // header separators still expected
    LONG m_dataLeft = 0;    // binary data bytes still expected
    DWORD m_rxLength = 0;   // stored length of the last packet
};
