/*
 * Implements CString on a std::string, with int positions and counts. Null text counts as empty or
 * as no match, and positions outside the string are clamped, ignored or answered with a neutral
 * value, where std::string itself could throw. Methods that change the string allow for arguments
 * that point into it, by building the new text apart or copying the argument first. Format,
 * FormatV and AppendFormat all go through FormatC, and the + operators that take a plain text or
 * character build on +=.
 */
#include "platform/String.h"

#include "platform/NumericLocaleScope_p.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Building a string_view from a null pointer is undefined, so null becomes an empty view here.
std::string_view View(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

// Works on unsigned values, so bytes above 127 stay unchanged and sort after ASCII.
unsigned char FoldAscii(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

// Clamps a position to 0 .. length.
int ClampIndex(int index, int length)
{
    return std::clamp(index, 0, length);
}

constexpr const char* kWhiteSpace = " \t\r\n\v\f";

// printf into a fresh string in the "C" numeric locale. The arguments may point into the
// string being formatted, so the result never shares storage with it.
std::string FormatC(const char* format, va_list args)
{
    if (!format)
        return {};
    CNumericLocaleScope scope;

    // vsnprintf returns the full length even when it cuts the output. Up to 255 characters fit
    // here with the terminator; from 256 on, a second pass writes into a string of the exact size.
    char small[256];
    va_list copy;
    // vsnprintf uses up the va_list it is given, so each pass takes its own copy.
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return {};
    if (static_cast<size_t>(needed) < sizeof small)
        return std::string(small, static_cast<size_t>(needed));

    std::string result(static_cast<size_t>(needed), '\0');
    va_copy(copy, args);
    // The extra 1 is for the terminator, which lands on the null that std::string already keeps
    // after its last character.
    std::vsnprintf(result.data(), result.size() + 1, format, copy);
    va_end(copy);
    return result;
}
} // namespace

CString::CString(const char* text) : m_text(View(text)) {}

CString::CString(const char* text, int count)
{
    // count is an upper limit: copying stops at the first null, and text needs no terminator
    // within count characters.
    if (text && count > 0)
        m_text.assign(text, strnlen(text, static_cast<size_t>(count)));
}

// A negative repeat gives an empty string; cast straight to size_t it would ask for an enormous
// one.
CString::CString(char ch, int repeat) : m_text(static_cast<size_t>(std::max(repeat, 0)), ch) {}

CString::CString(std::string_view text) : m_text(text) {}

CString::CString(const std::string& text) : m_text(text) {}

CString::CString(std::string&& text) noexcept : m_text(std::move(text)) {}

CString& CString::operator=(const char* text)
{
    // text may point into this string.
    m_text = std::string(View(text));
    return *this;
}

CString& CString::operator=(char ch)
{
    m_text.assign(1, ch);
    return *this;
}

char CString::GetAt(int index) const
{
    return (index >= 0 && index < GetLength()) ? m_text[static_cast<size_t>(index)] : '\0';
}

void CString::SetAt(int index, char ch)
{
    if (index >= 0 && index < GetLength())
        m_text[static_cast<size_t>(index)] = ch;
}

int CString::Compare(const char* text) const
{
    // std::char_traits<char> compares as unsigned char, like memcmp.
    return Sign(std::string_view(m_text).compare(View(text)));
}

int CString::CompareNoCase(const char* text) const
{
    // Folding goes to lower case, which puts '_' (95) before the letters. When one string is the
    // start of the other, the shorter sorts first: "ab" before "ABC".
    const std::string_view other = View(text);
    const size_t common = std::min(m_text.size(), other.size());
    for (size_t i = 0; i < common; ++i) {
        const unsigned char a = FoldAscii(m_text[i]);
        const unsigned char b = FoldAscii(other[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return m_text.size() == other.size() ? 0 : (m_text.size() < other.size() ? -1 : 1);
}

int CString::Find(char ch, int start) const
{
    if (start >= GetLength())
        return -1;
    const size_t at = m_text.find(ch, static_cast<size_t>(std::max(start, 0)));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* text, int start) const
{
    // Unlike the character search, start may equal the length, where an empty text still matches:
    // Find("", 3) in "abc" gives 3.
    if (!text || start > GetLength())
        return -1;
    const size_t at = m_text.find(text, static_cast<size_t>(std::max(start, 0)));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const
{
    const size_t at = m_text.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const char* chars) const
{
    if (!chars)
        return -1;
    const size_t at = m_text.find_first_of(chars);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int count) const
{
    return CString(m_text.substr(0, static_cast<size_t>(ClampIndex(count, GetLength()))));
}

CString CString::Mid(int start) const
{
    // substr throws for a start past the end; clamped, Mid(9) of "abc" is empty.
    return CString(m_text.substr(static_cast<size_t>(ClampIndex(start, GetLength()))));
}

CString CString::Mid(int start, int count) const
{
    // A negative start moves to 0 without shortening count: Mid(-2, 3) of "hello" is "hel". The
    // limit is found by subtraction, so a huge count cannot overflow.
    const int from = ClampIndex(start, GetLength());
    const int n = std::clamp(count, 0, GetLength() - from);
    return CString(m_text.substr(static_cast<size_t>(from), static_cast<size_t>(n)));
}

CString CString::Right(int count) const
{
    // A count beyond the length returns the whole string.
    const int n = ClampIndex(count, GetLength());
    return CString(m_text.substr(m_text.size() - static_cast<size_t>(n)));
}

CString CString::SpanIncluding(const char* chars) const
{
    if (!chars)
        return CString();
    // When every character belongs to the set, end is npos and substr returns the whole string.
    // The same holds in SpanExcluding when none does.
    const size_t end = m_text.find_first_not_of(chars);
    return CString(m_text.substr(0, end));
}

CString CString::SpanExcluding(const char* chars) const
{
    if (!chars)
        return *this;
    const size_t end = m_text.find_first_of(chars);
    return CString(m_text.substr(0, end));
}

// Case changes are ASCII only: the result must not depend on the locale.
CString& CString::MakeUpper()
{
    for (char& ch : m_text)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - ('a' - 'A'));
    return *this;
}

CString& CString::MakeLower()
{
    for (char& ch : m_text)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch + ('a' - 'A'));
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_text.begin(), m_text.end());
    return *this;
}

CString& CString::TrimLeft()
{
    return TrimLeft(kWhiteSpace);
}

CString& CString::TrimLeft(char ch)
{
    // If the string holds nothing but ch, first is npos and the erase empties it.
    const size_t first = m_text.find_first_not_of(ch);
    m_text.erase(0, first);
    return *this;
}

CString& CString::TrimLeft(const char* chars)
{
    if (chars) {
        const size_t first = m_text.find_first_not_of(chars);
        m_text.erase(0, first);
    }
    return *this;
}

CString& CString::TrimRight()
{
    return TrimRight(kWhiteSpace);
}

CString& CString::TrimRight(char ch)
{
    // last is the final character to keep: for "ab  " and a space it is 1, and the erase starts at
    // 2.
    const size_t last = m_text.find_last_not_of(ch);
    m_text.erase(last == std::string::npos ? 0 : last + 1);
    return *this;
}

CString& CString::TrimRight(const char* chars)
{
    if (chars) {
        const size_t last = m_text.find_last_not_of(chars);
        m_text.erase(last == std::string::npos ? 0 : last + 1);
    }
    return *this;
}

int CString::Replace(char from, char to)
{
    // Equal characters count as no replacement, even where they occur.
    if (from == to)
        return 0;
    int count = 0;
    for (char& ch : m_text) {
        if (ch == from) {
            ch = to;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const char* from, const char* to)
{
    // An empty search text would match at pos again and again without moving on, so it is refused.
    const std::string_view old = View(from);
    if (old.empty())
        return 0;
    // Either argument may point into this string: build the result separately.
    const std::string replacement(View(to));
    std::string result;
    int count = 0;
    size_t pos = 0;
    // The search runs over the old text, so inserted text is not searched again and matches do not
    // overlap: "aaa" with "aa" replaced by "b" gives "ba" and a count of 1. old may point into
    // m_text, which stays untouched until the swap.
    for (size_t at; (at = m_text.find(old, pos)) != std::string::npos; pos = at + old.size()) {
        result.append(m_text, pos, at - pos);
        result += replacement;
        ++count;
    }
    if (count > 0) {
        result.append(m_text, pos);
        m_text.swap(result);
    }
    return count;
}

int CString::Remove(char ch)
{
    const size_t before = m_text.size();
    // std::remove only moves the kept characters forward; erase cuts off the leftover tail, whose
    // length is the count returned.
    m_text.erase(std::remove(m_text.begin(), m_text.end(), ch), m_text.end());
    return static_cast<int>(before - m_text.size());
}

int CString::Insert(int index, char ch)
{
    // An index below 0 inserts at the front, one past the end appends.
    m_text.insert(static_cast<size_t>(ClampIndex(index, GetLength())), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const char* text)
{
    const std::string insertion(View(text)); // text may point into this string
    m_text.insert(static_cast<size_t>(ClampIndex(index, GetLength())), insertion);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    // A negative index becomes 0 with count unchanged: Delete(-1, 2) on "abcd" leaves "cd". The
    // result is the new length, not the number removed.
    const int from = std::max(index, 0);
    if (count > 0 && from < GetLength())
        m_text.erase(static_cast<size_t>(from), static_cast<size_t>(std::min(count, GetLength() - from)));
    return GetLength();
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args)
{
    // A formatting error yields an empty result, so the old text is lost here, while AppendFormat
    // keeps it.
    m_text = FormatC(format, args);
}

void CString::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_text += FormatC(format, args);
    va_end(args);
}

CString& CString::operator+=(const char* text)
{
    m_text.append(View(text)); // append copes with text inside this string
    return *this;
}

CString operator+(const CString& a, const CString& b)
{
    // Joins by stored length, so embedded nulls survive; the overloads taking const char* stop at
    // the first null of that argument.
    return CString(a.Str() + b.Str());
}

CString operator+(const CString& a, const char* b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const char* a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, char b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(char a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}
