// CPayloadFields: the comma-separated decimal fields at the head of a reply payload, read within
// the payload's length (payloads are not terminated strings). Each field is read as the
// runtime's decimal conversion reads it from its first character: leading blanks, a sign and
// digits, anything else ends it, no digits give 0; values beyond 64 bits saturate. The next
// field starts after the next ',', or at the payload's end when there is none. NextLong reads
// the same field saturated to 32 bits, as the receive state machine reads header fields.
#pragma once

#include "platform/Types.h"

class CPayloadFields
{
public:
    CPayloadFields(const void* payload, int length);

    long long Next();
    LONG NextLong();
    // Whether the field read last was closed by a ','.
    bool LastHadComma() const { return m_lastComma; }
    // The bytes after the fields read so far.
    const BYTE* Rest() const { return m_data + m_position; }
    int RestLength() const { return m_length - m_position; }

private:
    const BYTE* m_data;
    int m_length;
    int m_position = 0;
    bool m_lastComma = false;
};
