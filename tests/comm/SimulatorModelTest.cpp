// The simulated instrument through the simulator: tip position, scan frames over the model
// surface with their timing, Z feedback, coarse stepping, frequency sweeps and spectroscopy
// curves.
#include "tests/comm/SimulatorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace simulatortest
{
namespace
{
constexpr BYTE kAxisSelect = 58;
constexpr BYTE kChannelSelect = 59;
constexpr BYTE kGapVoltage = 60;
constexpr BYTE kAxisUnitX = 65;
constexpr BYTE kAxisUnitY = 66;
constexpr BYTE kAxisUnitZ = 67;
constexpr BYTE kAxisRange = 68;
constexpr BYTE kChannelGain = 70;
constexpr BYTE kOffsetX = 71;
constexpr BYTE kAxisPosition = 75;
constexpr BYTE kStepperSelect = 80;
constexpr BYTE kStepperPeriode = 82;
constexpr BYTE kStepperDir = 84;
constexpr BYTE kAutoZMode = 97;
constexpr BYTE kAxisMiniStep = 137;

constexpr BYTE kDoFrame = 49;
constexpr BYTE kDoLine = 50;
constexpr BYTE kDoApproach = 52;
constexpr BYTE kDoStep = 53;
constexpr BYTE kMoveToStart = 78;
constexpr BYTE kInitPlane = 79;
constexpr BYTE kStartStep = 85;
constexpr BYTE kDoMoveTo = 98;
constexpr BYTE kDoSpecLine = 99;
constexpr BYTE kDoNCOSweep = 120;

// The transmitted sample of the model surface at a tip position, as the scan defines it.
BYTE ExpectedSample(LONG x, LONG y, LONG z, int pass, int gain, int r)
{
    const LONG xi = x / 256;
    const LONG yi = y / 256;
    double h = 10000.0 + 0.08 * xi - 0.2 * yi + 30.0 * std::sin(0.1414494673570464 * xi) * std::cos(0.13260887564723098 * yi) +
               r * 0.0006103701895199438;
    if (xi + yi > 5000)
        h += 400.0;
    const double e = (h - z / 256) * std::pow(2.0, gain) / 256.0;
    const double v = pass == 0 ? -e : 10.0 - e;
    const int s = static_cast<int>(std::clamp(v, -128.0, 127.0));
    const BYTE b = static_cast<BYTE>(s - 125);
    return b == 3 ? 4 : b;
}

std::string Header(int pass, int line, int mask)
{
    return std::to_string(pass) + "," + std::to_string(line) + "," + std::to_string(mask) + ",";
}

class SimulatorModelTest : public SimulatorFixture
{
protected:
    void SetUp() override
    {
        SimulatorFixture::SetUp();
        Sim().GetModel().SetRandomSource([] { return 0; });
    }

    void WriteAxis(int axis, BYTE code, const std::string& text)
    {
        Write(kAxisSelect, std::to_string(axis));
        Write(code, text);
        Write(kAxisSelect, "0");
    }
    // A small frame: points per line and lines.
    void SetFrameSize(int points, int lines)
    {
        WriteAxis(0, kAxisRange, std::to_string(points));
        WriteAxis(1, kAxisRange, std::to_string(lines));
    }
};

TEST_F(SimulatorModelTest, TipPositionFromOffsetsUnitVectorsAndSteps)
{
    CSimulatorModel& model = Sim().GetModel();
    WriteAxis(0, kAxisUnitX, FourByte(10240 * 256));
    WriteAxis(0, kAxisUnitZ, FourByte(128 * 256));
    WriteAxis(1, kAxisUnitX, FourByte(3 * 256));
    WriteAxis(1, kAxisUnitY, FourByte(10240 * 256));
    Write(kOffsetX, FourByte(1 * 256));
    EXPECT_EQ(model.GetX(), 1);  // an offset write moves the tip by the change

    // An even line count puts the centre between points.
    Write(kInitPlane, "");
    EXPECT_EQ(model.GetX(), 1 + 5120 + 1);
    EXPECT_EQ(model.GetY(), 5120);
    EXPECT_EQ(model.GetZ(), 64);
    WriteAxis(1, kAxisRange, "255");
    Write(kInitPlane, "");
    EXPECT_EQ(model.GetX(), 1);
    EXPECT_EQ(model.GetY(), 0);
    EXPECT_EQ(model.GetZ(), 0);

    // Down: the first line is the top one; the step multiplier scales axis 0.
    WriteAxis(1, kAxisRange, "256");
    WriteAxis(0, kAxisMiniStep, "2");
    Write(kMoveToStart, "0");
    EXPECT_EQ(model.GetPointIndex(), -128);
    EXPECT_EQ(model.GetLineIndex(), 127);
    EXPECT_EQ(model.GetX(), 1 + 5120 + 1 + 2 * 10240 * -128 + 3 * 127);
    EXPECT_EQ(model.GetY(), 5120 + 10240 * 127);
    EXPECT_EQ(model.GetZ(), 64 + 2 * 128 * -128);
    EXPECT_EQ(Read(kAxisPosition), "-128");
    Write(kAxisSelect, "1");
    EXPECT_EQ(Read(kAxisPosition), "127");
    Write(kAxisSelect, "0");

    Write(kMoveToStart, "1");
    EXPECT_EQ(model.GetLineIndex(), -128);

    Write(kDoMoveTo, "1,-2,70000");
    EXPECT_EQ(model.GetX(), 256);
    EXPECT_EQ(model.GetY(), -512);
    EXPECT_EQ(model.GetZ(), 4464 * 256);
}

TEST_F(SimulatorModelTest, FrameScansEveryLineForwardAndBackwardOverTheModelSurface)
{
    // Axis 0 runs 40 surface units per point along x and tilts z; axis 1 runs along y.
    WriteAxis(0, kAxisUnitX, FourByte(10240 * 256));
    WriteAxis(0, kAxisUnitZ, FourByte(128 * 256));
    WriteAxis(1, kAxisUnitY, FourByte(10240 * 256));
    Write(kMoveToStart, "1");
    const DWORD t0 = GetTickCount();
    Send(kDoFrame, "1");
    EXPECT_TRUE(Sim().IsRunning());
    EXPECT_TRUE(m_packets.empty());

    AdvanceClock(512 * 102);
    ASSERT_EQ(m_packets.size(), 513u);
    EXPECT_EQ(m_packets.back().code, '>');
    EXPECT_EQ(m_packets.back().at, t0 + 512 * 102);
    EXPECT_FALSE(Sim().IsRunning());

    for (int k = 0; k < 512; ++k) {
        const SPacket& p = m_packets[static_cast<size_t>(k)];
        const int pass = k % 2;
        const int line = -128 + k / 2;
        SCOPED_TRACE(testing::Message() << "pass " << pass << " line " << line);
        ASSERT_EQ(p.code, '!');
        EXPECT_EQ(p.at, t0 + 102 * static_cast<DWORD>(k + 1));
        const std::string header = Header(pass, line, 3);
        ASSERT_EQ(p.payload.substr(0, header.size()), header);
        const std::string samples = p.payload.substr(header.size());
        ASSERT_EQ(samples.size(), 512u);  // mask 3: a 0 byte and the sample per point
        std::string expected;
        for (int i = 0; i < 256; ++i) {
            const int point = pass == 0 ? -128 + i : 127 - i;
            expected += '\0';
            expected += static_cast<char>(ExpectedSample(5120 + 10240 * point, 5120 + 10240 * line, 64 + 128 * point, pass, 0, 0));
        }
        ASSERT_EQ(samples, expected);
    }

    AdvanceClock(1000);
    EXPECT_EQ(m_packets.size(), 513u);
}

TEST_F(SimulatorModelTest, AnAbortEndsTheFrameAfterTheBackwardPassOfTheCurrentLine)
{
    Write(kMoveToStart, "1");
    Send(kDoFrame, "1");
    AdvanceClock(3 * 102);
    EXPECT_EQ(Codes(), "!!!");
    EXPECT_TRUE(Sim().SendAbort());
    EXPECT_TRUE(Sim().IsAbortRequested());
    AdvanceClock(102);
    EXPECT_EQ(Codes(), "!!!!>");
    EXPECT_EQ(m_packets[3].payload.substr(0, 9), Header(1, -127, 3));
    AdvanceClock(1000);
    EXPECT_EQ(Codes(), "!!!!>");
}

TEST_F(SimulatorModelTest, ClampedSamplesAndShortFramesBothWays)
{
    // With channel 1's gain at 2 the forward and backward values lie below -128: -128 is
    // sent as 4, never as 3.
    SetFrameSize(4, 2);
    Write(kChannelSelect, "1");
    Write(kChannelGain, "2");
    Write(kChannelSelect, "0");

    struct SDirectionCase
    {
        const char* direction;
        int lines[2];
    };
    for (const SDirectionCase& c : {SDirectionCase{"1", {-1, 0}}, SDirectionCase{"0", {0, -1}}}) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction);
        Write(kMoveToStart, c.direction);
        Send(kDoFrame, c.direction);
        AdvanceClock(4 * 10);  // 400 x 1 x 4 / 1000 = 1 ms, run at 10 ms
        ASSERT_EQ(Codes(), "!!!!>");
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(m_packets[static_cast<size_t>(k)].payload, Header(k % 2, c.lines[k / 2], 3) + std::string("\0\4\0\4\0\4\0\4", 8));
        m_packets.clear();
    }

    // DoLine scans the current line once.
    Send(kDoLine);
    AdvanceClock(2 * 10);
    ASSERT_EQ(Codes(), "!!>");
    EXPECT_EQ(m_packets[0].payload.substr(0, 7), Header(0, -1, 3));
    EXPECT_EQ(m_packets[1].payload.substr(0, 7), Header(1, -1, 3));
}

TEST_F(SimulatorModelTest, ZFeedbackFollowsTheSurfaceAfterEachPass)
{
    SetFrameSize(4, 2);
    Write(kAutoZMode, "1");
    Write(kMoveToStart, "1");
    Send(kDoFrame, "1");
    AdvanceClock(10);

    // The surface is flat at 10000 here (the tip stays at x = y = 0): the integrator after
    // the four points of the pass decides the Z step.
    LONG integrator = 0;
    for (int i = 0; i < 4; ++i)
        integrator = integrator / 2 - (0 - 2560000) / 2;
    const LONG z = integrator >> 3;
    ASSERT_EQ(Codes(), "!Z");
    EXPECT_EQ(m_packets[1].payload, std::to_string(z / 256));
    EXPECT_EQ(Sim().GetModel().GetZ(), z);
    EXPECT_EQ(Sim().GetModel().GetIntegrator(), 0);

    // The backward pass sees the moved tip.
    AdvanceClock(10);
    ASSERT_EQ(Codes(), "!Z!Z");
    const BYTE sample = ExpectedSample(0, 0, z, 1, 0, 0);
    EXPECT_EQ(m_packets[2].payload, Header(1, -1, 3) + std::string(1, '\0') + char(sample) + '\0' + char(sample) + '\0' + char(sample) +
                                        '\0' + char(sample));
}

TEST_F(SimulatorModelTest, SteppingReportsAtMostFourStepsPerTick)
{
    // A few steps are answered at once, without a job.
    Send(kDoStep, "2");
    EXPECT_EQ(m_packets, std::vector<SPacket>({{'.', std::string("\0,2", 3)}}));
    EXPECT_FALSE(Sim().IsRunning());
    AdvanceClock(10);
    EXPECT_EQ(Codes(), ".>");
    m_packets.clear();

    // Stepper 2, direction 1: counts are negative; the period is 100 x 4 ms.
    Write(kStepperSelect, "2");
    Write(kStepperDir, "1");
    const DWORD t0 = GetTickCount();
    Send(kDoStep, "10");
    EXPECT_TRUE(m_packets.empty());
    EXPECT_TRUE(Sim().IsRunning());
    AdvanceClock(1200);
    EXPECT_EQ(m_packets, std::vector<SPacket>({{'.', "\2,-4"}, {'.', "\2,-4"}, {'.', "\2,-2"}, {'>', ""}}));
    EXPECT_EQ(m_packets[0].at, t0 + 400);
    EXPECT_EQ(m_packets[1].at, t0 + 800);
    EXPECT_EQ(m_packets[2].at, t0 + 1200);
    EXPECT_EQ(m_packets[3].at, t0 + 1200);
    m_packets.clear();

    // The approach steps forward whatever the direction register says.
    Write(kStepperPeriode, "50");
    Send(kDoApproach);
    EXPECT_EQ(Codes(), "+");
    AdvanceClock(600);
    EXPECT_EQ(m_packets, std::vector<SPacket>({{'+', ""}, {'.', "\2,4"}, {'.', "\2,4"}, {'.', "\2,2"}, {'>', ""}}));
    m_packets.clear();

    // Endless stepping runs until an abort, which ends it at the next tick.
    Send(kStartStep);
    AdvanceClock(3 * 200);
    EXPECT_EQ(Codes(), "...");
    EXPECT_EQ(m_packets[2].payload, "\2,-4");
    Sim().SendAbort();
    AdvanceClock(200);
    EXPECT_EQ(Codes(), "...>");
    AdvanceClock(1000);
    EXPECT_EQ(Codes(), "...>");
}

// Sweep samples: 16-bit, low byte first, every channel of the mask.
std::vector<int> DecodeSweep(const std::string& payload, size_t headerLength, int channels, int channel)
{
    std::vector<int> samples;
    for (size_t at = headerLength + 2 * static_cast<size_t>(channel); at + 1 < payload.size(); at += 2 * static_cast<size_t>(channels))
        samples.push_back(static_cast<unsigned char>(payload[at]) | (static_cast<unsigned char>(payload[at + 1]) << 8));
    return samples;
}

TEST_F(SimulatorModelTest, SweepPeaksAtTheResonanceAndClampsNearIt)
{
    const double hzPerCount = CSimulatorModel::NcoHzPerCount;
    const DWORD start = static_cast<DWORD>(168000.0 / hzPerCount);
    const DWORD step = static_cast<DWORD>(std::lround(10.0 / hzPerCount));
    Write(121, FourByte(start));
    Write(122, FourByte(step));
    Write(123, "201");
    Write(124, "5");  // bits 0 and 2: the amplitude and a zero channel

    std::vector<double> frequencies;
    for (double f = start * hzPerCount; frequencies.size() < 201; f = f + step * hzPerCount)
        frequencies.push_back(f);
    size_t nearest = 0;
    for (size_t i = 0; i < frequencies.size(); ++i) {
        if (std::abs(frequencies[i] - 169000.0) < std::abs(frequencies[nearest] - 169000.0))
            nearest = i;
    }

    // The default amplitude clamps within about 540 Hz of 169000 Hz.
    const DWORD t0 = GetTickCount();
    Send(kDoNCOSweep);
    EXPECT_TRUE(Sim().IsRunning());
    AdvanceClock(10);
    ASSERT_EQ(Codes(), "F>");
    EXPECT_EQ(m_packets[0].at, t0 + 10);
    const std::string header = "5,201,";
    ASSERT_EQ(m_packets[0].payload.substr(0, header.size()), header);
    ASSERT_EQ(m_packets[0].payload.size(), header.size() + 201 * 4);
    const std::vector<int> clamped = DecodeSweep(m_packets[0].payload, header.size(), 2, 0);
    EXPECT_EQ(DecodeSweep(m_packets[0].payload, header.size(), 2, 1), std::vector<int>(201, 0));
    for (size_t i = 0; i < clamped.size(); ++i) {
        const double off = std::abs(frequencies[i] - 169000.0);
        if (off < 530.0) {
            EXPECT_EQ(clamped[i], 32767) << frequencies[i];
        } else if (off > 560.0) {
            EXPECT_LT(clamped[i], 32767) << frequencies[i];
        }
    }
    m_packets.clear();

    // Below the clamp the peak shows: rising to the point nearest 169000 Hz, falling beyond.
    Write(113, "5000");
    Write(124, "1");
    Send(kDoNCOSweep);
    AdvanceClock(10);
    ASSERT_EQ(Codes(), "F>");
    const std::vector<int> peak = DecodeSweep(m_packets[0].payload, 6, 1, 0);
    ASSERT_EQ(peak.size(), 201u);
    EXPECT_EQ(static_cast<size_t>(std::max_element(peak.begin(), peak.end()) - peak.begin()), nearest);
    EXPECT_GT(peak[nearest], 29000);
    EXPECT_LT(peak[nearest], 32767);
    EXPECT_TRUE(std::is_sorted(peak.begin(), peak.begin() + static_cast<long>(nearest)));
    EXPECT_TRUE(std::is_sorted(peak.rbegin(), peak.rend() - static_cast<long>(nearest)));
}

class SpectroscopyTest : public SimulatorModelTest
{
protected:
    // Each curve: its header and one byte per channel and point.
    void ExpectCurves(const std::string& forward, const std::string& backward)
    {
        ASSERT_GE(m_packets.size(), 2u);
        EXPECT_EQ(m_packets[0], (SPacket{'S', forward}));
        EXPECT_EQ(m_packets[1], (SPacket{'S', backward}));
    }
};

TEST_F(SpectroscopyTest, ASaturatingCurveStopsAtTheSaturatedPointAndReportsStatusSeven)
{
    Write(102, "1");      // the gap voltage is ramped
    Write(108, "0");      // absolute
    Write(101, "4000");
    Write(100, "100");
    Write(104, "10");
    Write(103, "1000");   // 10 points x 1000 / 1000: one tick after 10 ms
    Write(107, "4");

    // c = gap model x 16 with r = 0; the ninth point (4800) is the first beyond 32764.
    std::string forward = "0,1,10,";
    int points = 0;
    for (int v = 4000;; v += 100) {
        const double c = std::min(std::floor((v - 3932.16) * 2.6 * 16), 32767.0);
        const int byte = (static_cast<int>(c) >> 8) - 125;
        forward += static_cast<char>(byte == 3 ? 4 : byte);
        ++points;
        if (c > 32764)
            break;
    }
    ASSERT_EQ(points, 9);

    const DWORD t0 = GetTickCount();
    Send(kDoSpecLine);
    EXPECT_TRUE(Sim().IsRunning());
    AdvanceClock(10);
    ASSERT_EQ(Codes(), "SS?>");
    EXPECT_EQ(m_packets[0].at, t0 + 10);
    ExpectCurves(forward, "1,1,9," + std::string(9, '\x83'));
    EXPECT_EQ(m_packets[2].payload, "7");
    m_packets.clear();
    EXPECT_EQ(Read(kGapVoltage), "4800");
}

TEST_F(SpectroscopyTest, ACurveRetracesItsBiasesAndLeavesTheOutputAtTheLastBackwardPoint)
{
    Sim().GetModel().SetRandomSource([] { return 32767; });

    // The gap voltage, relative to its present value, on three inputs.
    Write(kGapVoltage, "50");
    Write(101, "100");
    Write(100, "10");
    Write(104, "3");
    Write(105, "7");
    Send(kDoSpecLine);
    AdvanceClock(10);  // 3 x 400 / 1000 = 1 ms, run at 10 ms
    ASSERT_EQ(Codes(), "SS>");
    // r x 5120 / 32767 = 5120: 20 - 125; Z 0; r x 100 / 32767 = 100: 100 - 125.
    const std::string point("\x97\x00\xE7", 3);
    ExpectCurves("0,7,3," + point + point + point, "1,7,3," + point + point + point);
    m_packets.clear();
    EXPECT_EQ(Read(kGapVoltage), "150");

    // Z ramped from the tip's height: the Z byte is sent as it is, a 3 included.
    Write(102, "0");
    Write(105, "2");
    Write(101, "5");
    Write(100, "1");
    Write(104, "2");
    Write(kDoMoveTo, "0,0,1000");
    Send(kDoSpecLine);
    AdvanceClock(10);
    ASSERT_EQ(Codes(), "SS>");
    ExpectCurves("0,2,2,\3\3", "1,2,2,\3\3");
    EXPECT_EQ(Sim().GetModel().GetZ(), 1005 * 256);
}
} // namespace
} // namespace simulatortest
