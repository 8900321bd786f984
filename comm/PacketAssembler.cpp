/*
 * Cuts a raw byte stream into packets with a state machine whose state outlives a Feed call, so a
 * packet may arrive in pieces. Bytes before STX are skipped, and the byte after it picks the path.
 * A text packet runs to ETX and ends in a checksum test; the two binary kinds collect header
 * fields up to a fixed number of separators, work out their data length from them and copy that
 * many bytes. The Finish methods and Overflow return the machine to hunting and supply the result
 * that ends the Feed call.
 */
#include "comm/PacketAssembler.h"

#include "comm/WireFormat.h"
#include "core/PayloadFields.h"

#include <algorithm>
#include <bit>
#include <cstring>

CPacketAssembler::CPacketAssembler(DWORD capacity)
    : m_buffer(capacity)
{
}

void CPacketAssembler::SetCapacity(DWORD capacity)
{
    // The swap replaces the storage itself, so a pointer taken from GetRxData before this call
    // must not be used afterwards.
    std::vector<BYTE>(capacity).swap(m_buffer);
    Reset();
    m_rxLength = 0;
}

void CPacketAssembler::Reset()
{
    m_state = State::Hunt;
    m_write = 0;
    m_commasLeft = 0;
    m_dataLeft = 0;
}

size_t CPacketAssembler::Feed(const BYTE* data, size_t count, Result& result)
{
    result = NoEvent;
    if (!data)
        return count; // nothing to read; taken as consumed so that a caller's loop ends

    BYTE* const buffer = m_buffer.data();
    const size_t capacity = m_buffer.size();
    size_t i = 0;
    while (i < count) {
        switch (m_state) {
        case State::Hunt: {
            const void* stx = std::memchr(data + i, WireFormat::STX, count - i);
            if (!stx)
                return count;
            i = static_cast<size_t>(static_cast<const BYTE*>(stx) - data) + 1;
            m_write = 0;
            m_state = State::Kind;
            break;
        }

        case State::Kind: {
            const BYTE kind = data[i++];
            // m_write is 0 on entry to this state, so this holds only for a buffer of capacity 0.
            if (m_write >= capacity) {
                result = Overflow();
                return i;
            }
            buffer[m_write++] = kind;
            if (kind == WireFormat::ScanLineBlock) {
                m_commasLeft = 4;
                m_state = State::ScanHeader;
            } else if (kind == WireFormat::SweepBlock) {
                m_commasLeft = 2;
                m_state = State::SweepHeader;
            } else {
                m_state = State::Text;
            }
            break;
        }

        case State::ScanHeader:
        case State::SweepHeader: {
            const BYTE ch = data[i++];
            if (m_write >= capacity) {
                result = Overflow();
                return i;
            }
            buffer[m_write++] = ch;
            // Separators are stored like the other header bytes, because BinaryDataLength parses
            // the stored header as text.
            if (ch == WireFormat::Separator && --m_commasLeft == 0) {
                m_dataLeft = BinaryDataLength();
                // The block ends here when it carries no data; the next byte is not ours.
                if (m_dataLeft <= 0) {
                    result = FinishBinary();
                    return i;
                }
                m_state = State::Data;
            }
            break;
        }

        case State::Data: {
            if (m_write >= capacity) {
                ++i; // the byte that found no room is dropped
                result = Overflow();
                return i;
            }
            // None of the three limits is 0 here (i < count, m_dataLeft > 0, m_write < capacity),
            // so each pass moves forward.
            const size_t take = std::min({count - i, static_cast<size_t>(m_dataLeft), capacity - m_write});
            std::memcpy(buffer + m_write, data + i, take);
            m_write += take;
            i += take;
            m_dataLeft -= static_cast<LONG>(take);
            // Complete with the last data byte, without waiting for another one.
            if (m_dataLeft == 0) {
                result = FinishBinary();
                return i;
            }
            break;
        }

        case State::Text: {
            const void* etx = std::memchr(data + i, WireFormat::ETX, count - i);
            const size_t end = etx ? static_cast<size_t>(static_cast<const BYTE*>(etx) - data) : count;
            const size_t room = capacity - m_write;
            // A text that fills the buffer exactly still fits. With room for 4 and 6 bytes before
            // ETX, 4 are stored, 5 are consumed, and the hunt skips the rest up to the next STX.
            if (end - i > room) {
                std::memcpy(buffer + m_write, data + i, room);
                i += room + 1; // the byte that found no room is dropped
                result = Overflow();
                return i;
            }
            std::memcpy(buffer + m_write, data + i, end - i);
            m_write += end - i;
            i = end;
            if (etx) {
                ++i; // ETX is consumed, never stored
                result = FinishText();
                return i;
            }
            break;
        }
        }
    }
    return i;
}

// Two bytes per sample for each set bit in the mask's low eight, plus two more: mask 5 with 100
// samples gives 2 * 100 * 2 + 2 = 402. Feed must call this before it leaves the header state,
// which tells whether two other fields precede the mask.
LONG CPacketAssembler::BinaryDataLength() const
{
    CPayloadFields fields(m_buffer.data() + 1, static_cast<int>(m_write - 1));
    if (m_state == State::ScanHeader) {
        fields.NextLong(); // scan direction
        fields.NextLong(); // line number
    }
    const LONG mask = fields.NextLong() & 0xFF;
    // Cut to 16 signed bits: a field of 65535 becomes -1, and with one mask bit the length is 0,
    // which Feed treats as a block without data.
    const SHORT samples = static_cast<SHORT>(static_cast<WORD>(fields.NextLong()));
    // At most 8 x 32768 x 2 + 2 in magnitude: no overflow.
    return std::popcount(static_cast<unsigned>(mask)) * static_cast<LONG>(samples) * 2 + 2;
}

CPacketAssembler::Result CPacketAssembler::FinishBinary()
{
    m_rxLength = static_cast<DWORD>(m_write - 1);
    // Just the write position goes back; the bytes stay in the buffer for the caller until the
    // next packet overwrites them.
    m_write = 0;
    m_state = State::Hunt;
    return PacketReceived;
}

CPacketAssembler::Result CPacketAssembler::FinishText()
{
    // m_write >= 1: the reply code is stored.
    const BYTE* buffer = m_buffer.data();
    const size_t stored = m_write;
    m_write = 0;
    m_state = State::Hunt;
    // The last stored byte is the checksum, compared with one computed over the reply code and the
    // payload before it.
    if (buffer[stored - 1] == WireFormat::Checksum(buffer, stored - 1)) {
        m_rxLength = static_cast<DWORD>(stored - 1);
        return PacketReceived;
    }
    m_rxLength = static_cast<DWORD>(stored);
    return ChecksumError;
}

CPacketAssembler::Result CPacketAssembler::Overflow()
{
    m_write = 0;
    m_state = State::Hunt;
    return BufferOverflow;
}
