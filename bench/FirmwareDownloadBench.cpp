// The firmware download of the MeassureSystem block: a 64 KiB image (4096 records of 16 bytes,
// about 180 KB of HEX) to a link that ends each "Load" job as soon as it is queued. On the line
// the electronics take 3840 bytes/s; goal: the download goes out at least 1000 times faster.
// "ratio" is that multiple for the run.
#include "bench/support/BenchMain.h"
#include "comm/DeviceLink.h"
#include "control/FxBlockFactory.h"
#include "control/MeassureSystem.h"
#include "platform/Folders.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace
{
constexpr double kLineBytesPerSecond = 3840.0;

// A link that keeps the commands queued for the benchmark to end and hands ':' to the block.
class CInstantLink : public CDeviceLink
{
public:
    BOOL SelectTransport(int kind, int) override
    {
        // The kind is stored before the event goes out, so a listener that asks GetTransportKind
        // already gets the new one.
        m_kind = kind;
        Notify(EventTransportSelected);
        return TRUE;
    }
    int GetTransportKind() const override { return m_kind; }
    BOOL SetPortName(const CStringValue&) override { return TRUE; }
    CStringValue GetPortName() const override { return CStringValue(); }
    int ConfigurePort(int) override { return -1; }
    BOOL Open() override { return TRUE; }
    BOOL Close(int) override { return TRUE; }
    BOOL IsOpen() const override { return TRUE; }
    int GetThroughput() const override { return 3840; }
    CStringValue TakeLastError() override { return CStringValue(); }
    void RequestResend() override { Notify(EventResendRequest); }
    LONG ReadAttribute(BYTE, int, int) override { return 0; }
    void WriteAttribute(BYTE, LONG, int, int) override {}
    void WriteAttribute4(BYTE, DWORD, int, int) override {}
    // Queues only the command code; of the text, just the length is counted. No job ends here:
    // completion is announced later by RunJobs, so a sender is not called back from inside its own
    // send.
    LONG SendCommand(BYTE code, const CStringValue& text, int, int) override
    {
        m_pending.push_back(code);
        m_bytes += text.GetLength();
        return 0;
    }
    // Goes through SendCommand so that posted commands are queued and counted in the same way.
    void PostCommand(BYTE code, const CStringValue& text, int timeoutMs, int position) override
    {
        SendCommand(code, text, timeoutMs, position);
    }
    void Sync() override {}
    void Abort() override {}
    void AbortWithSavedJob() override {}
    BOOL IsAbortPending() const override { return FALSE; }
    void Acknowledge() override {}
    BOOL IsIdle() const override { return m_pending.empty(); }
    BOOL ResetReceiver() override { return TRUE; }
    // Drops the jobs without an EventJobDone. Their bytes stay counted in m_bytes.
    void FlushQueue() override { m_pending.clear(); }
    void CancelQueued(BYTE) override {}
    // Removes the front job silently, again without EventJobDone. The test is needed because
    // pop_front on an empty deque is undefined.
    void EndCurrentJob(BOOL) override
    {
        if (!m_pending.empty())
            m_pending.pop_front();
    }
    // Only the ':' handler is kept, as that is the one reply this link ever produces; a later
    // registration replaces the earlier one.
    void RegisterReplyHandler(BYTE code, const CEventListener& listener) override
    {
        if (code == ':')
            m_firmwareHandler = listener;
    }
    void UnregisterReplyHandler(BYTE code, const CEventListener&) override
    {
        if (code == ':')
            m_firmwareHandler = CEventListener();
    }

    // Plays the part of the device asking for its firmware by calling the stored ':' handler
    // directly. The block must have registered that handler first.
    void RequestFirmware()
    {
        CEventInfo info(0, 0, this);
        m_firmwareHandler.Call(&info);
    }
    // Ends the queued jobs one by one, as the electronics acknowledge them; TRUE once "Start"
    // (46) has ended.
    bool RunJobs()
    {
        // Each job is popped before its event is sent, so a listener sees a queue without the
        // finished job and may add or flush commands. The emptiness test is repeated each round to
        // pick up such changes. An empty queue without code 46 means failure, and jobs queued
        // behind 46 are left in place.
        while (!m_pending.empty()) {
            const BYTE code = m_pending.front();
            m_pending.pop_front();
            Notify(EventJobDone, code);
            if (code == 46)
                return true;
        }
        return false;
    }
    // Reading also resets the counter, so each iteration adds only the bytes sent since the
    // previous call.
    int64_t TakeBytes()
    {
        const int64_t bytes = m_bytes;
        m_bytes = 0;
        return bytes;
    }

private:
    int m_kind = TransportSimulator;
    std::deque<BYTE> m_pending;
    int64_t m_bytes = 0;
    CEventListener m_firmwareHandler;
};

// Records of 16 data bytes with their checksums, and the end record.
std::string HexImage(int records)
{
    std::string text;
    // A record takes 45 characters: 9 of header, 32 of data, 2 of checksum and the line end. With
    // the terminator that is 46 of the 64 bytes.
    char line[64];
    for (int r = 0; r < records; ++r) {
        // The address field has 16 bits. Record 4095 starts at 0xFFF0, so 4096 records just fill
        // the range; more would wrap to 0.
        const unsigned address = static_cast<unsigned>(r * 16) & 0xFFFF;
        // The checksum covers the byte count, both address bytes and the data. The record type is
        // 00 and adds nothing.
        unsigned sum = 16 + (address >> 8) + (address & 0xFF);
        int n = std::snprintf(line, sizeof line, ":10%04X00", address);
        for (int i = 0; i < 16; ++i) {
            const unsigned byte = static_cast<unsigned>(r + i) & 0xFF;
            sum += byte;
            n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X", byte);
        }
        // The checksum brings the sum of all record bytes to 0 modulo 256. Record 0 sums to 16 +
        // 120 = 136 (0x88), so it ends in 78. The outer mask turns 0x100 into 00 when the low byte
        // of the sum is already 0.
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    }
    return text + ":00000001FF\r\n";
}

void BM_FirmwareDownload(benchmark::State& state)
{
    const CString path = CreateTempFile(CString(), "firmware");
    {
        const std::string image = HexImage(4096);
        std::FILE* file = std::fopen(path.GetString(), "wb");
        std::fwrite(image.data(), 1, image.size(), file);
        std::fclose(file);
    }
    // Stays null until the factory calls the lambda. The benchmark keeps this pointer only to
    // drive the link and never deletes it itself.
    CInstantLink* link = nullptr;
    CFxBlockFactory factory([&link]() -> CDeviceLink* {
        link = new CInstantLink;
        return link;
    });
    CFxBlock* block = factory.CreateBlock(CFxBlock::kMeassureSystem);
    auto* system = dynamic_cast<CMeassureSystem*>(block);
    system->SetFirmwarePath(path);
    system->Start();

    int64_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        link->RequestFirmware();
        // Success needs both signs: the job with code 46 has ended, and the block itself no longer
        // reports a download.
        if (!link->RunJobs() || system->IsDownloading()) {
            state.SkipWithError("the download did not end with \"Start\"");
            break;
        }
        bytes += link->TakeBytes();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(bytes);
    // For example, 7,680,000 bytes in 2 seconds are 3,840,000 bytes/s, or 1000 times the line
    // rate, exactly the goal. Bytes are counted from the command texts, not from the size of the
    // file.
    ReportGoal(state, "ratio", seconds > 0 ? static_cast<double>(bytes) / seconds / kLineBytesPerSecond : 0.0,
               EGoal::kAtLeast, 1000.0);

    delete block;
    std::remove(path.GetString());
}
BENCHMARK(BM_FirmwareDownload)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithMainWindow(argc, argv);
}
