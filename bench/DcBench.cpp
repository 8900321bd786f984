// Drawing into memory bitmaps, each against a plain loop doing the same work, timed in the
// same run. Goal: each "ratio" (context time over plain time) at most 1.5.
//  - SetPixel with PALETTEINDEX colours over a 1024 x 1024 bitmap and a 1024-entry palette,
//    against a loop with the same bounds check, palette lookup and store;
//  - StretchBlt 1024 x 1024 -> 256 x 256 and back (COLORONCOLOR), against a nearest-pixel
//    loop with a column table.
#include "bench/support/Goal.h"
#include "platform/Bitmap.h"
#include "platform/Dc.h"
#include "platform/Palette.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace
{
constexpr int kSide = 1024;
constexpr int kSmall = 256;
constexpr int kEntries = 1024;
constexpr double kRatioGoal = 1.5;

using Clock = std::chrono::steady_clock;

double Nanoseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::nano>(d).count();
}

// Red holds the low eight bits of the index and green bits 2 to 9, so all 1024 colours differ and
// a wrong lookup gives a wrong colour. Entry 513 is red 1, green 128, blue 254.
std::vector<PALETTEENTRY> Entries()
{
    std::vector<PALETTEENTRY> entries(kEntries);
    for (int i = 0; i < kEntries; ++i)
        entries[static_cast<size_t>(i)] =
            PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(i >> 2), static_cast<BYTE>(255 - (i & 0xFF)), 0};
    return entries;
}

// A memory context on a 32-bit bitmap of w x h.
struct SSurface
{
    SSurface(int w, int h)
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, w, h);
        old = dc.SelectObject(&bitmap);
    }
    // The bitmap must leave the context here: members are destroyed in reverse order, so bitmap
    // goes before dc, and a bitmap should not be deleted while a context has it selected.
    ~SSurface() { dc.SelectObject(old); }
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
};

// Packs a pixel as 0x00RRGGBB, while a COLORREF is 0x00BBGGRR: entry 513 becomes 0x0180FE here and
// 0xFE8001 through RGB. The two forms must not be mixed.
uint32_t PixelOfEntry(const PALETTEENTRY& e)
{
    return (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) | e.peBlue;
}

void BM_SetPixelPaletteIndex(benchmark::State& state)
{
    const std::vector<PALETTEENTRY> entries = Entries();
    // A LOGPALETTE is a header with its entries following in the same block, so the record is laid
    // over a byte buffer large enough for all of them.
    std::vector<unsigned char> memory(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * kEntries);
    auto* record = reinterpret_cast<LOGPALETTE*>(memory.data());
    record->palVersion = kLogPaletteVersion;
    record->palNumEntries = kEntries;
    std::copy(entries.begin(), entries.end(), record->palPalEntry);
    CPalette palette;
    palette.CreatePalette(record);
    // Declared after the palette and so destroyed before it: the palette stays selected in this
    // context to the end and has to outlive it.
    SSurface surface(kSide, kSide);
    surface.dc.SelectPalette(&palette, TRUE);
    surface.dc.RealizePalette();

    std::vector<uint32_t> plain(static_cast<size_t>(kSide) * kSide);
    // The loop's clip and palette are run-time values, as the context's are.
    CRect clip(0, 0, kSide, kSide);
    benchmark::DoNotOptimize(clip);
    const PALETTEENTRY* table = entries.data();
    size_t last = entries.size() - 1;
    size_t stride = kSide;
    benchmark::DoNotOptimize(table);
    benchmark::DoNotOptimize(last);
    benchmark::DoNotOptimize(stride);
    Clock::duration context{};
    Clock::duration loop{};
    // One round adds about a million colours of up to 24 bits, which would overflow 32 bits. The
    // sums also make both sides use every colour, so they can be compared after the timing.
    uint64_t contextSum = 0;
    uint64_t loopSum = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // x + y runs from 0 to 2046, past the 1024 entries, so about half of the pixels take the
        // path where the index is limited to the last entry.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                contextSum += surface.dc.SetPixel(x, y, PALETTEINDEX(static_cast<WORD>((x + y) & 0x7FF)));
        context += Clock::now() - start;

        start = Clock::now();
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const COLORREF color = PALETTEINDEX(static_cast<WORD>((x + y) & 0x7FF));
                if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
                    continue;
                // The mask removes the flag that PALETTEINDEX sets in the high byte. At x = 1000,
                // y = 500 the colour is 0x010005DC, the index 1500, and the entry used 1023.
                const size_t index = std::min<size_t>(color & 0xFFFF, last);
                const PALETTEENTRY& e = table[index];
                plain[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] = PixelOfEntry(e);
                // Summed as a COLORREF, not as the stored pixel, to match what SetPixel returns.
                loopSum += RGB(e.peRed, e.peGreen, e.peBlue);
            }
        }
        loop += Clock::now() - start;
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
    }
    // Leaves before the goal is reported, so no ratio is given for two sides that did different
    // work.
    if (contextSum != loopSum) {
        state.SkipWithError("the context and the loop set different colours");
        return;
    }
    const double pixels = static_cast<double>(kSide) * kSide * static_cast<double>(state.iterations());
    state.counters["context_ns"] = Nanoseconds(context) / pixels;
    state.counters["plain_ns"] = Nanoseconds(loop) / pixels;
    ReportGoal(state, "ratio", Nanoseconds(loop) > 0 ? Nanoseconds(context) / Nanoseconds(loop) : 0.0, EGoal::kAtMost,
               kRatioGoal);
}
BENCHMARK(BM_SetPixelPaletteIndex)->Unit(benchmark::kMillisecond);

// Nearest-pixel stretch of w x h onto tw x th, with a table of source columns.
void PlainStretch(const std::vector<uint32_t>& from, int w, int h, std::vector<uint32_t>& to, int tw, int th)
{
    // The caller provides w * h pixels in from and tw * th in to, as nothing is resized here, and
    // tw and th must be above zero because they divide.
    std::vector<int> columns(static_cast<size_t>(tw));
    // Takes the source column under the middle of each target pixel, rounded down. From 1024 to
    // 256, columns 0 and 1 read 2 and 6; from 256 to 1024, columns 0 to 3 read 0 and column 4
    // reads 1. The result stays below w even for the last column, and the 64-bit products leave
    // room for large sizes.
    for (int i = 0; i < tw; ++i)
        columns[static_cast<size_t>(i)] = static_cast<int>((2 * int64_t{i} + 1) * w / (2 * int64_t{tw}));
    for (int j = 0; j < th; ++j) {
        const int sy = static_cast<int>((2 * int64_t{j} + 1) * h / (2 * int64_t{th}));
        const uint32_t* in = from.data() + static_cast<size_t>(sy) * static_cast<size_t>(w);
        uint32_t* out = to.data() + static_cast<size_t>(j) * static_cast<size_t>(tw);
        for (int i = 0; i < tw; ++i)
            out[i] = in[columns[static_cast<size_t>(i)]];
    }
}

// Each round shrinks the large picture and stretches it back over itself, on both sides from the
// same start. After the first round the plain picture no longer changes: it consists of 4 x 4
// blocks, and the shrink reads column 4i + 2, which lies inside block i.
void BM_StretchBlt(benchmark::State& state)
{
    SSurface large(kSide, kSide);
    SSurface small(kSmall, kSmall);
    // The mode of the target context counts in a stretch, and each context is the target once.
    // COLORONCOLOR drops or repeats pixels without blending, which is what makes the result
    // comparable with PlainStretch.
    large.dc.SetStretchBltMode(COLORONCOLOR);
    small.dc.SetStretchBltMode(COLORONCOLOR);
    std::vector<uint32_t> plainLarge(static_cast<size_t>(kSide) * kSide);
    std::vector<uint32_t> plainSmall(static_cast<size_t>(kSmall) * kSmall);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const COLORREF c = RGB(static_cast<BYTE>(x), static_cast<BYTE>(y), static_cast<BYTE>(x ^ y));
            large.dc.SetPixel(x, y, c);
            // Stored in the same 0x00RRGGBB layout as PixelOfEntry, which the check after the
            // timing unpacks again.
            plainLarge[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)] =
                (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
        }
    }
    Clock::duration context{};
    Clock::duration loop{};
    for (auto _ : state) {
        auto start = Clock::now();
        PlainStretch(plainLarge, kSide, kSide, plainSmall, kSmall, kSmall);
        PlainStretch(plainSmall, kSmall, kSmall, plainLarge, kSide, kSide);
        loop += Clock::now() - start;

        start = Clock::now();
        small.dc.StretchBlt(0, 0, kSmall, kSmall, &large.dc, 0, 0, kSide, kSide, SRCCOPY);
        large.dc.StretchBlt(0, 0, kSide, kSide, &small.dc, 0, 0, kSmall, kSmall, SRCCOPY);
        context += Clock::now() - start;
        benchmark::DoNotOptimize(plainLarge.data());
        benchmark::ClobberMemory();
    }
    // Both ends hold the same picture.
    for (int y = 0; y < kSide; y += 97) {
        // Neither step is a multiple of 4, so the samples fall on different positions within the 4
        // x 4 blocks, at a cost of 11 x 12 = 132 reads.
        for (int x = 0; x < kSide; x += 89) {
            const uint32_t p = plainLarge[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)];
            if (large.dc.GetPixel(x, y) != RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p))) {
                state.SkipWithError("the context and the loop stretched differently");
                return;
            }
        }
    }
    // Nanoseconds for a whole round, one shrink and one enlargement, unlike the counters of the
    // same names in the SetPixel benchmark, which are for one pixel.
    state.counters["context_ns"] = Nanoseconds(context) / static_cast<double>(state.iterations());
    state.counters["plain_ns"] = Nanoseconds(loop) / static_cast<double>(state.iterations());
    ReportGoal(state, "ratio", Nanoseconds(loop) > 0 ? Nanoseconds(context) / Nanoseconds(loop) : 0.0, EGoal::kAtMost,
               kRatioGoal);
}
BENCHMARK(BM_StretchBlt)->Unit(benchmark::kMillisecond);
} // namespace

GOAL_BENCHMARK_MAIN()
