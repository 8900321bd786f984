// Scan lines into the data set, and the frame sequence that the ends of the "DoFrame" jobs drive.
#include "control/TipScan.h"

#include "comm/DeviceLink.h"
#include "control/ScanHeadCalibration.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/NumericHelpers.h"
#include "core/PayloadFields.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <utility>

namespace
{

// The header of a line block and where its samples start.
struct SLineBlock
{
    int direction = 0;
    LONG line = 0;
    unsigned mask = 0;
    const BYTE* data = nullptr;
    int dataBytes = 0;
    int channels = 0;
};

SLineBlock ReadLineBlock(const CEventInfo* info, int fields)
{
    const CDeviceLink::CReply reply = CDeviceLink::ReplyOf(info);
    CPayloadFields reader(reply.data, reply.length);
    SLineBlock block;
    block.direction = static_cast<int>(reader.Next() & 0xFF);
    // Read as the receive state machine reads header fields: 32 bits, saturated.
    block.line = reader.NextLong();
    block.mask = static_cast<unsigned>(reader.Next() & 0xFF);
    for (int field = 3; field < fields; ++field)
        reader.Next();
    block.data = reader.Rest();
    block.dataBytes = reader.RestLength();
    block.channels = std::popcount(block.mask);
    return block;
}

int Saturate16(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, -32768, 32767));
}

int SaturateInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// sample × 2^gain limited to 16 bits, then its high byte.
signed char ScaledHighByte(long long sample, long gain)
{
    const int shift = static_cast<int>(std::clamp(gain, 0L, 40L));
    return static_cast<signed char>(Saturate16(sample * (1LL << shift)) >> 8);
}

int Sample16(const BYTE* data, long long index)
{
    return static_cast<int16_t>(static_cast<uint16_t>(data[2 * index] | (data[2 * index + 1] << 8)));
}

// One channel's part of a line block, where it goes and how much of it.
struct SChannelRow
{
    int frame;                // the channel's bit in the mask
    signed char* target;      // the row of that frame's buffer
    int stored;               // samples to store
    long long first;          // sample index of the first stored one
    bool forward;
};

// Calls convert for every channel of the block whose buffer has the block's row, then announces
// the row, then calls after. bytesPerSample is 2 for the electronics' lines, 1 for the simulator's.
template <typename Convert, typename After>
void ForEachChannelRow(CDataSet& set, const CScanGeometry& g, const SLineBlock& block, int bytesPerSample,
                       Convert&& convert, After&& after)
{
    if (block.channels == 0 || block.direction > 1)
        return;
    const long long perChannel = (block.dataBytes / block.channels) / bytesPerSample;
    // Line numbers count from the middle of the frame. 32-bit operands in 64-bit arithmetic
    // cannot overflow: an absurd line lands outside the buffer and is dropped below.
    const long long row = static_cast<long long>(block.line) - TruncateToInt(g.datapoints.y * -0.5);
    const long long skip = g.overScanEnabled && static_cast<WORD>(perChannel) > g.datapoints.x
        ? (perChannel - TruncateToInt(g.datapoints.x)) / 2
        : 0;
    // With backward lines only, they are the data set's first channel.
    const int channel = (g.measureMask == 2) ? 1 - block.direction : block.direction;
    int position = 0;
    for (int b = 0; b < 8; ++b) {
        if ((block.mask & (1u << b)) == 0)
            continue;
        const int k = position++;
        CDataBuffer* buffer = set.GetBuffer(channel, b);
        if (!buffer || row < 0 || row >= buffer->GetLines())
            continue;
        signed char* target = buffer->GetLine(static_cast<WORD>(row));
        if (!target)
            continue;
        const SChannelRow part{b, target, std::min<int>(static_cast<WORD>(perChannel - 2 * skip), buffer->GetPoints()),
                               block.channels * skip + k, block.direction == 0};
        convert(part);
        buffer->SetCurLine(static_cast<WORD>(row));
        after(part);
    }
}

} // namespace

void CTipScan::OnScanLineBlock(CEventInfo* info)
{
    if ((m_device && m_device->IsAbortPending()) || !m_dataSet)
        return;
    const SLineBlock block = ReadLineBlock(info, 4);
    const CScanGeometry& g = m_geometry;
    ForEachChannelRow(
        *m_dataSet, g, block, 2,
        [&](const SChannelRow& part) {
            auto sampleAt = [&](int i) { return Sample16(block.data, part.first + static_cast<long long>(i) * block.channels); };
            auto put = [&](int i, signed char value) { part.target[part.forward ? i : part.stored - 1 - i] = value; };
            if (part.frame == 1) {
                ConvertTopography(block.line, part.forward, part.stored, sampleAt, put);
            } else if (part.frame == 2) {
                for (int i = 0; i < part.stored; ++i)
                    put(i, ScaledHighByte(sampleAt(i), g.ch2Gain));
            } else {
                for (int i = 0; i < part.stored; ++i)
                    put(i, static_cast<signed char>(static_cast<uint16_t>(sampleAt(i)) >> 8));
            }
        },
        [&](const SChannelRow& part) {
            if (part.frame == 1 && part.stored > 0)
                TrackZ(block.direction);
        });
}

void CTipScan::ConvertTopography(long long line, bool forward, int stored, const std::function<int(int)>& sampleAt,
                                 const std::function<void(int, signed char)>& put)
{
    using G = CScanGeometry;
    const int* d = m_geometry.device;
    const long long lineNumber = static_cast<int16_t>(static_cast<uint16_t>(line));
    const long long half = TruncateToInt(m_geometry.datapoints.x) / 2;
    const long long fastX = static_cast<long long>(d[G::kFastMiniSteps]) * d[G::kFastStepX];
    const long long fastY = static_cast<long long>(d[G::kFastMiniSteps]) * d[G::kFastStepY];
    const long long slowX = static_cast<long long>(d[G::kSlowMiniSteps]) * d[G::kSlowStepX];
    const long long slowY = static_cast<long long>(d[G::kSlowMiniSteps]) * d[G::kSlowStepY];

    // The tip position of the row's first stored sample; a backward line starts at the far end.
    long long x = lineNumber * slowX + (forward ? -half : half) * fastX + d[G::kOffsetX];
    long long y = lineNumber * slowY + (forward ? -half : half) * fastY + d[G::kOffsetY];
    if (d[G::kSlowCount] % 2 == 0) {
        x += slowX / 2 + fastX / 2;
        y += slowY / 2 + fastY / 2;
    }
    const bool fitting = m_calibration != nullptr && m_loopMode == 0;
    const long long zShift = d[G::kOffsetZ] / 256;

    long long sum = 0;
    for (int i = 0; i < stored; ++i) {
        long long s = sampleAt(i);
        // The ends of the range are overloads: no fit and no offset for them.
        if (s > -32767 && s < 32767) {
            const long long fit = fitting ? m_calibration->CalcScanFit(SaturateInt(x / 256), SaturateInt(y / 256)) : 0;
            s = s + zShift - fit;
        }
        sum += s;
        put(i, ScaledHighByte(s, m_geometry.outGain));
        x += forward ? fastX : -fastX;
        y += forward ? fastY : -fastY;
    }
    if (stored != 0)
        m_lineMean[forward ? 0 : 1] = SaturateInt(sum / stored);
}

void CTipScan::TrackZ(int direction)
{
    using G = CScanGeometry;
    CScanGeometry& g = m_geometry;
    if (g.device[G::kAutoZ] != 1)
        return;
    long long mean = 0;
    if (direction == 0) {
        if ((g.measureMask & 2) != 0)
            return;                          // the backward line follows and decides
        mean = m_lineMean[0];
    } else {
        mean = (g.measureMask & 1) != 0 ? (static_cast<long long>(m_lineMean[0]) + m_lineMean[1]) / 2 : m_lineMean[1];
    }
    const long long magnitude = mean < 0 ? -mean : mean;
    if (magnitude <= 1 || magnitude >= 32760)
        return;
    int offset = static_cast<int>(std::clamp<long long>(g.device[G::kOffsetZ] - mean * 256, INT_MIN, INT_MAX));
    ClampInt24(offset);
    g.device[G::kOffsetZ] = offset;
    g.dirtyFlags |= 1u << G::kOffsetZ;
    g.ApplyDeviceValues(AxisFullScale());
    PushDeviceValues();
    NotifyChangedParameters();
    WriteScanInfos(FALSE);
}

void CTipScan::OnSimulatorLineBlock(CEventInfo* info)
{
    if ((m_device && m_device->IsAbortPending()) || !m_dataSet)
        return;
    const SLineBlock block = ReadLineBlock(info, 3);
    ForEachChannelRow(
        *m_dataSet, m_geometry, block, 1,
        [&](const SChannelRow& part) {
            for (int i = 0; i < part.stored; ++i) {
                const BYTE v = block.data[part.first + static_cast<long long>(i) * block.channels];
                part.target[part.forward ? i : part.stored - 1 - i] = static_cast<signed char>(static_cast<BYTE>(v + 125));
            }
        },
        [](const SChannelRow&) {});
}

void CTipScan::OnZOffsetReply(CEventInfo* info)
{
    using G = CScanGeometry;
    const CDeviceLink::CReply reply = CDeviceLink::ReplyOf(info);
    CPayloadFields reader(reply.data, reply.length);
    const long long value = reader.Next();
    const long long scaled = value > LLONG_MAX / 256 ? LLONG_MAX : (value < LLONG_MIN / 256 ? LLONG_MIN : value * 256);
    int offset = static_cast<int>(std::clamp<long long>(scaled, INT_MIN, INT_MAX));
    ClampInt24(offset);
    m_geometry.device[G::kOffsetZ] = offset;
    m_geometry.dirtyFlags |= 1u << G::kOffsetZ;
    m_geometry.ApplyDeviceValues(AxisFullScale());
    NotifyChangedParameters();
    WriteScanInfos(FALSE);
    m_geometry.dirtyFlags &= ~(1u << G::kOffsetZ);
}

void CTipScan::OnDeviceEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case CDeviceLink::EventDestroyed:
        m_device = nullptr;
        break;
    case CDeviceLink::EventJobSent:
        if (info->As(CDeviceLink::EventJobSent) != kCodeDoFrame)
            break;
        if (m_frameState == FrameUp)
            FireEvent(EventFrameUpStarted);
        else if (m_frameState == FrameDown)
            FireEvent(EventFrameDownStarted);
        WriteScanInfos(TRUE);
        break;
    case CDeviceLink::EventJobDone:
        if (info->As(CDeviceLink::EventJobDone) == kCodeDoFrame)
            OnFrameEnd();
        break;
    case CDeviceLink::EventTransportSelected:
        UpdateMicrosecondsPerByte();
        break;
    case CDeviceLink::EventResendRequest:
        m_geometry.SetAllDirty(TRUE);
        PushDeviceValues();
        SendCommand(kCodeInitPlane, "");
        break;
    default:
        break;
    }
}

void CTipScan::OnFrameEnd()
{
    FireEvent(EventFrameFinished);
    WriteScanInfos(FALSE);
    if (m_capturePending) {
        CaptureDataSet();
        FireEvent(EventCaptureFinished);
        m_capturePending = FALSE;
    }
    const auto endScan = [this] {
        FireEvent(EventScanFinished);
        m_frameState = FrameIdle;
        SendCommand(kCodeInitPlane, "");
    };
    // A Start that came while a Stop ended this frame: a frame asked for since then runs on as
    // a scan, else the new scan starts once this one has ended.
    const BOOL startAfterStop = std::exchange(m_startAfterStop, FALSE);
    m_stopping = FALSE;
    if (startAfterStop && m_pendingFrame != 0)
        m_stopAtEnd = FALSE;
    if (m_pendingFrame == FrameUp) {
        StartFrameUp();
    } else if (m_pendingFrame == FrameDown) {
        StartFrameDown();
    } else if (m_stopAtEnd) {
        endScan();
        if (startAfterStop)
            ExecuteCommand(CmdStartScanning);
    } else if (m_scanMode == 0) {
        // Alternating frames start where the last one ended, without a move to the start.
        const bool wasUp = m_frameState == FrameUp;
        m_frameState = wasUp ? FrameDown : FrameUp;
        if (m_device)
            PostFrame(wasUp ? "0" : "1");
    } else if (m_scanMode == 1) {
        StartFrameUp();
    } else if (m_scanMode == 2) {
        StartFrameDown();
    } else {
        // A frame order the block does not know ends the scan instead of leaving it running
        // with no frame.
        endScan();
    }
    m_pendingFrame = 0;
}
