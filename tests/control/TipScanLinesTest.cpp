#include "tests/control/TipScanFixture.h"

#include "comm/PacketAssembler.h"
#include "tests/support/RegressionInput.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <numeric>

namespace
{

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAreArray;
using ::testing::Not;

class TipScanLinesTest : public TipScanFixture
{
protected:
    std::vector<signed char> Row(int channel, int frame, int row) const
    {
        const CDataBuffer* buffer = Buffer(channel, frame);
        const signed char* line = buffer->GetLine(static_cast<WORD>(row));
        return std::vector<signed char>(line, line + buffer->GetPoints());
    }
    static std::vector<int16_t> Samples(int count, int16_t value) { return std::vector<int16_t>(count, value); }
    // value(i) for point i of a one-channel line.
    template <typename F>
    static std::vector<int16_t> Ramp(int count, F value)
    {
        std::vector<int16_t> samples(count);
        for (int i = 0; i < count; ++i)
            samples[i] = static_cast<int16_t>(value(i));
        return samples;
    }
    void DeliverLine(int direction, int line, int mask, const std::vector<int16_t>& samples)
    {
        link->Deliver('L', ScanLinePayload(direction, line, mask, 256, samples));
    }
    // Bytes as they arrive on the serial line, cut into packets by the receive state machine
    // and handed to the reply handlers as the device does; the number of packets delivered.
    int DeliverFromLine(const std::string& bytes)
    {
        CPacketAssembler assembler(64 * 1024);
        int delivered = 0;
        const BYTE* data = reinterpret_cast<const BYTE*>(bytes.data());
        for (size_t done = 0; done < bytes.size();) {
            CPacketAssembler::Result result = CPacketAssembler::NoEvent;
            done += assembler.Feed(data + done, bytes.size() - done, result);
            if (result == CPacketAssembler::PacketReceived && assembler.GetRxLength() > 0) {
                link->DeliverBytes(assembler.GetRxData()[0], assembler.GetRxData() + 1,
                                   static_cast<int>(assembler.GetRxLength()) - 1);
                ++delivered;
            }
        }
        return delivered;
    }
};

// Counts the rows a buffer announces.
struct CRowAnnouncements
{
    explicit CRowAnnouncements(CDataBuffer* watched) : buffer(watched)
    {
        buffer->AddListener(CEventListener(this, &CRowAnnouncements::OnEvent));
    }
    ~CRowAnnouncements() { buffer->RemoveListener(CEventListener(this, &CRowAnnouncements::OnEvent)); }
    void OnEvent(CEventInfo* info)
    {
        if (info->GetId() == CDataBuffer::kLineChanged)
            ++count;
    }
    CDataBuffer* buffer;
    int count = 0;
};

TEST_F(TipScanLinesTest, ATopographyLineFillsItsRowByTheHighByteAndAnnouncesIt)
{
    SetLong(TS::ParamAutoZMode, 0);
    CDataBuffer* z = Buffer(0, 1);
    int announced = -1;
    struct CLineWatch
    {
        int* row;
        CDataBuffer* buffer;
        void OnEvent(CEventInfo* info)
        {
            if (info->GetId() == 1008)
                *row = buffer->GetCurLine();
        }
    } watch{&announced, z};
    z->AddListener(CEventListener(&watch, &CLineWatch::OnEvent));

    DeliverLine(0, -128, 2, Samples(256, 0x1234));
    EXPECT_THAT(Row(0, 1, 0), Each(0x12));
    EXPECT_EQ(announced, 0);
    DeliverLine(0, 127, 2, Samples(256, 0x1234));
    EXPECT_EQ(announced, 255);
    z->RemoveListener(CEventListener(&watch, &CLineWatch::OnEvent));

    SetLong(TS::ParamChRegOutGain, 4);
    DeliverLine(0, -127, 2, Samples(256, 0x1234));

    EXPECT_THAT(Row(0, 1, 1), Each(0x7F));
}

TEST_F(TipScanLinesTest, ChannelsConvertByTheirFrame)
{
    SetLong(TS::ParamSampleMask, 7);
    SetLong(TS::ParamCh2Gain, 2);
    SetLong(TS::ParamAutoZMode, 0);
    // Mask 7: per point error, Z and channel 2 samples.
    std::vector<int16_t> samples;
    for (int i = 0; i < 256; ++i) {
        samples.push_back(static_cast<int16_t>(-0x1234));  // error: high byte as it stands
        samples.push_back(i == 0 ? -32768 : (i == 1 ? 32767 : 0x0100));  // Z: overloads kept
        samples.push_back(0x1000);                          // channel 2: << 2 gives 0x4000
    }
    DeliverLine(0, -128, 7, samples);
    EXPECT_THAT(Row(0, 0, 0), Each(static_cast<signed char>(0xED)));
    const std::vector<signed char> z = Row(0, 1, 0);
    EXPECT_EQ(z[0], static_cast<signed char>(0x80));
    EXPECT_EQ(z[1], 0x7F);
    EXPECT_EQ(z[2], 0x01);
    EXPECT_THAT(Row(0, 2, 0), Each(0x40));
}

TEST_F(TipScanLinesTest, BackwardLinesAreStoredFromTheRightAndMeasureMaskTwoSwapsTheChannels)
{
    SetLong(TS::ParamAutoZMode, 0);
    SetLong(TS::ParamMeasureMask, 3);
    const auto ramp = Ramp(256, [](int i) { return i << 8; });
    DeliverLine(1, -128, 2, ramp);
    std::vector<signed char> expected(256);
    for (int i = 0; i < 256; ++i)
        expected[255 - i] = static_cast<signed char>(i);
    EXPECT_THAT(Row(1, 1, 0), ElementsAreArray(expected));

    SetLong(TS::ParamMeasureMask, 2);
    ASSERT_EQ(Data()->GetChannelCount(), 1);
    DeliverLine(0, -127, 2, ramp);              // forward lines have no channel now
    EXPECT_THAT(Row(0, 1, 1), Each(0));
    DeliverLine(1, -127, 2, ramp);
    EXPECT_THAT(Row(0, 1, 1), ElementsAreArray(expected));
}

TEST_F(TipScanLinesTest, OverScanSamplesAreSkippedAndOddLengthsStoreWhatFits)
{
    SetLong(TS::ParamAutoZMode, 0);
    Set(TS::ParamOverScanEnable, CFxValue(true));
    DeliverLine(0, -128, 2, Ramp(333, [](int i) { return (i % 128) << 8; }));
    const std::vector<signed char> row = Row(0, 1, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(row[i], static_cast<signed char>((i + 38) % 128)) << i;

    Set(TS::ParamOverScanEnable, CFxValue(false));
    DeliverLine(0, -127, 2, Samples(300, 0x0500));    // more than the buffer's points
    EXPECT_THAT(Row(0, 1, 1), Each(5));
    DeliverLine(0, -126, 2, Samples(10, 0x0600));     // fewer: the rest stays
    const std::vector<signed char> shortRow = Row(0, 1, 2);
    EXPECT_TRUE(std::all_of(shortRow.begin(), shortRow.begin() + 10, [](signed char v) { return v == 6; }));
    EXPECT_TRUE(std::all_of(shortRow.begin() + 10, shortRow.end(), [](signed char v) { return v == 0; }));
}

TEST_F(TipScanLinesTest, DamagedBlocksChangeNothing)
{
    SetLong(TS::ParamAutoZMode, 0);
    const std::string samples = ScanLinePayload(0, 0, 2, 4, Samples(4, 0x7F00)).substr(8);
    const std::vector<std::string> payloads = {
        "",
        "0",
        "0,5",
        "0,5,2",                                              // no fields left for samples
        "0,5,0,4," + samples,                                 // no channel
        "2,5,2,4," + samples,                                 // no such direction
        "0,4294967301,2,4," + samples,                        // a line far outside
        "0,-129,2,4," + samples,
        "0,128,2,4," + samples,
    };
    for (const std::string& payload : payloads) {
        SCOPED_TRACE(payload.substr(0, 20));
        link->Deliver('L', payload);
        link->Deliver('!', payload);
        for (int frame : {0, 1}) {
            const CDataBuffer* buffer = Buffer(0, frame);
            for (WORD r = 0; r < buffer->GetLines(); ++r) {
                const signed char* row = buffer->GetLine(r);
                ASSERT_TRUE(std::all_of(row, row + buffer->GetPoints(), [](signed char v) { return v == 0; })) << r;
            }
        }
    }
    link->Deliver('L', "0,5,2,4,\x01");                    // half a sample: an empty line
    EXPECT_THAT(Row(0, 1, 133), Each(0));
}

// A line number beyond 32 bits is read saturated, as the receive state machine reads it, so the
// row falls outside every buffer and the line is dropped without arithmetic overflow.
TEST_F(TipScanLinesTest, LineNumbersBeyondThirtyTwoBitsAreDroppedWithoutOverflow)
{
    SetLong(TS::ParamAutoZMode, 0);
    const std::string sample("\x00\x7F", 2);
    const std::string lines[] = {
        // The harness's inputs begin with the byte that picks the activity, a frame here.
        RegressionInput("replies/scanline-line-overflow-frame").substr(1),
        RegressionInput("replies/simline-line-overflow-frame").substr(1),
        "\x02L0,-9223372036854775808,1,1," + sample + "xx",
        "\x02L1,99999999999999999999999,3,1," + sample + sample + "xx",
        "\x02L0,-2147483649,1,1," + sample + "xx",
    };
    CRowAnnouncements error(Buffer(0, 0)), z(Buffer(0, 1));
    for (const std::string& bytes : lines) {
        SCOPED_TRACE(bytes.substr(1, 24));
        EXPECT_EQ(DeliverFromLine(bytes), 1);
    }
    EXPECT_EQ(error.count + z.count, 0);
    for (WORD r = 0; r < Buffer(0, 0)->GetLines(); ++r)
        ASSERT_THAT(Row(0, 0, r), Each(0)) << r;

    // The same path stores a line within range.
    EXPECT_EQ(DeliverFromLine("\x02L0,-128,1,1," + sample + "xx"), 1);
    EXPECT_EQ(error.count, 1);
}

TEST_F(TipScanLinesTest, LinesArrivingWhileAnAbortIsPendingAreDropped)
{
    link->SetAbortPending(TRUE);
    DeliverLine(0, -128, 2, Samples(256, 0x1234));
    link->Deliver('!', SimulatorLinePayload(0, -128, 2, std::vector<uint8_t>(256, 0x83)));
    EXPECT_THAT(Row(0, 1, 0), Each(0));
    link->SetAbortPending(FALSE);
}

TEST_F(TipScanLinesTest, SimulatorBytesAreShiftedBy125)
{
    const std::vector<uint8_t> bytes = {0x83, 0x00, 0x00, 0xFF, 0xFF, 0x83};
    link->Deliver('!', SimulatorLinePayload(0, -128, 3, bytes));
    const std::vector<signed char> error = Row(0, 0, 0);
    const std::vector<signed char> z = Row(0, 1, 0);
    EXPECT_EQ(error[0], 0x00);
    EXPECT_EQ(z[0], 0x7D);
    EXPECT_EQ(error[1], 0x7D);
    EXPECT_EQ(z[1], 0x7C);
    EXPECT_EQ(error[2], 0x7C);
    EXPECT_EQ(z[2], 0x00);
}

TEST_F(TipScanLinesTest, TheZOffsetFollowsTheMeanOfTheTopographyLines)
{
    using G = CScanGeometry;
    const int before = block->GetGeometry().device[G::kOffsetZ];
    DeliverLine(0, -128, 2, Samples(256, 1));           // a mean of 1 moves nothing
    EXPECT_EQ(block->GetGeometry().device[G::kOffsetZ], before);
    EXPECT_THAT(log, Not(Contains("1003(2)")));

    DeliverLine(0, -127, 2, Samples(256, 100));
    EXPECT_EQ(block->GetLineMean(0), 100);
    EXPECT_EQ(block->GetGeometry().device[G::kOffsetZ], before - 25600);
    EXPECT_THAT(log, Contains("1003(2)"));
    EXPECT_DOUBLE_EQ(GetVector(TS::ParamScanOffset).z, 10.0 * (before - 25600) / 8388608.0);

    // With both directions only the backward line moves it, by the mean of the two.
    SetLong(TS::ParamMeasureMask, 3);
    const int start = block->GetGeometry().device[G::kOffsetZ];
    log.clear();
    DeliverLine(0, -126, 2, Samples(256, 300));
    EXPECT_EQ(block->GetGeometry().device[G::kOffsetZ], start);
    // The offset correction adds offset z / 256 to every sample, so the backward mean is
    // the raw 100 plus that.
    DeliverLine(1, -126, 2, Samples(256, 100));
    const int backwardMean = block->GetLineMean(1);
    EXPECT_EQ(backwardMean, 100 + start / 256);
    const int forwardMean = block->GetLineMean(0);
    EXPECT_EQ(block->GetGeometry().device[G::kOffsetZ], start - (forwardMean + backwardMean) / 2 * 256);
}

TEST_F(TipScanLinesTest, AZReplySetsTheOffsetWithinTwentyFourBitsAndSendsNothing)
{
    using G = CScanGeometry;
    link->ClearJobs();
    link->Deliver('Z', "40000");
    EXPECT_EQ(block->GetGeometry().device[G::kOffsetZ], 8388607);
    EXPECT_TRUE(link->Queue().empty());
    EXPECT_THAT(log, Contains("1003(2)"));
    link->Deliver('Z', "-12");
    EXPECT_EQ(block->GetGeometry().device[G::kOffsetZ], -3072);
    EXPECT_FALSE(block->GetGeometry().IsDirty(G::kOffsetZ));
}

// The scan fit needs the loop running: FeedbackControl in loop mode 0.
class TipScanFitTest : public TipScanLinesTest
{
protected:
    bool WithFeedback() const override { return true; }

    void SetUp() override
    {
        TipScanLinesTest::SetUp();
        CScanHeadCalibration* calibration = system->GetCalibration();
        calibration->SetScanFit(1);                  // Pomfit: A x^2 + G x^3 here
        calibration->SetScanCorr(0, 0.5e-5);
        calibration->SetScanCorr(6, 1e-9);
        SetLong(TS::ParamAutoZMode, 0);
        SetLong(TS::ParamChRegOutGain, 8);           // the stored byte is the corrected sample itself
        SetVector(TS::ParamScanRange, 10, 10, 0);
    }

    // What the row holds after a line of zero samples: minus the fit at each point's position.
    std::vector<signed char> Expected(int line, bool forward) const
    {
        return ExpectedRows(*block, system->GetCalibration(), line, forward, Samples(256, 0), 2).rows[1];
    }
};

TEST_F(TipScanFitTest, TheTopographyIsCorrectedByTheFitAtEachPointsPosition)
{
    feedback->SetValue(CFeedbackControl::ParamFeedbackMode, CFxValue(0L));
    SetLong(TS::ParamMeasureMask, 3);
    const std::vector<signed char> forward = Expected(-100, true);
    ASSERT_NE(forward.front(), forward.back());      // the fit is not symmetric
    DeliverLine(0, -100, 2, Samples(256, 0));
    EXPECT_EQ(Row(0, 1, 28), forward);
    DeliverLine(1, -100, 2, Samples(256, 0));
    EXPECT_EQ(Row(1, 1, 28), Expected(-100, false));

    // Without the loop there is no fit.
    feedback->SetValue(CFeedbackControl::ParamFeedbackMode, CFxValue(1L));
    DeliverLine(0, 10, 2, Samples(256, 0));
    EXPECT_THAT(Row(0, 1, 138), Each(0));
}

} // namespace
