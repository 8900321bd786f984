// CByteRange: a range of raw sample values {min, max}, as the buffer views and panels use it
// for the displayed Z range.
#pragma once

#include "platform/Types.h"

class CByteRange
{
public:
    // Stored sorted, whatever the order of the two values.
    CByteRange(signed char a, signed char b) : m_min(a < b ? a : b), m_max(a < b ? b : a) {}

    // Direct access; nothing re-sorts the two afterwards.
    signed char& MinRef() { return m_min; }
    signed char& MaxRef() { return m_max; }
    signed char GetMin() const { return m_min; }
    signed char GetMax() const { return m_max; }

    BOOL operator!=(const CByteRange& other) const
    {
        return (m_min != other.m_min || m_max != other.m_max) ? TRUE : FALSE;
    }

private:
    signed char m_min;
    signed char m_max;
};
