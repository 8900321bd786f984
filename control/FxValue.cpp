/*
 * Holds one number, pointer or vector together with its kind, and converts it to tagged text and
 * back. The constructors fix the kind and the getters check it before reading, because FromText
 * can change the kind of an existing value and leaves the members of the former kind as they were.
 * ToText and FromText must agree on letters and brackets, since a parameter file is read back
 * through them.
 */
#include "control/FxValue.h"

#include "core/NumericHelpers.h"

#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
LONG SaturateToLong(long value)
{
    // Matters where long has 64 bits: 3000000000 becomes 2147483647 instead of wrapping to a
    // negative number. Where long has 32 bits, neither test is ever true.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<LONG>(value);
}

int KindOfLetter(char letter)
{
    switch (letter) {
    case 'L': return CFxValue::KindLong;
    case 'D': return CFxValue::KindDouble;
    case 'B': return CFxValue::KindBool;
    case 'P': return CFxValue::KindPointer;
    case 'V': return CFxValue::KindVector;
    default: return CFxValue::KindNone;
    }
}
} // namespace

CFxValue::CFxValue(long value) : m_integer(SaturateToLong(value)), m_kind(KindLong) {}

CFxValue::CFxValue(double value) : m_double(value), m_kind(KindDouble) {}

CFxValue::CFxValue(bool value) : m_integer(value ? 1 : 0), m_kind(KindBool) {}

CFxValue::CFxValue(void* pointer) : m_integer(reinterpret_cast<intptr_t>(pointer)), m_kind(KindPointer) {}

CFxValue::CFxValue(const CVector3& vector) : m_vector(vector), m_kind(KindVector) {}

CFxValue CFxValue::FromBOOL(BOOL value)
{
    CFxValue result;
    // Stored as it came, not reduced to 0 or 1: FromBOOL(2) gives 2 from GetLong, yet its text is
    // "B[1]".
    result.m_integer = value;
    result.m_kind = KindBool;
    return result;
}

LONG CFxValue::GetLong() const
{
    switch (m_kind) {
    case KindLong:
    case KindBool:
    case KindPointer:
        // The casts through unsigned types cut off the upper bits without a range check: a pointer
        // value of 0x100000005 gives 5.
        return static_cast<LONG>(static_cast<uint32_t>(static_cast<uintptr_t>(m_integer)));
    default:
        return 0;
    }
}

void* CFxValue::GetPointer() const
{
    return m_kind == KindPointer ? reinterpret_cast<void*>(m_integer) : nullptr;
}

double CFxValue::GetDouble() const
{
    return m_kind == KindDouble ? m_double : 0.0;
}

CVector3& CFxValue::GetVector(CVector3& out) const
{
    out = m_kind == KindVector ? m_vector : CVector3();
    return out;
}

CStringValue& CFxValue::ToText(CStringValue& out) const
{
    CString text;
    switch (m_kind) {
    case KindLong:
        text.Format("L[%d]", static_cast<int>(m_integer));
        break;
    case KindDouble:
        // Digits beyond the sixth are lost in the text: 0.123456789 is written as "D[0.123457]"
        // and reads back as that.
        text.Format("D[%g]", m_double);
        break;
    case KindBool:
        // Only 0 and 1: a true value whose low 16 bits are 0 must not reload as false.
        text = m_integer != 0 ? "B[1]" : "B[0]";
        break;
    case KindPointer:
        // Written as an unsigned decimal number, which is the base FromText reads it in.
        text.Format("P[%" PRIuPTR "]", static_cast<uintptr_t>(m_integer));
        break;
    case KindVector:
        text.Format("V[%g,%g,%g]", m_vector.x, m_vector.y, m_vector.z);
        break;
    default:
        text = "?[0]";
        break;
    }
    out = text;
    return out;
}

BOOL CFxValue::FromText(const CStringValue& text)
{
    const WORD length = text.GetLength();
    // The shortest accepted text has one character between the brackets, as in "L[5]"; "L[]" is
    // refused.
    if (length < 4)
        return FALSE;
    const char* chars = text.GetString();
    const int kind = KindOfLetter(chars[0]);
    if (kind == KindNone || chars[1] != '[' || chars[length - 1] != ']')
        return FALSE;

    // Every number stops at the closing bracket at the latest, and a number never holds a
    // comma, so reading from inside the text gives what reading the inner text alone gives.
    const char* inner = chars + 2;
    // The letter and the two brackets are taken off: "L[-5]" has length 5, which leaves the 2
    // characters "-5".
    const WORD innerLength = static_cast<WORD>(length - 3);
    switch (kind) {
    case KindLong:
        m_integer = text.Mid(2, innerLength).ToLong();
        break;
    case KindDouble:
        m_double = TextToDouble(inner);
        break;
    case KindBool:
        // Only the low 16 bits count, so "B[65536]" reads as 0, which is false.
        m_integer = static_cast<SHORT>(static_cast<WORD>(text.Mid(2, innerLength).ToLong() & 0xFFFF));
        break;
    case KindPointer: {
        // Pointer-sized: every bit of an address survives the text.
        const std::string digits(inner, innerLength);
        // ToLong stops at 32 bits, too few for a 64-bit address, hence strtoull on a terminated
        // copy of the digits.
        m_integer = static_cast<intptr_t>(static_cast<uintptr_t>(std::strtoull(digits.c_str(), nullptr, 10)));
        break;
    }
    case KindVector: {
        // Fields split at ","; a missing field reads 0.
        const char* end = inner + innerLength;
        const char* field = inner;
        // For "V[1.5,0]" the first pass reads 1.5 and steps past the comma, the second reads 0 and
        // finds no further comma, so field becomes null and the third component is set to 0.
        for (WORD i = 0; i < 3; ++i) {
            m_vector[i] = field ? TextToDouble(field) : 0.0;
            if (!field)
                continue;
            while (field < end && *field != ',')
                ++field;
            field = field < end ? field + 1 : nullptr;
        }
        break;
    }
    default:
        break;
    }
    // Set last; the refusals above return before anything is written, so a refused text leaves the
    // old value whole.
    m_kind = kind;
    return TRUE;
}
