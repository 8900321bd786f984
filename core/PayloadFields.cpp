/*
 * Walks a byte buffer one comma-ended field at a time, with m_position carrying the place from one
 * Next call to the following one, so fields must be taken in their order.
 */
#include "core/PayloadFields.h"

#include <algorithm>
#include <climits>
#include <limits>

CPayloadFields::CPayloadFields(const void* payload, int length)
    : m_data(static_cast<const BYTE*>(payload)), m_length(payload != nullptr && length > 0 ? length : 0)
{
}

long long CPayloadFields::Next()
{
    int i = m_position;
    while (i < m_length && (m_data[i] == ' ' || (m_data[i] >= '\t' && m_data[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < m_length && (m_data[i] == '+' || m_data[i] == '-'))
        negative = m_data[i++] == '-';
    long long value = 0;
    for (; i < m_length && m_data[i] >= '0' && m_data[i] <= '9'; ++i) {
        const int digit = m_data[i] - '0';
        // Tested before multiplying, so value cannot overflow: at 922337203685477580 a digit 7
        // still fits, an 8 saturates, and further digits leave it there.
        if (value > (LLONG_MAX - digit) / 10)
            value = LLONG_MAX;
        else
            value = value * 10 + digit;
    }
    while (i < m_length && m_data[i] != ',')
        ++i;
    m_lastComma = i < m_length;
    // Without a comma the position rests at the end, so later calls give 0.
    m_position = m_lastComma ? i + 1 : m_length;
    return negative ? -value : value;
}

LONG CPayloadFields::NextLong()
{
    // Saturating at 64 bits first gives the same value as saturating at 32 bits directly.
    return static_cast<LONG>(
        std::clamp<long long>(Next(), std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}
