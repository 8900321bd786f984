#include "platform/TextCodec.h"

#include "platform/QtText_p.h"

#include <cstdint>

namespace
{
// Code points of the bytes 0x80 to 0x9F; 0xA0 to 0xFF are the same numbers as the bytes.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t Cp1252ToUnicode(unsigned char byte)
{
    return (byte >= 0x80 && byte <= 0x9F) ? kHighControls[byte - 0x80] : byte;
}

// The byte of a code point in Windows-1252, or -1 when it has none.
int UnicodeToCp1252(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == cp)
            return 0x80 + i;
    return -1;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // Windows-1252 reaches no further than U+2122.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one well-formed UTF-8 sequence at bytes[pos], advancing pos; -1 when there is none.
int32_t DecodeUtf8(std::string_view bytes, size_t& pos)
{
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length;
    int32_t cp;
    int32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2; cp = lead & 0x1F; minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3; cp = lead & 0x0F; minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4; cp = lead & 0x07; minimum = 0x10000;
    } else {
        return -1; // a continuation byte, an overlong lead (C0, C1) or beyond U+10FFFF
    }
    if (bytes.size() - pos < static_cast<size_t>(length))
        return -1;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = at(pos + static_cast<size_t>(i));
        if ((next & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    pos += static_cast<size_t>(length);
    return cp;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view bytes)
{
    for (size_t pos = 0; pos < bytes.size();)
        if (DecodeUtf8(bytes, pos) < 0)
            return false;
    return true;
}
} // namespace

std::string ToDisplayUtf8(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes)
        AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(ch)));
    return out;
}

CString FromDisplayUtf8(std::string_view utf8)
{
    std::string bytes;
    bytes.reserve(utf8.size());
    bool high = false;
    for (size_t pos = 0; pos < utf8.size();) {
        const int32_t cp = DecodeUtf8(utf8, pos);
        const int byte = cp < 0 ? -1 : UnicodeToCp1252(static_cast<char32_t>(cp));
        if (byte < 0)
            return CString(utf8);
        high = high || byte >= 0x80;
        bytes += static_cast<char>(byte);
    }
    // Bytes that read as UTF-8 would show as other characters than the ones typed.
    if (high && IsValidUtf8(bytes))
        return CString(utf8);
    return CString(std::move(bytes));
}

CString FileNameText(const CString& path)
{
    const QByteArray utf8 = PathToQString(path).toUtf8();
    return CString(std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
}
