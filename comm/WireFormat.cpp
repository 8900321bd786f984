/*
 * Builds outgoing frames in the caller's buffer. Each builder checks size and pointers before its
 * first write, so a refused frame leaves the buffer untouched. Both checksum overloads end in the
 * same folding step.
 */
#include "comm/WireFormat.h"

#include <cstring>

namespace WireFormat
{
namespace
{
BYTE FinishChecksum(unsigned sum)
{
    // A sum of 0x1C5 becomes 0xC5, then 0x45, and goes out as 0x65.
    return static_cast<BYTE>(((sum & 0xFFu) & 0x7Fu) + 0x20u);
}

unsigned Sum(const BYTE* data, size_t count)
{
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += data[i];
    return sum & 0xFFu;
}
} // namespace

BYTE Checksum(const BYTE* data, size_t count)
{
    return FinishChecksum(Sum(data, count));
}

BYTE Checksum(BYTE code, const BYTE* text, size_t count)
{
    // Adding the code can pass 0xFF again; FinishChecksum masks it, so the result equals one sum
    // over all bytes.
    return FinishChecksum(code + Sum(text, count));
}

size_t BuildCommandFrame(BYTE code, const BYTE* text, size_t textLength, BYTE* out, size_t capacity)
{
    const size_t size = CommandFrameSize(textLength);
    if (!out || size > capacity || (textLength > 0 && !text))
        return 0;
    out[0] = STX;
    out[1] = code;
    // An empty text may be null, which memcpy must not get.
    if (textLength > 0)
        std::memcpy(out + 2, text, textLength);
    out[2 + textLength] = Checksum(code, text, textLength);
    out[3 + textLength] = ETX;
    return size;
}

size_t BuildPacketFrame(const BYTE* data, size_t dataLength, BYTE* out, size_t capacity)
{
    const size_t size = PacketFrameSize(dataLength);
    if (!out || size > capacity || (dataLength > 0 && !data))
        return 0;
    out[0] = STX;
    if (dataLength > 0)
        std::memcpy(out + 1, data, dataLength);
    out[1 + dataLength] = Checksum(data, dataLength);
    out[2 + dataLength] = ETX;
    return size;
}
} // namespace WireFormat
