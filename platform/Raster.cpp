#include "platform/Raster_p.h"

#include "platform/Dc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
void Touch(SRaster& raster, int x, int y)
{
    const CRect pixel(x, y, x + 1, y + 1);
    raster.touched.UnionRect(raster.touched, pixel);
}
} // namespace

uint32_t PixelOf(COLORREF color)
{
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(color)) << 16) |
           (static_cast<uint32_t>(GetGValue(color)) << 8) | GetBValue(color);
}

COLORREF ColorOfPixel(uint32_t pixel)
{
    return RGB(static_cast<BYTE>(pixel >> 16), static_cast<BYTE>(pixel >> 8), static_cast<BYTE>(pixel));
}

uint32_t ApplyRop2(int rop, uint32_t pen, uint32_t destination)
{
    if (rop == R2_COPYPEN)
        return pen & 0x00FFFFFFu;
    // The operation's number less one is its truth table: bit 3 for pen 1 and destination 1,
    // bit 2 for 1 and 0, bit 1 for 0 and 1, bit 0 for 0 and 0.
    const unsigned table = static_cast<unsigned>(rop - 1) & 0xF;
    const uint32_t p = pen;
    const uint32_t d = destination;
    uint32_t result = 0;
    if (table & 8)
        result |= p & d;
    if (table & 4)
        result |= p & ~d;
    if (table & 2)
        result |= ~p & d;
    if (table & 1)
        result |= ~p & ~d;
    return result & 0x00FFFFFFu;
}

void RasterSetPixel(SRaster& raster, int x, int y, uint32_t pixel, int rop)
{
    if (!raster.bits || !raster.clip.PtInRect(CPoint(x, y)))
        return;
    uint32_t& target = *raster.At(x, y);
    target = ApplyRop2(rop, pixel, target) | raster.alpha;
    Touch(raster, x, y);
}

namespace
{
// [left, right) x [top, bottom) within the clip, each pixel in paint(x, y) through the operation.
template <class Paint>
void FillArea(SRaster& raster, const CRect& rect, int rop, Paint paint)
{
    CRect area;
    if (!raster.bits || !area.IntersectRect(rect, raster.clip))
        return;
    for (int y = area.top; y < area.bottom; ++y) {
        uint32_t* pixel = raster.At(area.left, y);
        for (int x = area.left; x < area.right; ++x, ++pixel)
            *pixel = ApplyRop2(rop, paint(x, y), *pixel) | raster.alpha;
    }
    raster.touched.UnionRect(raster.touched, area);
}
} // namespace

void RasterFillRect(SRaster& raster, const CRect& rect, uint32_t pixel, int rop)
{
    FillArea(raster, rect, rop, [pixel](int, int) { return pixel; });
}

void RasterFillRect(SRaster& raster, const CRect& rect, const SBrushPaint& brush, int rop)
{
    FillArea(raster, rect, rop, [&brush](int x, int y) { return brush.At(x, y); });
}

namespace
{
int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return std::min(std::max(v, lo), hi);
}

// The walk of a one-pixel line from a to b, b left out: of n = max(|dx|, |dy|) steps, step i
// moves the minor coordinate by i |d_minor| / n rounded, exact halves toward the start. Only the
// steps inside `visible` are walked, so the cost is that of the pixels that can show; plot(x, y,
// i) gets each with its step number. All in 64 bits: the products need up to 66, so on lines of
// 2^30 steps or more the divisions are done in 128. Wholly visible lines divide nothing.
template <class Plot>
void WalkLine(SPoint64 a, SPoint64 b, const CRect& visible, Plot plot)
{
    if (visible.IsRectEmpty())
        return;
    const int64_t dx = b.x - a.x;
    const int64_t dy = b.y - a.y;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int64_t n = xMajor ? std::abs(dx) : std::abs(dy);
    if (n == 0)
        return;
    const int64_t dm = xMajor ? std::abs(dy) : std::abs(dx);
    const int64_t majorStart = xMajor ? a.x : a.y;
    const int64_t minorStart = xMajor ? a.y : a.x;
    const int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int64_t minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t majorLo = xMajor ? visible.left : visible.top;
    const int64_t majorHi = xMajor ? visible.right : visible.bottom;
    const int64_t minorLo = xMajor ? visible.top : visible.left;
    const int64_t minorHi = xMajor ? visible.bottom : visible.right;
    // Steps whose major coordinate is visible.
    int64_t first = majorStep > 0 ? majorLo - majorStart : majorStart - majorHi + 1;
    int64_t last = majorStep > 0 ? majorHi - 1 - majorStart : majorStart - majorLo;
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, n - 1);
    if (first > last)
        return;
    const __int128 twoN = static_cast<__int128>(2) * n;
    const bool narrow = n < (int64_t{1} << 30);
    auto offset = [&](int64_t i) {
        if (narrow)
            return (2 * i * dm + n - 1) / (2 * n);
        return static_cast<int64_t>((static_cast<__int128>(2) * i * dm + n - 1) / twoN);
    };
    auto minor = [&](int64_t i) { return minorStart + minorStep * offset(i); };
    // The minor coordinate moves one way, from a's to b's: its visible steps are one run, all
    // of them where both ends are visible, else found by halving.
    auto before = [&](int64_t i) { return minorStep > 0 ? minor(i) < minorLo : minor(i) >= minorHi; };
    auto past = [&](int64_t i) { return minorStep > 0 ? minor(i) >= minorHi : minor(i) < minorLo; };
    const int64_t minorEnd = minorStart + minorStep * dm;
    const bool minorVisible = std::min(minorStart, minorEnd) >= minorLo && std::max(minorStart, minorEnd) < minorHi;
    int64_t lo = first;
    int64_t hi = last + 1;
    if (!minorVisible && before(lo)) {
        ++lo;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (before(mid))
                lo = mid + 1;
            else
                hi = mid;
        }
    }
    first = lo;
    hi = last + 1;
    if (lo < hi && (minorVisible || !past(last)))
        lo = hi;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (past(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    last = lo - 1;
    if (first > last)
        return;
    // From the first visible step on, the offset's numerator 2 i dm + n - 1 grows by 2 dm per
    // step and is kept as quotient and remainder of 2n.
    const int64_t twoNSmall = 2 * n;
    int64_t q = 0;
    int64_t r = 0;
    if (first == 0) {
        r = n - 1;
    }
    else if (narrow) {
        const int64_t numerator = 2 * first * dm + n - 1;
        q = numerator / twoNSmall;
        r = numerator % twoNSmall;
    }
    else {
        const __int128 numerator = static_cast<__int128>(2) * first * dm + n - 1;
        q = static_cast<int64_t>(numerator / twoN);
        r = static_cast<int64_t>(numerator % twoN);
    }
    for (int64_t i = first; i <= last; ++i) {
        const int64_t major = majorStart + majorStep * i;
        const int64_t minorValue = minorStart + minorStep * q;
        if (xMajor)
            plot(static_cast<int>(major), static_cast<int>(minorValue), i);
        else
            plot(static_cast<int>(minorValue), static_cast<int>(major), i);
        r += 2 * dm;
        if (r >= twoNSmall) {
            r -= twoNSmall;
            ++q;
        }
    }
}

// The pixels one primitive sets, each once, over a window of the clip: 1 a dotted pen's gap,
// 2 the pen (which wins over a gap).
class CPixelSet
{
public:
    CPixelSet(const SRaster& raster, const SPoint64* points, int count, int margin)
    {
        if (count <= 0)
            return;
        int64_t left = points[0].x;
        int64_t right = points[0].x;
        int64_t top = points[0].y;
        int64_t bottom = points[0].y;
        for (int i = 1; i < count; ++i) {
            left = std::min(left, points[i].x);
            right = std::max(right, points[i].x);
            top = std::min(top, points[i].y);
            bottom = std::max(bottom, points[i].y);
        }
        const CRect& clip = raster.clip;
        m_area = CRect(static_cast<LONG>(Clamp(left - margin, clip.left, clip.right)),
                       static_cast<LONG>(Clamp(top - margin, clip.top, clip.bottom)),
                       static_cast<LONG>(Clamp(right + margin + 1, clip.left, clip.right)),
                       static_cast<LONG>(Clamp(bottom + margin + 1, clip.top, clip.bottom)));
        if (m_area.IsRectEmpty())
            m_area = CRect();
        else
            m_marks.assign(static_cast<size_t>(m_area.Width()) * static_cast<size_t>(m_area.Height()), 0);
    }

    const CRect& Area() const { return m_area; }
    bool Empty() const { return m_marks.empty(); }
    uint8_t At(int x, int y) const
    {
        if (!m_area.PtInRect(CPoint(x, y)))
            return 0;
        return m_marks[Index(x, y)];
    }
    void Mark(int x, int y, uint8_t kind)
    {
        if (!m_area.PtInRect(CPoint(x, y)))
            return;
        const size_t index = Index(x, y);
        uint8_t& mark = m_marks[index];
        if (mark == 0)
            m_marked.push_back(index);
        mark = std::max(mark, kind);
    }
    // The w x w square of a wide pen at (x, y), in 64 bits: it may reach past the int range.
    void MarkSquare(int64_t x, int64_t y, int width, uint8_t kind)
    {
        const int64_t x0 = Clamp(x - width / 2, m_area.left, m_area.right);
        const int64_t x1 = Clamp(x - width / 2 + width, m_area.left, m_area.right);
        const int64_t y0 = Clamp(y - width / 2, m_area.top, m_area.bottom);
        const int64_t y1 = Clamp(y - width / 2 + width, m_area.top, m_area.bottom);
        for (int64_t py = y0; py < y1; ++py)
            for (int64_t px = x0; px < x1; ++px)
                Mark(static_cast<int>(px), static_cast<int>(py), kind);
    }
    void Apply(SRaster& raster, const SPenStroke& pen, int rop) const
    {
        if (Empty())
            return;
        // Only the marked pixels, each once: a long thin stroke costs its length, not its box.
        const size_t width = static_cast<size_t>(m_area.Width());
        for (const size_t index : m_marked) {
            const uint8_t mark = m_marks[index];
            if (mark == 1 && !pen.gap)
                continue;
            const int x = m_area.left + static_cast<int>(index % width);
            const int y = m_area.top + static_cast<int>(index / width);
            uint32_t& pixel = *raster.At(x, y);
            pixel = ApplyRop2(rop, mark == 2 ? pen.pixel : *pen.gap, pixel) | raster.alpha;
        }
        raster.touched.UnionRect(raster.touched, m_area);
    }

private:
    size_t Index(int x, int y) const
    {
        return static_cast<size_t>(y - m_area.top) * static_cast<size_t>(m_area.Width()) +
               static_cast<size_t>(x - m_area.left);
    }

    CRect m_area;
    std::vector<uint8_t> m_marks;
    std::vector<size_t> m_marked;      // indexes into m_marks, in the order first marked
};

uint8_t DotKind(const SPenStroke& pen, int64_t step)
{
    return !pen.dotted || step % 6 < 3 ? 2 : 1;
}

// One segment of a stroke into the set.
void MarkSegment(CPixelSet& set, SPoint64 a, SPoint64 b, const SPenStroke& pen)
{
    if (pen.width < 2) {
        WalkLine(a, b, set.Area(), [&](int x, int y, int64_t i) { set.Mark(x, y, DotKind(pen, i)); });
        return;
    }
    // Squares reach w / 2 up and left, the rest down and right of their pixel.
    CRect visible = set.Area();
    visible.InflateRect(pen.width, pen.width);
    WalkLine(a, b, visible, [&](int x, int y, int64_t) { set.MarkSquare(x, y, pen.width, 2); });
    set.MarkSquare(b.x, b.y, pen.width, 2);
}

void MarkStroke(CPixelSet& set, const SPoint64* points, int count, bool closed, const SPenStroke& pen)
{
    for (int i = 0; i + 1 < count; ++i)
        MarkSegment(set, points[i], points[i + 1], pen);
    if (closed && count > 2)
        MarkSegment(set, points[count - 1], points[0], pen);
}

int Margin(const SPenStroke* pen)
{
    return pen && pen->width >= 2 ? pen->width : 0;
}

// The inside spans of a polygon in row y (even-odd): the vertices stand for pixel centres, as
// the outline through them does. An edge counts from its upper end, not its lower one, so a
// vertex is crossed once and a bottom edge adds no row.
template <class Span>
void PolygonSpans(const SPoint64* points, int count, int y, std::vector<double>& crossings, Span span)
{
    const double cy = y + 0.5;
    crossings.clear();
    for (int i = 0; i < count; ++i) {
        const double px = static_cast<double>(points[i].x) + 0.5;
        const double py = static_cast<double>(points[i].y) + 0.5;
        const double qx = static_cast<double>(points[(i + 1) % count].x) + 0.5;
        const double qy = static_cast<double>(points[(i + 1) % count].y) + 0.5;
        if ((py <= cy) == (qy <= cy))
            continue;
        crossings.push_back(px + (cy - py) * (qx - px) / (qy - py));
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
        // Pixels whose centre x + 0.5 lies in [from, to).
        span(std::ceil(crossings[i] - 0.5), std::ceil(crossings[i + 1] - 0.5));
    }
}

// Paints [x0, x1) of row y with the brush, skipping what the outline sets.
void FillSpan(SRaster& raster, int y, double from, double to, const SBrushPaint& brush, const CPixelSet* outline,
              int rop)
{
    const int x0 = static_cast<int>(std::max<double>(from, raster.clip.left));
    const int x1 = static_cast<int>(std::min<double>(to, raster.clip.right));
    if (x0 >= x1)
        return;
    uint32_t* span = raster.At(x0, y);
    if (!outline && !brush.pattern && rop == R2_COPYPEN) {
        // The common fill: one colour over whatever was there.
        std::fill(span, span + (x1 - x0), ApplyRop2(rop, brush.solid, 0) | raster.alpha);
    }
    else {
        for (int x = x0; x < x1; ++x) {
            if (outline && outline->At(x, y))
                continue;
            uint32_t& pixel = span[x - x0];
            pixel = ApplyRop2(rop, brush.At(x, y), pixel) | raster.alpha;
        }
    }
    raster.touched.UnionRect(raster.touched, CRect(x0, y, x1, y + 1));
}
} // namespace

void RasterLine(SRaster& raster, SPoint64 a, SPoint64 b, const SPenStroke& pen, int rop)
{
    if (!raster.IsValid())
        return;
    if (pen.width >= 2) {
        const SPoint64 ends[] = {a, b};
        CPixelSet set(raster, ends, 2, pen.width);
        MarkSegment(set, a, b, pen);
        set.Apply(raster, pen, rop);
        return;
    }
    // One thin segment never comes back to a pixel: set as walked. What it touched is gathered
    // in locals apart from the pixels and joined to the raster's once, at the end.
    uint32_t* const bits = raster.bits;
    const ptrdiff_t stride = raster.stride;
    const CPoint origin = raster.origin;
    const uint32_t alpha = raster.alpha;
    const CRect clip = raster.clip;
    const SPenStroke stroke = pen;
    const bool hasGap = pen.gap != nullptr;
    const uint32_t gap = hasGap ? *pen.gap : 0;
    int64_t left = std::numeric_limits<int64_t>::max();
    int64_t top = left;
    int64_t right = std::numeric_limits<int64_t>::min();
    int64_t bottom = right;
    WalkLine(a, b, clip, [&](int x, int y, int64_t i) {
        const bool dot = DotKind(stroke, i) == 2;
        if ((!dot && !hasGap) || !clip.PtInRect(CPoint(x, y)))
            return;
        const uint32_t pixel = dot ? stroke.pixel : gap;
        uint32_t& target = bits[static_cast<ptrdiff_t>(y - origin.y) * stride + (x - origin.x)];
        // The pen copied, the common case, reads nothing of the pixel.
        target = (rop == R2_COPYPEN ? pixel & 0x00FFFFFFu : ApplyRop2(rop, pixel, target)) | alpha;
        left = std::min<int64_t>(left, x);
        top = std::min<int64_t>(top, y);
        right = std::max<int64_t>(right, x + int64_t{1});
        bottom = std::max<int64_t>(bottom, y + int64_t{1});
    });
    if (left < right)
        raster.touched.UnionRect(raster.touched, CRect(static_cast<LONG>(left), static_cast<LONG>(top),
                                                       static_cast<LONG>(right), static_cast<LONG>(bottom)));
}

void RasterPolyline(SRaster& raster, const SPoint64* points, int count, bool closed, const SPenStroke& pen, int rop)
{
    if (!raster.IsValid() || count < 2)
        return;
    CPixelSet set(raster, points, count, Margin(&pen));
    MarkStroke(set, points, count, closed, pen);
    set.Apply(raster, pen, rop);
}

void RasterPolygon(SRaster& raster, const SPoint64* points, int count, const SBrushPaint* brush,
                   const SPenStroke* pen, int rop)
{
    if (!raster.IsValid() || count < 2)
        return;
    CPixelSet outline(raster, points, count, Margin(pen));
    if (pen)
        MarkStroke(outline, points, count, true, *pen);
    if (brush && count >= 3) {
        int64_t top = points[0].y;
        int64_t bottom = points[0].y;
        for (int i = 1; i < count; ++i) {
            top = std::min(top, points[i].y);
            bottom = std::max(bottom, points[i].y);
        }
        const int y0 = static_cast<int>(Clamp(top, raster.clip.top, raster.clip.bottom));
        const int y1 = static_cast<int>(Clamp(bottom + 1, raster.clip.top, raster.clip.bottom));
        std::vector<double> crossings;
        for (int y = y0; y < y1; ++y) {
            PolygonSpans(points, count, y, crossings, [&](double from, double to) {
                FillSpan(raster, y, from, to, *brush, pen ? &outline : nullptr, rop);
            });
        }
    }
    if (pen)
        outline.Apply(raster, *pen, rop);
}

void RasterRectangle(SRaster& raster, int64_t left, int64_t top, int64_t right, int64_t bottom,
                     const SBrushPaint* brush, const SPenStroke* pen, int rop)
{
    if (!raster.IsValid())
        return;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    const SPoint64 corners[] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}};
    CPixelSet outline(raster, corners, 4, Margin(pen));
    const bool ring = pen && right > left && bottom > top;
    if (ring) {
        MarkStroke(outline, corners, 4, true, *pen);
        // A 1 x 1 rectangle has only zero-length sides: its one pixel.
        if (right - left == 1 && bottom - top == 1) {
            if (pen->width >= 2)
                outline.MarkSquare(left, top, pen->width, 2);
            else
                outline.Mark(static_cast<int>(left), static_cast<int>(top), 2);
        }
    }
    if (brush) {
        const int64_t inset = pen ? 1 : 0;
        const int64_t x0 = Clamp(left + inset, raster.clip.left, raster.clip.right);
        const int64_t x1 = Clamp(right - 1, raster.clip.left, raster.clip.right);
        const int64_t y0 = Clamp(top + inset, raster.clip.top, raster.clip.bottom);
        const int64_t y1 = Clamp(bottom - 1, raster.clip.top, raster.clip.bottom);
        // A thin pen's ring is the rectangle's border, which the inset inside never reaches.
        const CPixelSet* skip = ring && pen->width >= 2 ? &outline : nullptr;
        for (int64_t y = y0; y < y1; ++y)
            FillSpan(raster, static_cast<int>(y), static_cast<double>(x0), static_cast<double>(x1), *brush, skip, rop);
    }
    if (ring)
        outline.Apply(raster, *pen, rop);
}
