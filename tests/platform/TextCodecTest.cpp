#include "platform/TextCodec.h"
#include "platform/FileFailure.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct DisplayCase
{
    const char* what;
    std::string bytes;
    std::string display;
};

TEST(TextCodecTest, BytesShowAsUtf8OrWindows1252)
{
    const DisplayCase cases[] = {
        {"degree sign", "\xB0", "\u00B0"},
        {"unit", "\xB0" "C", "\u00B0" "C"},
        {"euro", "\x80", "\u20AC"},
        {"0x9F", "\x9F", "\u0178"},
        {"unassigned 0x81", "\x81", "\u0081"},
        {"unassigned 0x9D", "\x9D", "\u009D"},
        {"Latin-1 range", "\xE9t\xE9", "\u00E9t\u00E9"},
        {"ASCII", "Amplitude [nm]", "Amplitude [nm]"},
        {"UTF-8 passes", "\u03A9 \u2713 \u00E9", "\u03A9 \u2713 \u00E9"},
        {"four-byte UTF-8", "\U0001F600", "\U0001F600"},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
        // Not UTF-8 as a whole, so every byte is Windows-1252, also those that looked like UTF-8.
        {"mixed", "\xC3\xA9\xB0", "\u00C3\u00A9\u00B0"},
        {"overlong", "\xC0\xAF", "\u00C0\u00AF"},
        {"overlong of three", "\xE0\x80\xAF", "\u00E0\u20AC\u00AF"},
        {"surrogate", "\xED\xA0\x80", "\u00ED\u00A0\u20AC"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\u00F4\u0090\u20AC\u20AC"},
        {"cut short", "\xE2\x9C", "\u00E2\u0153"},
    };
    for (const DisplayCase& c : cases)
        EXPECT_EQ(ToDisplayUtf8(c.bytes), c.display) << c.what;
}

struct TypedCase
{
    const char* typed;
    std::string stored;
};

TEST(TextCodecTest, TypedTextIsStoredAsWindows1252WhereItFits)
{
    const TypedCase cases[] = {
        {"\u00B0" "C", "\xB0" "C"},
        {"\u20AC 5", "\x80 5"},
        {"\u0178\u017E\u2122", "\x9F\x9E\x99"},
        {"\u0081", "\x81"},
        {"plain", "plain"},
        {"\u03A9", "\u03A9"},                      // no Windows-1252 byte: kept as UTF-8
        {"5 \u00B0 \u2713", "5 \u00B0 \u2713"},    // one character that does not fit keeps all as UTF-8
        {"\u0080", "\u0080"},                      // C1 control that Windows-1252 has not
        // Its Windows-1252 bytes C3 A9 would read back as "é": kept as UTF-8.
        {"\u00C3\u00A9", "\u00C3\u00A9"},
    };
    for (const TypedCase& c : cases) {
        EXPECT_EQ(FromDisplayUtf8(c.typed).Str(), c.stored) << c.typed;
        EXPECT_EQ(ToDisplayUtf8(FromDisplayUtf8(c.typed).Str()), c.typed) << c.typed;
    }
}

TEST(TextCodecTest, EverySingleByteRoundTrips)
{
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string display = ToDisplayUtf8(byte);
        EXPECT_EQ(FromDisplayUtf8(display).Str(), byte) << "byte " << b;
        if (b >= 0x80) {
            EXPECT_GT(display.size(), 1u) << "byte " << b;
        }
    }
}

TEST(TextCodecTest, EveryWindows1252TextRoundTrips)
{
    // All bytes from 0x80 up in one text (not UTF-8 as a whole): each comes back as itself.
    std::string all;
    for (int b = 0x80; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(FromDisplayUtf8(ToDisplayUtf8(all)).Str(), all);
}

TEST(TextCodecTest, InvalidDisplayTextIsKeptAsGiven)
{
    EXPECT_EQ(FromDisplayUtf8("\xB0\xFF").Str(), "\xB0\xFF");
}
} // namespace

// A file's name shows as the system's file dialogs and file managers show it, also within a
// message: UTF-8 as it is, every byte that is not UTF-8 as U+FFFD (never as Windows-1252
// letters, which would name another file); the system's own texts stay Windows-1252.
TEST(TextCodecTest, FileNamesShowAsTheSystemDecodesThem)
{
    const DisplayCase cases[] = {
        {"ASCII", "/data/scan.tqd", "/data/scan.tqd"},
        {"UTF-8", "/data/caf\xC3\xA9.tqd", "/data/caf\u00E9.tqd"},
        {"UTF-8 beyond Windows-1252", "\xCE\xA9.tqd", "\u03A9.tqd"},
        {"not UTF-8", "\xFF\xFE.tqd", "\uFFFD\uFFFD.tqd"},
        {"Latin-1 name", "caf\xE9.tqd", "caf\uFFFD.tqd"},
        {"UTF-8 cut short", "\xE2\x9C.tqd", "\uFFFD\uFFFD.tqd"},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ToDisplayUtf8(FileNameText(c.bytes).Str()), c.display);
        EXPECT_EQ(ToDisplayUtf8((FileNameText("caf\xC3\xA9") + " - " + FileNameText(c.bytes)).Str()),
                  "caf\u00E9 - " + c.display);
    }
    EXPECT_EQ(ToDisplayUtf8(FileFailureText(EFileFailure::NotFound, "/data/\xFF\xFE.tqd").Str()),
              "File not found - /data/\uFFFD\uFFFD.tqd");
    EXPECT_EQ(ToDisplayUtf8("25 \xB0" "C"), "25 \u00B0" "C");
}
