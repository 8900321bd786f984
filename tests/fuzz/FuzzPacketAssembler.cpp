// The receive state machine: the byte stream from the line cut into packets by CPacketAssembler
// in reads of varying size must give the events and packets of a plain byte-at-a-time model of
// the wire format. The first two bytes choose the receive buffer's size and the read sizes; the
// rest is the stream.
#include "comm/PacketAssembler.h"
#include "comm/WireFormat.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <string>
#include <vector>

namespace
{
struct SEvent
{
    int result;
    std::string packet;   // the stored bytes the event hands over
    bool operator==(const SEvent&) const = default;
};

// One header field as the electronics' numbers are read: blanks, a sign, digits saturating to
// 32 bits; the next field starts after the next ','.
long long Field(const std::string& header, size_t& position)
{
    size_t i = position;
    while (i < header.size() && (header[i] == ' ' || (header[i] >= '\t' && header[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < header.size() && (header[i] == '+' || header[i] == '-'))
        negative = header[i++] == '-';
    long long value = 0;
    for (; i < header.size() && header[i] >= '0' && header[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (header[i] - '0'), negative ? -static_cast<long long>(INT_MIN) : INT_MAX);
    const size_t comma = header.find(',', i);
    position = comma == std::string::npos ? header.size() : comma + 1;
    return negative ? -value : value;
}

class CModel
{
public:
    explicit CModel(size_t capacity) : m_capacity(capacity) {}

    void Feed(unsigned char byte, std::vector<SEvent>& events)
    {
        switch (m_state) {
        case Hunt:
            if (byte == WireFormat::STX) {
                m_stored.clear();
                m_state = Kind;
            }
            return;
        case Kind:
            if (!Store(byte, events))
                return;
            m_commas = byte == WireFormat::ScanLineBlock ? 4 : byte == WireFormat::SweepBlock ? 2 : 0;
            m_state = m_commas > 0 ? Header : Text;
            return;
        case Header:
            if (!Store(byte, events))
                return;
            if (byte == ',' && --m_commas == 0) {
                m_dataLeft = DataLength();
                if (m_dataLeft <= 0)
                    Binary(events);
                else
                    m_state = Data;
            }
            return;
        case Data:
            if (!Store(byte, events))
                return;
            if (--m_dataLeft == 0)
                Binary(events);
            return;
        case Text:
            if (byte == WireFormat::ETX) {
                const std::string body = m_stored.substr(0, m_stored.size() - 1);
                const bool good = static_cast<unsigned char>(m_stored.back())
                                  == WireFormat::Checksum(reinterpret_cast<const BYTE*>(body.data()), body.size());
                events.push_back({good ? CPacketAssembler::PacketReceived : CPacketAssembler::ChecksumError,
                                  good ? body : m_stored});
                m_state = Hunt;
                return;
            }
            Store(byte, events);
            return;
        }
    }

private:
    enum State { Hunt, Kind, Header, Data, Text };

    // A byte that finds no room is dropped with the packet.
    bool Store(unsigned char byte, std::vector<SEvent>& events)
    {
        if (m_stored.size() >= m_capacity) {
            events.push_back({CPacketAssembler::BufferOverflow, std::string()});
            m_state = Hunt;
            return false;
        }
        m_stored.push_back(static_cast<char>(byte));
        return true;
    }

    long long DataLength() const
    {
        size_t position = 1;
        if (m_stored[0] == WireFormat::ScanLineBlock) {
            Field(m_stored, position);
            Field(m_stored, position);
        }
        const long long mask = Field(m_stored, position) & 0xFF;
        const auto samples = static_cast<short>(static_cast<unsigned short>(Field(m_stored, position)));
        return std::popcount(static_cast<unsigned>(mask)) * static_cast<long long>(samples) * 2 + 2;
    }

    void Binary(std::vector<SEvent>& events)
    {
        events.push_back({CPacketAssembler::PacketReceived, m_stored});
        m_state = Hunt;
    }

    size_t m_capacity;
    State m_state = Hunt;
    std::string m_stored;
    int m_commas = 0;
    long long m_dataLeft = 0;
};

// The bytes an event hands over: a text packet without its checksum, a binary block whole (its
// stored length counts one byte fewer), a checksum error with the checksum.
std::string Handed(const CPacketAssembler& assembler, int result)
{
    if (result == CPacketAssembler::BufferOverflow)
        return std::string();
    const BYTE* data = assembler.GetRxData();
    DWORD length = assembler.GetRxLength();
    if (result == CPacketAssembler::PacketReceived
        && (data[0] == WireFormat::ScanLineBlock || data[0] == WireFormat::SweepBlock))
        ++length;
    return std::string(reinterpret_cast<const char*>(data), length);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // From the smallest receive buffer the settings allow to well past a scan line.
    const size_t capacity = 64 + static_cast<size_t>(data[0]) * 40;
    const unsigned readSeed = data[1];
    const BYTE* stream = data + 2;
    const size_t length = size - 2;

    std::vector<SEvent> expected;
    CModel model(capacity);
    for (size_t i = 0; i < length; ++i)
        model.Feed(stream[i], expected);

    std::vector<SEvent> got;
    CPacketAssembler assembler(static_cast<DWORD>(capacity));
    size_t done = 0;
    for (unsigned read = 1; done < length; ++read) {
        const size_t chunk = std::min<size_t>(length - done, 1 + (readSeed * read * 37u) % 301u);
        for (size_t used = 0; used < chunk;) {
            CPacketAssembler::Result result = CPacketAssembler::NoEvent;
            const size_t consumed = assembler.Feed(stream + done + used, chunk - used, result);
            FUZZ_CHECK(consumed > 0 && consumed <= chunk - used, "Feed consumed " + std::to_string(consumed));
            FUZZ_CHECK(assembler.GetRxLength() <= capacity, "stored length beyond the buffer");
            used += consumed;
            if (result != CPacketAssembler::NoEvent)
                got.push_back({result, Handed(assembler, result)});
            else
                FUZZ_CHECK(used == chunk, "no event before the end of the read");
        }
        done += chunk;
    }

    FUZZ_CHECK(got.size() == expected.size(),
               std::to_string(got.size()) + " events against the model's " + std::to_string(expected.size()));
    for (size_t i = 0; i < got.size(); ++i)
        FUZZ_CHECK(got[i] == expected[i], "event " + std::to_string(i) + " differs from the model");
    return 0;
}
