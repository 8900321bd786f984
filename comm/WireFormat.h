// Byte format of the serial line to the electronics: control characters, the checksum and the
// frames the PC sends. Receiving is CPacketAssembler's job.
#pragma once

#include "platform/Types.h"

#include <cstddef>

namespace WireFormat
{
constexpr BYTE STX = 0x02;
constexpr BYTE ETX = 0x03;
constexpr BYTE Abort = 0x1B;       // sent alone: abort the running job
constexpr BYTE Acknowledge = 0x0D; // sent alone: acknowledge
constexpr BYTE Separator = ',';

// Block kinds that carry a binary payload instead of a checksummed text.
constexpr BYTE ScanLineBlock = 'L';
constexpr BYTE SweepBlock = 'F';

// Sum of the bytes modulo 256, AND 0x7F, plus 0x20: always 0x20..0x9F, never STX or ETX.
BYTE Checksum(const BYTE* data, size_t count);

// Checksum over a code byte followed by a text, as a command frame carries it.
BYTE Checksum(BYTE code, const BYTE* text, size_t count);

constexpr size_t CommandFrameSize(size_t textLength) { return textLength + 4; }
constexpr size_t PacketFrameSize(size_t dataLength) { return dataLength + 3; }

// STX, code, text, checksum over code and text, ETX. Returns the frame length, or 0 (nothing
// written) when it does not fit into capacity bytes.
size_t BuildCommandFrame(BYTE code, const BYTE* text, size_t textLength, BYTE* out, size_t capacity);

// STX, data, checksum over the data, ETX. Returns the frame length, or 0 when it does not fit.
size_t BuildPacketFrame(const BYTE* data, size_t dataLength, BYTE* out, size_t capacity);
} // namespace WireFormat
