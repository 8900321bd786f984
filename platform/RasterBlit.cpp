// Stretched copies with the one nearest-pixel rule of every stretch mode.
#include "platform/Raster_p.h"

#include "platform/Bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// The index of a pixel of up to 8 bits, leftmost pixel in the high bits.
unsigned IndexAt(const uint8_t* row, int x, int bitsPixel)
{
    switch (bitsPixel) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu;
    default:
        return row[x];
    }
}

void PutIndex(uint8_t* row, int x, int bitsPixel, unsigned index)
{
    switch (bitsPixel) {
    case 1: {
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
        row[x >> 3] = static_cast<uint8_t>(index ? row[x >> 3] | bit : row[x >> 3] & ~bit);
        break;
    }
    case 4: {
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0xF << shift)) | ((index & 0xF) << shift));
        break;
    }
    default:
        row[x] = static_cast<uint8_t>(index);
    }
}

// The visible part of a stretch: target columns and rows within the clip whose source lies
// inside the source, as tables of source coordinates (-1: outside).
struct SStretchPlan
{
    CRect area;                    // target pixels to visit
    std::vector<int> columns;      // source x of each column of area
    std::vector<int> rows;         // source y of each row of area
};

int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return std::min(std::max(v, lo), hi);
}

bool Plan(const CRect& clip, int64_t x, int64_t y, int64_t w, int64_t h, const SPixelRows& source, int64_t sx,
          int64_t sy, int64_t sw, int64_t sh, SStretchPlan* plan)
{
    const int64_t left = Clamp(x, clip.left, clip.right);
    const int64_t right = Clamp(x + w, clip.left, clip.right);
    const int64_t top = Clamp(y, clip.top, clip.bottom);
    const int64_t bottom = Clamp(y + h, clip.top, clip.bottom);
    if (left >= right || top >= bottom)
        return false;
    plan->area = CRect(static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                       static_cast<LONG>(bottom));
    // (2i + 1) sw stays below 2^63 for extents of 32-bit coordinates.
    auto map = [](int64_t i, int64_t s0, int64_t sExtent, int64_t extent, int64_t limit) {
        const int64_t s = s0 + (2 * i + 1) * sExtent / (2 * extent);
        return s >= 0 && s < limit ? static_cast<int>(s) : -1;
    };
    plan->columns.resize(static_cast<size_t>(right - left));
    for (int64_t c = left; c < right; ++c)
        plan->columns[static_cast<size_t>(c - left)] = map(c - x, sx, sw, w, source.width);
    plan->rows.resize(static_cast<size_t>(bottom - top));
    for (int64_t r = top; r < bottom; ++r)
        plan->rows[static_cast<size_t>(r - top)] = map(r - y, sy, sh, h, source.height);
    return true;
}

// A source that shares memory with the target is read from a copy.
bool Overlaps(const SPixelRows& source, const void* targetFirst, const void* targetLast)
{
    const uint8_t* a = source.Row(0);
    const uint8_t* b = source.Row(source.height - 1);
    const uint8_t* lo = std::min(a, b);
    const uint8_t* hi = std::max(a, b) + std::abs(source.rowStride);
    const auto* tlo = static_cast<const uint8_t*>(std::min(targetFirst, targetLast));
    const auto* thi = static_cast<const uint8_t*>(std::max(targetFirst, targetLast));
    return lo <= thi && tlo < hi;
}

// One target row from its source row through the column table. Target, source and table never
// share memory (an overlapping source is read from a copy), which lets the loop run in vectors.
void CopyColumns(uint32_t* __restrict out, const uint32_t* __restrict in, const int* __restrict column, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = in[column[i]];
}

void CopyColumns(uint32_t* __restrict out, const uint32_t* __restrict in, const int* __restrict column, int count,
                 uint32_t mask, uint32_t alpha)
{
    for (int i = 0; i < count; ++i)
        out[i] = (in[column[i]] & mask) | alpha;
}

// The same for columns a fixed step apart (a whole-number shrink), which the compiler turns into
// vector loads and shuffles instead of one load per pixel through the table.
template <int kStep>
void CopyEvery(uint32_t* __restrict out, const uint32_t* __restrict in, int count, uint32_t mask, uint32_t alpha)
{
    for (int i = 0; i < count; ++i)
        out[i] = (in[kStep * i] & mask) | alpha;
}

// The step between the columns of table when it is one of those with a loop of its own, else 0.
int FixedStep(const int* column, int count)
{
    if (count < 2)
        return 0;
    const int step = column[1] - column[0];
    if (step != 1 && step != 2 && step != 4)
        return 0;
    for (int i = 2; i < count; ++i) {
        if (column[i] - column[i - 1] != step)
            return 0;
    }
    return step;
}

SPixelRows Copy(const SPixelRows& source, std::vector<uint8_t>& storage)
{
    const size_t rowBytes = static_cast<size_t>(std::abs(source.rowStride));
    storage.resize(rowBytes * static_cast<size_t>(source.height));
    for (int y = 0; y < source.height; ++y)
        std::memcpy(storage.data() + rowBytes * static_cast<size_t>(y), source.Row(y), rowBytes);
    SPixelRows copy = source;
    copy.row0 = storage.data();
    copy.rowStride = static_cast<ptrdiff_t>(rowBytes);
    return copy;
}
} // namespace

uint32_t ReadPixel(const SPixelRows& rows, int x, int y)
{
    const uint8_t* row = rows.Row(y);
    switch (rows.bitsPixel) {
    case 32: {
        uint32_t pixel;
        std::memcpy(&pixel, row + 4 * x, 4);
        return pixel & rows.mask & 0x00FFFFFFu;
    }
    case 24:
        return static_cast<uint32_t>(row[3 * x]) | (static_cast<uint32_t>(row[3 * x + 1]) << 8) |
               (static_cast<uint32_t>(row[3 * x + 2]) << 16);
    default: {
        const unsigned index = IndexAt(row, x, rows.bitsPixel);
        if (!rows.table || static_cast<int>(index) >= rows.tableSize)
            return 0;
        const RGBQUAD& q = rows.table[index];
        return static_cast<uint32_t>(q.rgbBlue) | (static_cast<uint32_t>(q.rgbGreen) << 8) |
               (static_cast<uint32_t>(q.rgbRed) << 16);
    }
    }
}

bool RasterStretch(SRaster& target, int64_t x, int64_t y, int64_t w, int64_t h, const SPixelRows& from, int64_t sx,
                   int64_t sy, int64_t sw, int64_t sh)
{
    SStretchPlan plan;
    if (!target.bits || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || from.height <= 0 ||
        !Plan(target.clip, x, y, w, h, from, sx, sy, sw, sh, &plan))
        return false;
    std::vector<uint8_t> storage;
    const uint32_t* last = target.bits + (target.height - 1) * target.stride + target.width;
    const SPixelRows source = Overlaps(from, target.bits, last) ? Copy(from, storage) : from;
    // Source columns rise with the target's: those inside the source are one run.
    const std::vector<int>& table = plan.columns;
    size_t c0 = 0;
    while (c0 < table.size() && table[c0] < 0)
        ++c0;
    size_t c1 = c0;
    while (c1 < table.size() && table[c1] >= 0)
        ++c1;
    const int count = static_cast<int>(c1 - c0);
    const int* column = table.data() + c0;
    const uint32_t mask = source.mask;
    const uint32_t alpha = target.alpha;
    const int step = source.bitsPixel == 32 ? FixedStep(column, count) : 0;
    for (int r = plan.area.top; r < plan.area.bottom; ++r) {
        const int sourceRow = plan.rows[static_cast<size_t>(r - plan.area.top)];
        if (sourceRow < 0)
            continue;
        uint32_t* out = target.At(plan.area.left + static_cast<int>(c0), r);
        if (source.bitsPixel == 32) {
            const auto* in = reinterpret_cast<const uint32_t*>(source.Row(sourceRow));
            if (step == 1)
                CopyEvery<1>(out, in + column[0], count, mask, alpha);
            else if (step == 2)
                CopyEvery<2>(out, in + column[0], count, mask, alpha);
            else if (step == 4)
                CopyEvery<4>(out, in + column[0], count, mask, alpha);
            else if (mask == 0xFFFFFFFFu && alpha == 0)
                CopyColumns(out, in, column, count);
            else
                CopyColumns(out, in, column, count, mask, alpha);
        } else {
            for (int i = 0; i < count; ++i)
                out[i] = ReadPixel(source, column[i], sourceRow) | alpha;
        }
    }
    target.touched.UnionRect(target.touched, plan.area);
    return true;
}

bool RasterStretchSameFormat(SPixelRows& target, const CRect& clip, int64_t x, int64_t y, int64_t w, int64_t h,
                             const SPixelRows& from, int64_t sx, int64_t sy, int64_t sw, int64_t sh)
{
    SStretchPlan plan;
    if (target.bitsPixel != from.bitsPixel || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || from.height <= 0 ||
        !Plan(clip, x, y, w, h, from, sx, sy, sw, sh, &plan))
        return false;
    std::vector<uint8_t> storage;
    const SPixelRows source =
        Overlaps(from, target.Row(0), target.Row(target.height - 1) + std::abs(target.rowStride)) ? Copy(from, storage)
                                                                                                   : from;
    const int bytes = source.bitsPixel / 8;
    for (int r = plan.area.top; r < plan.area.bottom; ++r) {
        const int sourceRow = plan.rows[static_cast<size_t>(r - plan.area.top)];
        if (sourceRow < 0)
            continue;
        const uint8_t* in = source.Row(sourceRow);
        uint8_t* out = target.Row(r);
        for (int c = plan.area.left; c < plan.area.right; ++c) {
            const int s = plan.columns[static_cast<size_t>(c - plan.area.left)];
            if (s < 0)
                continue;
            if (bytes >= 3)
                std::memcpy(out + static_cast<ptrdiff_t>(bytes) * c, in + static_cast<ptrdiff_t>(bytes) * s,
                            static_cast<size_t>(bytes));
            else
                PutIndex(out, c, source.bitsPixel, IndexAt(in, s, source.bitsPixel));
        }
    }
    return true;
}
