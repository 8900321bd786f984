/*
 * Checks the frames sent to the device against literal bytes, then feeds byte streams to
 * CPacketAssembler and compares the events it reports. A frame is STX (02), data, checksum and ETX
 * (03); the checksum is the low seven bits of the data's sum plus 32. FeedPieces turns a stream
 * into a list of Events, and ReceiveStreamTest repeats that with the stream cut at different
 * places, since the result must not depend on how the bytes arrive.
 */
#include "comm/PacketAssembler.h"
#include "comm/WireFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// A view, not a copy: the pointer holds only while the string lives unchanged. A temporary such as
// Bytes("AB") lasts to the end of the full expression, long enough for the call it is passed to.
const BYTE* Bytes(const std::string& s)
{
    return reinterpret_cast<const BYTE*>(s.data());
}

std::string Hex(const std::string& s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char would index before the digit table.
    for (unsigned char c : s) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Frames the PC sends

struct FrameCase
{
    BYTE code;
    std::string text;
    std::string frame;
};

TEST(WireFormatTest, CommandFramesAreExactBytes)
{
    // For code 93 the checksum is 5D + 20 = 7D hex. For 117 with "0,80,0,0" the sum is 117 + 380 =
    // 497 decimal; its low seven bits are 113, and 113 + 32 = 145, which is 91 hex. The literals
    // are split after \x75 because the following 0 would be read as part of the escape.
    const FrameCase cases[] = {
        {93, "", std::string("\x02\x5D\x7D\x03", 4)},
        {109, "", std::string("\x02\x6D\x8D\x03", 4)},
        {45, "0", std::string("\x02\x2D\x30\x7D\x03", 5)},
        {0, "", std::string("\x02\x00\x20\x03", 4)},
        // The sum wraps past 255 before the mask.
        {117, "0,80,0,0", std::string("\x02\x75" "0,80,0,0" "\x91\x03", 12)},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(int(c.code));
        BYTE out[64];
        const size_t n = WireFormat::BuildCommandFrame(c.code, Bytes(c.text), c.text.size(), out, sizeof out);
        EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(out), n)), Hex(c.frame));
    }
}

TEST(WireFormatTest, RawPacketFrameChecksumsTheDataOnly)
{
    BYTE out[8];
    // 41 + 42 is 83 hex, the low seven bits are 03, and adding 20 gives 23. With no data the sum
    // is 0, so the checksum is 20 and the frame has three bytes.
    ASSERT_EQ(WireFormat::BuildPacketFrame(Bytes("AB"), 2, out, sizeof out), 5u);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(out), 5)), "02 41 42 23 03");
    ASSERT_EQ(WireFormat::BuildPacketFrame(nullptr, 0, out, sizeof out), 3u);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(out), 3)), "02 20 03");
}

TEST(WireFormatTest, FrameThatDoesNotFitWritesNothing)
{
    const std::string text = "12345";
    BYTE out[9];
    std::fill(std::begin(out), std::end(out), 0xEE);
    // Five characters need nine bytes: STX, code, text, checksum, ETX. With room for eight the
    // result is 0 and the fill byte still stands in out[0].
    EXPECT_EQ(WireFormat::BuildCommandFrame(47, Bytes(text), text.size(), out, 8), 0u);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(WireFormat::BuildCommandFrame(47, Bytes(text), text.size(), out, 9), 9u);
    // Without a code the frame takes 5 + 3 = 8 bytes, so 7 is one too few.
    EXPECT_EQ(WireFormat::BuildPacketFrame(Bytes(text), text.size(), out, 7), 0u);
}

// ---------------------------------------------------------------------------------------------
// Receive state machine

struct Event
{
    // The assembler's result as a number: in these cases 1001 is a good packet, 1002 an overflow
    // and 1004 a wrong checksum.
    int kind;
    DWORD length;
    std::string bytes; // what the packet stored (binary blocks: one byte beyond their length)

    bool operator==(const Event&) const = default;
};

// GoogleTest finds this by the argument's namespace and uses it in failure messages.
void PrintTo(const Event& e, std::ostream* os)
{
    *os << "{" << e.kind << ", " << e.length << ", [" << Hex(e.bytes) << "]}";
}

// An overflow is compared by its kind; FeedPieces leaves length and bytes empty for it.
const Event Overflowed{1002, 0, ""};

Event Delivered(const std::string& stored)
{
    // L and F blocks report one byte less than they store, so 413 stored bytes give length 412.
    const bool binary = stored[0] == 'L' || stored[0] == 'F';
    return {1001, static_cast<DWORD>(binary ? stored.size() - 1 : stored.size()), stored};
}

// A device text packet: STX, code and payload, checksum, ETX.
std::string Text(const std::string& codeAndPayload)
{
    return '\x02' + codeAndPayload + char(WireFormat::Checksum(Bytes(codeAndPayload), codeAndPayload.size())) + '\x03';
}

// Data bytes that hold ETX and STX (and never form a frame of their own).
std::string Data(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += char(i % 7 == 3 ? 0x03 : i % 11 == 2 ? 0x02 : 0x40 + i % 50);
    return s;
}

// Feeds the stream in pieces of the given sizes and records every event as it happens.
std::vector<Event> FeedPieces(DWORD capacity, const std::string& stream, const std::vector<size_t>& pieces)
{
    CPacketAssembler assembler(capacity);
    std::vector<Event> events;
    size_t offset = 0;
    for (size_t piece : pieces) {
        size_t used = 0;
        // Feed stops at an event and returns how many bytes it took, so the loop calls it again
        // for the rest of the piece.
        while (used < piece) {
            CPacketAssembler::Result result;
            const size_t n = assembler.Feed(Bytes(stream) + offset + used, piece - used, result);
            used += n;
            if (result == CPacketAssembler::NoEvent) {
                EXPECT_EQ(used, piece) << "stopped early without an event";
                break;
            }
            EXPECT_GT(n, 0u);
            Event e{result, 0, ""};
            // Length and data are copied here, before the next Feed call goes on with the same
            // assembler.
            if (result != CPacketAssembler::BufferOverflow) {
                const char* data = reinterpret_cast<const char*>(assembler.GetRxData());
                e.length = assembler.GetRxLength();
                const bool binary = result == CPacketAssembler::PacketReceived && (data[0] == 'L' || data[0] == 'F');
                e.bytes.assign(data, e.length + (binary ? 1 : 0));
            }
            events.push_back(e);
        }
        offset += piece;
    }
    // Each case stream ends outside a packet, so a half-received one here is an error.
    EXPECT_TRUE(assembler.IsIdle());
    return events;
}

struct StreamCase
{
    const char* name;
    // A text packet's checksum needs room as well: capacity 16 takes 15 bytes of data.
    DWORD capacity;
    std::string stream;
    std::vector<Event> expected;
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

// A good packet of four bytes, 02 3E 5E 03. Put after a case, it shows that the assembler finds
// the next packet.
const std::string Done = Text(">");

std::vector<StreamCase> StreamCases()
{
    // A scan block holds samples times set mask bits times 2, plus 2 bytes: mask 3 with 100
    // samples gives 2 * 100 * 2 + 2 = 402. Mask 259 counts by its low byte, which is 3 again.
    const std::string scanLine = "L0,5,3,100," + Data(402);
    const std::string twoOfMask259 = "L0,5,259,10," + Data(2 * 10 * 2 + 2);
    const std::string sweep = "F1,50," + Data(102);
    const std::string noSamples = "L0,1,1,0," + Data(2);
    const std::string fillsBuffer = "L0,10,1,2," + Data(6);
    // After a wrong checksum the checksum byte stays in the data, hence length 4 for three
    // characters. 40000 samples cut to 16 bits are -25536, so that block ends with its header.
    // 4294967297 must not wrap to 1 sample, which would swallow the next packet's four bytes as
    // data.
    return {
        {"TextReply", 10000, std::string("\x02\x3D\x5D\x36\x70\x03", 6), {{1001, 3, "=]6"}}},
        {"WrongChecksum", 10000, std::string("\x02\x3D\x5D\x36\x71\x03", 6), {{1004, 4, "=]6q"}}},
        {"EmptyPacket", 10000, std::string("\x02\x20\x03", 3), {{1001, 0, ""}}},
        {"LoneCodeIsItsOwnBadChecksum", 10000, std::string("\x02\x41\x03", 3), {{1004, 1, "A"}}},
        {"NoiseBeforeStxIgnored", 10000, std::string("\x03\x1B\x0Dx\x03\x1B", 6) + Done, {Delivered(">")}},
        {"StxInsidePayloadStored", 10000, Text("=A\x02" "B"), {Delivered("=A\x02" "B")}},
        {"BadThenGoodPacket", 10000, std::string("\x02=x\x20\x03", 5) + Done,
         {{1004, 3, "=x "}, Delivered(">")}},
        {"ScanLineBlock", 10000, '\x02' + scanLine + Done, {{1001, 412, scanLine}, Delivered(">")}},
        {"MaskTakesLowEightBits", 10000, '\x02' + twoOfMask259 + Done, {{1001, 53, twoOfMask259}, Delivered(">")}},
        {"SweepBlock", 10000, '\x02' + sweep + Done, {{1001, 107, sweep}, Delivered(">")}},
        {"ZeroSamplesKeepTrailingBytes", 10000, '\x02' + noSamples + Done, {Delivered(noSamples), Delivered(">")}},
        {"NegativeSamplesEndAfterHeader", 10000, "\x02L0,1,1,-5," + Done, {Delivered("L0,1,1,-5,"), Delivered(">")}},
        {"SamplesWrapTo16Bits", 10000, "\x02L0,1,1,40000," + Done, {Delivered("L0,1,1,40000,"), Delivered(">")}},
        {"SampleTextSaturates", 10000, "\x02" "F1,4294967297," + Done, {Delivered("F1,4294967297,"), Delivered(">")}},
        {"TextTooBigOverflows", 16, Text("=" + std::string(20, 'x')) + Done, {Overflowed, Delivered(">")}},
        {"TextFillsBufferExactly", 16, Text("=" + std::string(14, 'x')) + Done,
         {Delivered("=" + std::string(14, 'x')), Delivered(">")}},
        {"TextOneByteOverBuffer", 16, Text("=" + std::string(15, 'x')) + Done, {Overflowed, Delivered(">")}},
        // The STX that found no room is dropped, so no packet starts there.
        {"OverflowDropsTheByteWithoutRoom", 16, "\x02=" + std::string(15, 'x') + Done + Done, {Overflowed, Delivered(">")}},
        {"BlockFillsBufferExactly", 16, '\x02' + fillsBuffer, {Delivered(fillsBuffer)}},
        {"BlockOneByteOverBuffer", 16, "\x02L0,10,1,3,12345678" + Done, {Overflowed, Delivered(">")}},
        {"HeaderTooBigOverflows", 16, "\x02L000000000000000000000,0,1,1," + Done, {Overflowed, Delivered(">")}},
    };
}

class ReceiveStreamTest : public testing::TestWithParam<StreamCase>
{
};

TEST_P(ReceiveStreamTest, WholeByteByByteAndEverySplitGiveTheSameEvents)
{
    const StreamCase& c = GetParam();
    const size_t n = c.stream.size();

    EXPECT_EQ(FeedPieces(c.capacity, c.stream, {n}), c.expected) << "fed whole";
    EXPECT_EQ(FeedPieces(c.capacity, c.stream, std::vector<size_t>(n, 1)), c.expected) << "byte by byte";
    // The cuts fall inside headers, before checksums and right after STX. ASSERT ends the loop at
    // the first cut that fails.
    for (size_t cut = 1; cut < n; ++cut)
        ASSERT_EQ(FeedPieces(c.capacity, c.stream, {cut, n - cut}), c.expected) << "split at " << cut;
}

INSTANTIATE_TEST_SUITE_P(Streams, ReceiveStreamTest, testing::ValuesIn(StreamCases()),
                         [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST(PacketAssemblerTest, ResetDropsThePartialPacket)
{
    CPacketAssembler assembler(10000);
    const std::string first = Text("=]7");
    CPacketAssembler::Result result;
    EXPECT_EQ(assembler.Feed(Bytes(first), 3, result), 3u);
    EXPECT_EQ(result, CPacketAssembler::NoEvent);
    EXPECT_FALSE(assembler.IsIdle());

    assembler.Reset();
    EXPECT_TRUE(assembler.IsIdle());
    // The rest of the cut packet is noise now; the next one arrives whole.
    const std::string rest = first.substr(3) + Done;
    // Seven bytes go in one call: the last character, checksum and ETX raise no event outside a
    // packet, then come the four of Done.
    EXPECT_EQ(assembler.Feed(Bytes(rest), rest.size(), result), rest.size());
    EXPECT_EQ(result, CPacketAssembler::PacketReceived);
    EXPECT_EQ(assembler.GetRxLength(), 1u);
    EXPECT_EQ(assembler.GetRxData()[0], '>');
}

TEST(PacketAssemblerTest, NewCapacityStartsOver)
{
    CPacketAssembler assembler(10000);
    const std::string reply = Text("=]123");
    CPacketAssembler::Result result;
    assembler.Feed(Bytes(reply), reply.size(), result);
    ASSERT_EQ(assembler.GetRxLength(), 5u);

    // Opens a second packet, so SetCapacity has both a finished length and a partial packet to
    // drop.
    assembler.Feed(Bytes(reply), 2, result);
    assembler.SetCapacity(4);
    EXPECT_EQ(assembler.GetCapacity(), 4u);
    EXPECT_EQ(assembler.GetRxLength(), 0u);
    EXPECT_TRUE(assembler.IsIdle());

    // Code, four digits and checksum no longer fit.
    EXPECT_EQ(assembler.Feed(Bytes(reply), reply.size(), result), 6u);
    // Six bytes were taken: STX, the four that fit, and the 3 that found no room.
    EXPECT_EQ(result, CPacketAssembler::BufferOverflow);
    EXPECT_EQ(CPacketAssembler::OverflowText, std::string("Rxbuffer overflow: Packet too big!"));
}
} // namespace
