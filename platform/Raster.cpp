#include "platform/Raster_p.h"

#include "platform/Dc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
    uint32_t& target = raster.Row(y)[x];
    target = ApplyRop2(rop, pixel, target) | raster.alpha;
    Touch(raster, x, y);
}

void RasterFillRect(SRaster& raster, const CRect& rect, uint32_t pixel, int rop)
{
    CRect area;
    if (!raster.bits || !area.IntersectRect(rect, raster.clip))
        return;
    for (int y = area.top; y < area.bottom; ++y) {
        uint32_t* row = raster.Row(y);
        for (int x = area.left; x < area.right; ++x)
            row[x] = ApplyRop2(rop, pixel, row[x]) | raster.alpha;
    }
    raster.touched.UnionRect(raster.touched, area);
}

namespace
{
// Bresenham, stepping along the major axis; the end point is never visited. Calls
// plot(x, y, n) with n counting the pixels from the start.
template <class Plot>
void WalkLine(CPoint a, CPoint b, Plot plot)
{
    const int dx = std::abs(b.x - a.x);
    const int dy = std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1;
    const int sy = a.y < b.y ? 1 : -1;
    int x = a.x;
    int y = a.y;
    if (dx >= dy) {
        int error = dx / 2;
        for (int i = 0; i < dx; ++i) {
            plot(x, y, i);
            x += sx;
            error -= dy;
            if (error < 0) {
                y += sy;
                error += dx;
            }
        }
    } else {
        int error = dy / 2;
        for (int i = 0; i < dy; ++i) {
            plot(x, y, i);
            y += sy;
            error -= dx;
            if (error < 0) {
                x += sx;
                error += dy;
            }
        }
    }
}
} // namespace

void RasterLine(SRaster& raster, CPoint a, CPoint b, uint32_t pixel, int rop)
{
    WalkLine(a, b, [&](int x, int y, int) { RasterSetPixel(raster, x, y, pixel, rop); });
}

void RasterDottedLine(SRaster& raster, CPoint a, CPoint b, uint32_t pixel, const uint32_t* gap, int rop)
{
    WalkLine(a, b, [&](int x, int y, int n) {
        if (n % 6 < 3)
            RasterSetPixel(raster, x, y, pixel, rop);
        else if (gap)
            RasterSetPixel(raster, x, y, *gap, rop);
    });
}

void RasterFillPolygon(SRaster& raster, const CPoint* points, int count, uint32_t pixel, int rop)
{
    if (!raster.bits || count < 3)
        return;
    int top = points[0].y;
    int bottom = points[0].y;
    for (int i = 1; i < count; ++i) {
        top = std::min<int>(top, points[i].y);
        bottom = std::max<int>(bottom, points[i].y);
    }
    top = std::max<int>(top, raster.clip.top);
    bottom = std::min<int>(bottom + 1, raster.clip.bottom);
    std::vector<double> crossings;
    for (int y = top; y < bottom; ++y) {
        // The vertices stand for pixel centres, as the outline through them does, so the inside
        // is what the outline encloses. An edge counts from its upper end, not its lower one, so
        // a vertex is crossed once and a bottom edge adds no row.
        const double cy = y + 0.5;
        crossings.clear();
        for (int i = 0; i < count; ++i) {
            const double px = points[i].x + 0.5;
            const double py = points[i].y + 0.5;
            const double qx = points[(i + 1) % count].x + 0.5;
            const double qy = points[(i + 1) % count].y + 0.5;
            if ((py <= cy) == (qy <= cy))
                continue;
            crossings.push_back(px + (cy - py) * (qx - px) / (qy - py));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixels whose centre x + 0.5 lies in [from, to).
            const int from = static_cast<int>(std::ceil(crossings[i] - 0.5));
            const int to = static_cast<int>(std::ceil(crossings[i + 1] - 0.5));
            RasterFillRect(raster, CRect(from, y, to, y + 1), pixel, rop);
        }
    }
}
