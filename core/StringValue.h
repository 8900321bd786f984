// CStringValue: the system's text value, a byte string with 16-bit lengths and positions and
// number conversions in fixed formats.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <concepts>
#include <utility>

class CStringValue
{
public:
    // The most characters a text value holds: its lengths and positions are 16-bit.
    static constexpr WORD kMaxLength = 0xFFFF;

    CStringValue() = default;
    CStringValue(const CStringValue&) = default;
    CStringValue(CStringValue&&) noexcept = default;
    CStringValue(const CString& text) : m_text(text) {}
    CStringValue(CString&& text) noexcept : m_text(std::move(text)) {}
    CStringValue(const char* text);                 // NULL gives the empty text
    CStringValue(const char* text, WORD count);     // the first count characters
    CStringValue(char ch);
    // A text that comes from outside the program (a file, a reply, a typed value), cut to
    // kMaxLength characters where it is read.
    static CStringValue Bounded(CString text);

    // Numbers in decimal. LONG and ULONG are int and unsigned int here, so the 32-bit forms
    // ("%ld", "%lu") and the int forms ("%d", "%u") are the same constructors and give the
    // same text. 64-bit integers have no text form in the system's files: refused.
    CStringValue(short value);
    CStringValue(unsigned short value);
    CStringValue(int value);
    CStringValue(unsigned int value);
    CStringValue(long) = delete;
    CStringValue(unsigned long) = delete;
    CStringValue(long long) = delete;
    CStringValue(unsigned long long) = delete;
    CStringValue(float) = delete;
    CStringValue(double) = delete;

    virtual ~CStringValue() = default;

    CStringValue& operator=(const CStringValue&) = default;
    CStringValue& operator=(CStringValue&&) noexcept = default;
    // Exactly a CString: numbers and characters assign through the constructors above.
    template <class T>
        requires std::same_as<T, CString>
    CStringValue& operator=(const T& text)
    {
        m_text = text;
        return *this;
    }
    CStringValue& operator=(const char* text);

    CStringValue& operator+=(const CStringValue& text);
    CStringValue& operator+=(const CString& text);
    CStringValue& operator+=(const char* text);
    CStringValue& operator+=(short value);
    CStringValue& operator+=(unsigned short value);
    CStringValue& operator+=(int value);
    CStringValue& operator+=(unsigned int value);
    // s += 'x' would otherwise append "120".
    CStringValue& operator+=(char) = delete;
    CStringValue& operator+=(long) = delete;
    CStringValue& operator+=(unsigned long) = delete;
    CStringValue& operator+=(long long) = delete;
    CStringValue& operator+=(unsigned long long) = delete;

    // atol: blanks, one sign, decimal digits up to the first other character; 0 when the text
    // does not begin with a number; saturated to the 32-bit range.
    int ToInt() const;
    LONG ToLong() const;
    // "%lu": blanks, one sign, decimal digits; the magnitude saturates at 4294967295 and a minus
    // wraps it modulo 2^32 ("-1" gives 4294967295).
    ULONG ToULong() const;

    // Number of characters; a longer text reports kMaxLength (and is a fault of its maker).
    WORD GetLength() const;
    // At most count characters from start; empty when start is at or past the end.
    CStringValue Mid(WORD start, WORD count) const;
    // The first n characters become ch; a shorter text is first lengthened to n.
    CStringValue& Fill(WORD n, char ch);
    // Appends ch until the length is n.
    CStringValue& PadRight(WORD n, char ch);
    // Compares at most n characters with text, ASCII letters folded to lower case, bytes
    // unsigned: 1 when this text sorts first, 0 when equal, 2 when it sorts last.
    int ComparePrefixNoCase(const char* text, WORD n) const;
    // Field n (from 0) of the text split at every separator; empty when there are fewer than n
    // separators.
    CStringValue Field(WORD n, char separator) const;

    // The characters as a NUL-terminated text.
    const char* GetString() const { return m_text.GetString(); }
    operator const char*() const { return m_text.GetString(); }
    const CString& GetCString() const { return m_text; }

private:
    CString m_text;
};

// Exact, byte by byte, with case; a NULL text is the empty text. != and the reversed orders
// follow from these.
bool operator==(const CStringValue& a, const CStringValue& b);
bool operator==(const CStringValue& a, const char* b);
bool operator==(const CStringValue& a, const CString& b);

CStringValue operator+(const CStringValue& a, const CStringValue& b);
CStringValue operator+(const CStringValue& a, const char* b);
CStringValue operator+(const char* a, const CStringValue& b);
CStringValue operator+(const CStringValue& a, const CString& b);
CStringValue operator+(const CString& a, const CStringValue& b);
