/*
 * Holds a byte string and converts it to and from decimal numbers without regard to the locale.
 * Numbers go in through DecimalText, shared by the constructors and the += forms, and come out
 * through ReadDecimal, which each reader calls with its own limit. Joining works on the CString
 * inside and wraps the result in a new value. Appending and joining do not enforce kMaxLength:
 * Bounded cuts a text to it, and GetLength asserts when one is longer.
 */
#include "core/StringValue.h"

#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace
{
// Decimal text of an integer; to_chars never consults the locale.
template <class T>
CString DecimalText(T value)
{
    // The longest text is "-2147483648" with 11 characters, so to_chars cannot run out of room.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return CString(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

bool IsBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

unsigned char FoldAscii(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Blanks, one sign and the decimal digits after them, as the runtime's readers take them.
// The magnitude saturates at limit; returns FALSE when no digit follows.
bool ReadDecimal(const char* p, bool& negative, uint64_t limit, uint64_t& magnitude)
{
    while (IsBlank(*p))
        ++p;
    negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Once past the limit, further digits are walked over but not added, so the magnitude
        // cannot overflow: with a limit of 2147483648 it reaches 21474836489 at most and is cut
        // back below.
        if (magnitude <= limit)
            magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
    }
    if (magnitude > limit)
        magnitude = limit;
    return true;
}
} // namespace

CStringValue::CStringValue(const char* text) : m_text(text) {}

CStringValue::CStringValue(const char* text, WORD count) : m_text(text, count) {}

CStringValue::CStringValue(char ch) : m_text(ch, 1) {}

CStringValue CStringValue::Bounded(CString text)
{
    // The text was passed by value, so the cut is made in this function's own copy, which is then
    // moved into the result.
    std::string& chars = text.Str();
    if (chars.size() > kMaxLength)
        chars.resize(kMaxLength);
    return CStringValue(std::move(text));
}

CStringValue::CStringValue(short value) : m_text(DecimalText(value)) {}

CStringValue::CStringValue(unsigned short value) : m_text(DecimalText(value)) {}

CStringValue::CStringValue(int value) : m_text(DecimalText(value)) {}

CStringValue::CStringValue(unsigned int value) : m_text(DecimalText(value)) {}

CStringValue& CStringValue::operator=(const char* text)
{
    m_text = text;
    return *this;
}

CStringValue& CStringValue::operator+=(const CStringValue& text)
{
    m_text += text.m_text;
    return *this;
}

CStringValue& CStringValue::operator+=(const CString& text)
{
    m_text += text;
    return *this;
}

CStringValue& CStringValue::operator+=(const char* text)
{
    m_text += text;
    return *this;
}

CStringValue& CStringValue::operator+=(short value)
{
    m_text += DecimalText(value);
    return *this;
}

CStringValue& CStringValue::operator+=(unsigned short value)
{
    m_text += DecimalText(value);
    return *this;
}

CStringValue& CStringValue::operator+=(int value)
{
    m_text += DecimalText(value);
    return *this;
}

CStringValue& CStringValue::operator+=(unsigned int value)
{
    m_text += DecimalText(value);
    return *this;
}

int CStringValue::ToInt() const
{
    return ToLong();
}

LONG CStringValue::ToLong() const
{
    bool negative = false;
    uint64_t magnitude = 0;
    // The limit is 2^31, one above INT32_MAX, so that "-2147483648" is read exactly; "2147483648"
    // is brought down to 2147483647 at the end.
    if (!ReadDecimal(GetString(), negative, uint64_t{1} << 31, magnitude))
        return 0;
    // Negated in 64 bits, as 2147483648 does not fit a LONG.
    if (negative)
        return static_cast<LONG>(-static_cast<int64_t>(magnitude));
    return magnitude > INT32_MAX ? INT32_MAX : static_cast<LONG>(magnitude);
}

ULONG CStringValue::ToULong() const
{
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ReadDecimal(GetString(), negative, UINT32_MAX, magnitude))
        return 0;
    const auto value = static_cast<ULONG>(magnitude);
    // Unsigned subtraction wraps, so "-5" gives 4294967291.
    return negative ? static_cast<ULONG>(0u - value) : value;
}

WORD CStringValue::GetLength() const
{
    const size_t length = m_text.Str().size();
    assert(length <= kMaxLength && "a text value holds at most 65535 characters");
    return static_cast<WORD>(length > kMaxLength ? kMaxLength : length);
}

CStringValue CStringValue::Mid(WORD start, WORD count) const
{
    const std::string& text = m_text.Str();
    // substr throws for a start beyond the end, hence this test. It shortens a count that is too
    // large by itself: Mid(3, 10) of "abcde" gives "de".
    if (start >= text.size())
        return CStringValue();
    return CStringValue(CString(std::string_view(text).substr(start, count)));
}

CStringValue& CStringValue::Fill(WORD n, char ch)
{
    std::string& text = m_text.Str();
    // memset writes n bytes, so the room must exist first. Characters after the first n stay:
    // Fill(2, '*') turns "abcd" into "**cd".
    if (text.size() < n)
        text.resize(n);
    std::memset(text.data(), ch, n);
    return *this;
}

CStringValue& CStringValue::PadRight(WORD n, char ch)
{
    std::string& text = m_text.Str();
    // For a text longer than n the unsigned difference would wrap to a huge count.
    if (text.size() < n)
        text.append(n - text.size(), ch);
    return *this;
}

int CStringValue::ComparePrefixNoCase(const char* text, WORD n) const
{
    if (!text)
        text = "";
    const char* own = GetString();
    for (WORD i = 0; i < n; ++i) {
        const unsigned char a = FoldAscii(own[i]);
        const unsigned char b = FoldAscii(text[i]);
        if (a != b)
            return a < b ? 1 : 2;
        // Both texts end here, and going on would read past them. When only one ends, its NUL
        // differs from the other's character and the loop has already returned.
        if (a == 0)
            break;
    }
    return 0;
}

CStringValue CStringValue::Field(WORD n, char separator) const
{
    std::string_view rest(m_text.Str());
    for (WORD i = 0; i < n; ++i) {
        const size_t at = rest.find(separator);
        if (at == std::string_view::npos)
            return CStringValue();
        rest.remove_prefix(at + 1);
    }
    // For the last field find gives npos, which substr takes as the whole rest. Split at ';',
    // "a;;b" has the fields "a", "" and "b", and field 3 is empty because no third separator is
    // found.
    return CStringValue(CString(rest.substr(0, rest.find(separator))));
}

bool operator==(const CStringValue& a, const CStringValue& b)
{
    return a.GetCString() == b.GetCString();
}

bool operator==(const CStringValue& a, const char* b)
{
    // Compares through GetCString, as == on a itself would call this operator again.
    return a.GetCString() == b;
}

bool operator==(const CStringValue& a, const CString& b)
{
    return a.GetCString() == b;
}

CStringValue operator+(const CStringValue& a, const CStringValue& b)
{
    // The joins here and below also work on the inner CString, since + on two values would call
    // itself without end.
    return CStringValue(a.GetCString() + b.GetCString());
}

CStringValue operator+(const CStringValue& a, const char* b)
{
    return CStringValue(a.GetCString() + b);
}

CStringValue operator+(const char* a, const CStringValue& b)
{
    return CStringValue(a + b.GetCString());
}

CStringValue operator+(const CStringValue& a, const CString& b)
{
    return CStringValue(a.GetCString() + b);
}

CStringValue operator+(const CString& a, const CStringValue& b)
{
    return CStringValue(a + b.GetCString());
}
