// The receive state machine on a 1 MB mix of what the electronics send during a scan: 256-sample
// 'L' blocks, '=' and '>' replies and line noise, cut into the transport's 32785-byte reads.
// Goal: at least 1000 times the 38400-baud wire rate (3840 bytes/s) on one core, with no
// allocation per packet.
#include "bench/support/Goal.h"
#include "comm/PacketAssembler.h"
#include "comm/WireFormat.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace
{
std::atomic<long> g_allocations{0};

constexpr size_t kMixSize = 1 << 20;
constexpr size_t kReadSize = 32785;   // what the serial transport takes from the port at once
constexpr DWORD kRxBufferSize = 10000; // the default "MaxRxSize"
constexpr double kWireRate = 3840.0;   // bytes per second at 38400 baud

void AppendText(std::vector<BYTE>& out, const std::string& codeAndPayload)
{
    out.push_back(WireFormat::STX);
    out.insert(out.end(), codeAndPayload.begin(), codeAndPayload.end());
    out.push_back(WireFormat::Checksum(reinterpret_cast<const BYTE*>(codeAndPayload.data()), codeAndPayload.size()));
    out.push_back(WireFormat::ETX);
}

struct Mix
{
    std::vector<BYTE> bytes;
    long packets = 0;
};

Mix BuildMix()
{
    Mix mix;
    uint32_t seed = 1;
    auto next = [&seed] {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) & 0x7FFF;
    };
    int line = 0;
    while (mix.bytes.size() < kMixSize) {
        // A scan line: two channels of 256 16-bit samples plus the two trailing bytes. Its data
        // holds STX and ETX like any real line.
        const std::string header = "L0," + std::to_string(line++ % 256) + ",3,256,";
        mix.bytes.push_back(WireFormat::STX);
        mix.bytes.insert(mix.bytes.end(), header.begin(), header.end());
        for (int i = 0; i < 2 * 256 * 2 + 2; ++i)
            mix.bytes.push_back(static_cast<BYTE>(next()));
        ++mix.packets;

        switch (next() % 4) {
        case 0:
            AppendText(mix.bytes, std::string("=") + char(93) + "7");
            ++mix.packets;
            break;
        case 1:
            AppendText(mix.bytes, ">");
            ++mix.packets;
            break;
        case 2:
            // Noise between packets: anything but STX.
            for (unsigned n = next() % 16; n > 0; --n)
                mix.bytes.push_back(static_cast<BYTE>(next() % 0xFD + 3));
            break;
        default:
            break;
        }
    }
    return mix;
}

void BM_PacketAssemblerMix(benchmark::State& state)
{
    const Mix mix = BuildMix();
    CPacketAssembler assembler(kRxBufferSize);
    long packets = 0;
    long allocations = 0;
    long delivered = 0;
    std::chrono::steady_clock::duration busy{};

    for (auto _ : state) {
        const long allocationsBefore = g_allocations.load(std::memory_order_relaxed);
        const auto start = std::chrono::steady_clock::now();
        delivered = 0;
        for (size_t offset = 0; offset < mix.bytes.size(); offset += kReadSize) {
            const BYTE* chunk = mix.bytes.data() + offset;
            const size_t size = std::min(kReadSize, mix.bytes.size() - offset);
            size_t used = 0;
            while (used < size) {
                CPacketAssembler::Result result;
                used += assembler.Feed(chunk + used, size - used, result);
                if (result == CPacketAssembler::PacketReceived) {
                    ++delivered;
                    benchmark::DoNotOptimize(assembler.GetRxData()[assembler.GetRxLength()]);
                }
            }
        }
        busy += std::chrono::steady_clock::now() - start;
        allocations += g_allocations.load(std::memory_order_relaxed) - allocationsBefore;
        packets += delivered;
    }

    if (delivered != mix.packets) {
        state.SkipWithError("the mix was not cut into its packets");
        return;
    }
    const double bytes = static_cast<double>(mix.bytes.size()) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["packets"] = static_cast<double>(mix.packets);
    state.counters["allocs_per_packet"] = static_cast<double>(allocations) / static_cast<double>(packets);
    // Bytes per second over the wire rate: the goal is at least 1000, with no allocation.
    const double seconds = std::chrono::duration<double>(busy).count();
    ReportGoal(state, "ratio", seconds > 0 ? bytes / seconds / kWireRate : 0.0, EGoal::kAtLeast, 1000.0);
    if (allocations > 0)
        state.SkipWithError("the assembler allocates per packet");
}
BENCHMARK(BM_PacketAssemblerMix)->Unit(benchmark::kMillisecond);
} // namespace

// Counts every allocation of the program, so the loop above can show it makes none. None of
// these is inlined, so that the compiler does not pair a malloc with a delete at a call site.
[[gnu::noinline]] void* operator new(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

GOAL_BENCHMARK_MAIN()
