// The "Frequency sweep" data set of the FeedbackControl block: its buffers, the 'F' blocks of
// the electronics that fill them, and the Bode plot that copies it into a new document.
#include "control/FeedbackControl.h"

#include "comm/DeviceLink.h"
#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"


#include <cstdint>
#include <cstdlib>

namespace
{
// A decimal number from text[begin] up to the end or the first non-digit, saturating far
// beyond any count a block may carry.
long long ReadDecimal(const char* text, int begin, int end)
{
    // One leading sign is taken. No digits, or an empty range, give 0.
    int i = begin;
    bool negative = false;
    if (i < end && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i) {
        // From 100000000000 on, further digits are passed over without being added, so the result
        // stays below 10^12 and cannot overflow.
        if (value < 100000000000LL)
            value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// The result is an index into text itself, not an offset from begin, so the caller can resume at
// the result plus one; -1 when there is none.
int FindComma(const char* text, int begin, int end)
{
    for (int i = begin; i < end; ++i) {
        if (text[i] == ',')
            return i;
    }
    return -1;
}

// Joins two bytes, low byte first, into a signed 16-bit sample: 0x00, 0xFF gives 0xFF00, which is
// -256. The caller must make sure that byteIndex + 1 is still inside the block.
int SampleAt(const char* samples, long long byteIndex)
{
    // Without the unsigned casts a byte from 0x80 up could be sign-extended and spoil the other
    // half of the sample.
    const auto lo = static_cast<unsigned char>(samples[byteIndex]);
    const auto hi = static_cast<unsigned char>(samples[byteIndex + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

void Drop(const char* reason)
{
    TraceLine(CString("Sweep block dropped: ") + reason, 1);
}
} // namespace

// Prepares the buffers ahead of the data. The channel numbers 0 and 2 used here are the bit
// numbers by which OnSweepBlock finds the buffers again.
void CFeedbackControl::ConfigureSweepData()
{
    if (!m_sweepData)
        return;
    int count = m_dev[DevSweepCount];
    if (count < 1)
        count = 1;
    const auto points = static_cast<WORD>(count);
    const double start = m_sweepStart;
    // N points span N - 1 steps: 101 points at a step of 10 Hz cover 1000 Hz. A single point gives
    // a span of 0.
    const double span = (count - 1) * m_sweepStep;

    const auto pointDimension = [&](CDataBuffer* buffer) {
        buffer->SetDimName(0, "Frequency");
        buffer->SetDimUnit(0, "Hz");
        buffer->SetDimMin(0, start);
        buffer->SetDimRange(0, span);
    };

    m_sweepData->CreateBuffer(0, 0, points, 1, 0);
    if (CDataBuffer* amplitude = m_sweepData->GetBuffer(0, 0)) {
        pointDimension(amplitude);
        // A provisional scale, equal to what OnSweepBlock computes for a divisor of 128 (128 / 512
        // = 0.25). The first block that carries channel 0 replaces it.
        const double range = 0.25 * m_in4.FromFraction(2.0);
        amplitude->SetDimName(2, "Amplitude");
        amplitude->SetDimUnit(2, m_in4.GetUnit().GetString());
        amplitude->SetDimRange(2, range);
        amplitude->SetDimMin(2, -range / 2);
    }
    // The phase buffer is made for this head type alone; ShowBodePlot adds its second view when
    // the buffer exists.
    if (m_headType == CMeassureSystem::HeadTypeDfm7) {
        m_sweepData->CreateBuffer(0, 2, points, 1, 0);
        if (CDataBuffer* phase = m_sweepData->GetBuffer(0, 2)) {
            pointDimension(phase);
            const double range = m_in5.FromFraction(2.0);
            phase->SetDimName(2, "Phase");
            phase->SetDimUnit(2, m_in5.GetUnit().GetString());
            phase->SetDimRange(2, range);
            phase->SetDimMin(2, -range / 2);
        }
    }
}

// The payload is "mask,count," in decimal text, followed by binary 16-bit samples interleaved
// point by point. The mask 5 with count 100 means channels 0 and 2, so 2 * 100 * 2 = 400 bytes
// must follow the second comma.
void CFeedbackControl::OnSweepBlock(CEventInfo* info)
{
    if (!m_sweepData)
        return;
    const CDeviceLink::CReply reply = CDeviceLink::ReplyOf(info);
    const int length = reply.length;
    const char* payload = reply.Text();
    if (!payload || length <= 0) {
        Drop("empty");
        return;
    }
    // The counts are the electronics' word: a block is taken only when it holds what it
    // announces.
    const int comma1 = FindComma(payload, 0, length);
    const int comma2 = comma1 < 0 ? -1 : FindComma(payload, comma1 + 1, length);
    if (comma2 < 0) {
        Drop("no count");
        return;
    }
    const int mask = static_cast<int>(ReadDecimal(payload, 0, comma1) & 0xFF);
    const long long count = ReadDecimal(payload, comma1 + 1, comma2);
    int k = 0;
    // k becomes the number of set mask bits, which is the number of samples stored per point.
    for (int b = 0; b < 8; ++b)
        k += (mask >> b) & 1;
    const long long available = length - (comma2 + 1);
    // The upper limit on count is tested before the product and also keeps the cast to WORD below
    // from cutting it. Bytes beyond the announced samples are accepted and ignored.
    if (k == 0 || count < 1 || count > 0xFFFF || count * k * 2 > available) {
        Drop("counts do not fit");
        return;
    }
    const char* samples = payload + comma2 + 1;
    const auto points = static_cast<WORD>(count);

    for (int b = 0, c = 0; b < 8; ++b) {
        if (!((mask >> b) & 1))
            continue;
        // The position within a point advances for each set bit, even when the buffer turns out to
        // be missing; otherwise the channels after it would read their neighbour's samples. With
        // mask 5, bit 2 has position 1.
        const int channel = c++;
        CDataBuffer* buffer = m_sweepData->GetBuffer(0, b);
        if (!buffer)
            continue;
        if (buffer->GetPoints() != points)
            buffer->Resize(points, 1, 0);
        signed char* line = buffer->GetLine(0);
        if (!line)
            continue;
        // With k = 2 and channel = 1, point 3 starts at byte (3 * 2 + 1) * 2 = 14.
        const auto value = [&](long long j) { return SampleAt(samples, (j * k + channel) * 2); };
        // Brings the full 16-bit range into a signed byte: -32768 becomes -128 and 32767 becomes
        // 127.
        int divisor = 256;
        if (b == 0) {
            int largest = 0;
            int smallest = 0;
            for (long long j = 0; j < count; ++j) {
                const int v = value(j);
                largest = j == 0 || v > largest ? v : largest;
                smallest = j == 0 || v < smallest ? v : smallest;
            }
            const int magnitude = std::abs(largest) > std::abs(smallest) ? std::abs(largest) : std::abs(smallest);
            // The smallest step of this form that keeps the peak within a signed byte. A magnitude
            // of 1000 gives 1000 / 128 + 1 = 8 and a stored peak of 125; 32768 gives 257 and 127.
            divisor = magnitude / 128 + 1;
            // The range must follow the divisor, since the stored bytes no longer tell how far
            // they were scaled down.
            const double range = m_in4.FromFraction(2.0) * divisor / 512;
            buffer->SetDimName(2, "Amplitude");
            buffer->SetDimUnit(2, m_in4.GetUnit().GetString());
            buffer->SetDimRange(2, range);
            buffer->SetDimMin(2, -range / 2);
        }
        for (long long j = 0; j < count; ++j)
            line[j] = static_cast<signed char>(value(j) / divisor);
        buffer->SetCurLine(0);
    }
    // Comes after the loop, so the plot copies the buffers with all channels of this block filled
    // in.
    if (m_showPlotOnData)
        ShowBodePlot();
}

// Builds a temporary view of the sweep, copies it into a new document and returns that document,
// or null when none could be opened.
CDocumentView* CFeedbackControl::ShowBodePlot()
{
    CAppServices* app = GetAppServices();
    // The temporary view is a child of the main window, whose destruction frees it; without
    // one it would never be freed, and no document could open either.
    if (!m_sweepData || !app || !app->GetMainWnd())
        return nullptr;
    auto* dataSetView = new CDataSetView(app->GetMainWnd(), TRUE, TRUE, FALSE);
    dataSetView->MoveTo(0, 0);
    dataSetView->Resize(300, 350);
    dataSetView->SetDataSet(m_sweepData);
    const auto addView = [dataSetView](WORD channel) {
        auto* view = new CBufferView(dataSetView, nullptr);
        view->SetFrame(0);
        view->SetChannel(channel);
        view->SetViewKind(0);
        view->SetLineOperation(0);
        view->SetGraphMode(1);
        dataSetView->AddView(view, nullptr);
    };
    addView(0);
    if (m_sweepData->GetBuffer(0, 2))
        addView(2);

    CDocumentView* document = app->NewDocumentView();
    if (document)
        document->CopyDataSetView(dataSetView, TRUE);
    // The copy has to be made before this. The temporary view is destroyed even when no document
    // was opened.
    dataSetView->DestroyWindow();
    return document;
}

// Opens the same plot but clears the document's modified mark, which the plot opened from
// OnSweepBlock leaves as it is.
void CFeedbackControl::ShowCalibrationPlot()
{
    if (CDocumentView* view = ShowBodePlot())
        view->SetDocumentModified(FALSE);
}
