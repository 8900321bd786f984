// CString: the system's byte string. Texts of the system are Windows-1252 bytes; they become
// display text only where they meet the windowing toolkit (see TextCodec.h).
#pragma once

#include "platform/Types.h"

#include <cstdarg>
#include <string>
#include <string_view>

class CString
{
public:
    CString() = default;
    CString(const char* text);                 // NULL gives the empty text
    CString(const char* text, int count);      // the first count bytes (fewer when NUL ends them)
    CString(char ch, int repeat = 1);
    CString(std::string_view text);
    CString(const std::string& text);
    CString(std::string&& text) noexcept;

    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* text);
    CString& operator=(char ch);

    // Access
    int GetLength() const { return static_cast<int>(m_text.size()); }
    BOOL IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    char GetAt(int index) const;               // 0 outside the text
    void SetAt(int index, char ch);            // ignored outside the text
    char operator[](int index) const { return GetAt(index); }
    const char* GetString() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }
    const std::string& Str() const { return m_text; }
    std::string& Str() { return m_text; }

    // Comparison: byte-wise (unsigned); the NoCase forms fold ASCII letters only.
    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;

    // Search: positions are 0-based, -1 when not found.
    int Find(char ch, int start = 0) const;
    int Find(const char* text, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* chars) const;

    // Extraction: counts and positions are clamped to the text.
    CString Left(int count) const;
    CString Mid(int start) const;
    CString Mid(int start, int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const char* chars) const;
    CString SpanExcluding(const char* chars) const;

    // Changes in place
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    CString& TrimLeft();                       // white space: blank, tab, CR, LF, VT, FF
    CString& TrimLeft(char ch);
    CString& TrimLeft(const char* chars);
    CString& TrimRight();
    CString& TrimRight(char ch);
    CString& TrimRight(const char* chars);
    CString& Trim() { TrimRight(); return TrimLeft(); }
    int Replace(char from, char to);           // number of replacements
    int Replace(const char* from, const char* to);
    int Remove(char ch);
    int Insert(int index, char ch);            // new length
    int Insert(int index, const char* text);
    int Delete(int index, int count = 1);      // new length

    // printf semantics in the "C" numeric locale, checked at compile time: 32-bit LONG and
    // DWORD values print with "%d"/"%u" (or a cast to long for "%ld").
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    CString& operator+=(const CString& text) { m_text += text.m_text; return *this; }
    CString& operator+=(const char* text);
    CString& operator+=(char ch) { m_text += ch; return *this; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
    friend bool operator!=(const CString& a, const char* b) { return a.Compare(b) != 0; }
    friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }

private:
    std::string m_text;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);
