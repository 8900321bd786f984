// The pixel rules of the layer's drawing, on a 32-bit target (0xAARRGGBB): lines leave out
// their end point, filled rectangles their right and bottom edge, polygons fill what their
// outline through the vertex pixels encloses (even-odd), and every pen pixel goes through the
// binary raster operation. Our own code, so that results are exact and deterministic. Private to platform
// .cpp files.
#pragma once

#include "platform/Types.h"

#include <cstddef>
#include <cstdint>

struct RGBQUAD;

struct SRaster
{
    uint32_t* bits = nullptr;  // the pixel at origin
    CPoint origin;             // device coordinates of bits: a window's surface may start inside its client area
    int width = 0;
    int height = 0;
    ptrdiff_t stride = 0;      // in pixels, negative for rows stored bottom first
    uint32_t alpha = 0;        // what every pixel set carries: opaque on window surfaces, 0 in bitmaps
    CRect clip;                // device coordinates, within the surface
    CRect touched;             // what the drawing changed, for presenting

    bool IsValid() const { return bits && !clip.IsRectEmpty(); }
    // The surface's device rectangle.
    CRect Bounds() const { return CRect(origin.x, origin.y, origin.x + width, origin.y + height); }
    // The pixel at device (x, y), which lies within the bounds.
    uint32_t* At(int x, int y) const
    {
        return bits + static_cast<ptrdiff_t>(y - origin.y) * stride + static_cast<ptrdiff_t>(x - origin.x);
    }
};

// The pixels a blit reads or a copy in the same format writes: rows of 1, 4, 8, 24 or 32 bits
// per pixel, row 0 at the top of the image.
struct SPixelRows
{
    uint8_t* row0 = nullptr;
    ptrdiff_t rowStride = 0;   // bytes, negative for rows stored bottom first
    int width = 0;
    int height = 0;
    int bitsPixel = 32;
    const RGBQUAD* table = nullptr;  // up to 8 bits per pixel
    int tableSize = 0;
    uint32_t mask = 0xFFFFFFFFu;     // kept of a 32-bit pixel read (a window surface's alpha goes)

    const uint8_t* Row(int y) const { return row0 + static_cast<ptrdiff_t>(y) * rowStride; }
    uint8_t* Row(int y) { return row0 + static_cast<ptrdiff_t>(y) * rowStride; }
};

// The surface pixel of a colour (opaque) and back.
uint32_t PixelOf(COLORREF color);
COLORREF ColorOfPixel(uint32_t pixel);

// The colour (0x00RRGGBB) at (x, y) of rows of any depth.
uint32_t ReadPixel(const SPixelRows& rows, int x, int y);

// A binary raster operation (R2_BLACK .. R2_WHITE) of pen and destination pixel; the result
// has no alpha.
uint32_t ApplyRop2(int rop, uint32_t pen, uint32_t destination);

// Device points of primitives, in 64 bits so that logical coordinates moved by the viewport
// origin never overflow.
struct SPoint64
{
    int64_t x = 0;
    int64_t y = 0;
};

// What a pen sets: its pixel, dotted (3 on, 3 off from each segment's start) with the gaps in
// *gap or left alone without one, and its width (up to 1: one pixel; w >= 2: the w x w square
// whose top-left corner lies w / 2 above and left of each pixel of the thin line, end point
// included).
struct SPenStroke
{
    uint32_t pixel = 0;
    bool dotted = false;
    const uint32_t* gap = nullptr;
    int width = 0;
};

// What a brush paints at a device pixel: one colour, or an 8 x 8 pattern anchored at the
// brush origin whose 0 bits take `zero` (the text colour) and 1 bits `one` (the background).
struct SBrushPaint
{
    uint32_t solid = 0;
    bool pattern = false;
    uint8_t rows[8] = {};
    int patternWidth = 8;
    int patternHeight = 8;
    CPoint origin;
    uint32_t zero = 0;
    uint32_t one = 0;

    uint32_t At(int x, int y) const
    {
        if (!pattern)
            return solid;
        const int column = ((x - origin.x) % patternWidth + patternWidth) % patternWidth;
        const int row = ((y - origin.y) % patternHeight + patternHeight) % patternHeight;
        return (rows[row] >> (7 - column)) & 1 ? one : zero;
    }
};

void RasterSetPixel(SRaster& raster, int x, int y, uint32_t pixel, int rop);
// Fills [left, right) x [top, bottom), within the clip.
void RasterFillRect(SRaster& raster, const CRect& rect, uint32_t pixel, int rop);
void RasterFillRect(SRaster& raster, const CRect& rect, const SBrushPaint& brush, int rop);
// The pen's line from a to b, b itself left out (a wide pen includes it).
void RasterLine(SRaster& raster, SPoint64 a, SPoint64 b, const SPenStroke& pen, int rop);
// Outlines through the points (closed: back to the first), each segment with its own dot
// pattern; a pixel that several segments reach is set once (a dot over a gap).
void RasterPolyline(SRaster& raster, const SPoint64* points, int count, bool closed, const SPenStroke& pen, int rop);
// The polygon: its inside (even-odd, through the vertex pixels' centres, without the bottom
// row) painted with the brush where the outline does not set a pixel, then the outline (a null
// pen: no outline). Either may be absent.
void RasterPolygon(SRaster& raster, const SPoint64* points, int count, const SBrushPaint* brush,
                   const SPenStroke* pen, int rop);
// Rectangle (normalised): the outline through its corners' pixels, the inside one pixel in
// with the brush; without a pen the fill ends one pixel short on the right and at the bottom.
void RasterRectangle(SRaster& raster, int64_t left, int64_t top, int64_t right, int64_t bottom,
                     const SBrushPaint* brush, const SPenStroke* pen, int rop);

// Nearest-pixel stretched copy of the source rectangle (sx, sy, sw, sh) onto the target
// rectangle (x, y, w, h), all extents positive: target (x + i, y + j) takes source
// (sx + (2i + 1) sw / 2w, sy + (2j + 1) sh / 2h), rounded down; pixels whose source lies
// outside the source are left alone. 32-bit targets take any source (an equal format copies
// the bits); other depths only their own.
bool RasterStretch(SRaster& target, int64_t x, int64_t y, int64_t w, int64_t h, const SPixelRows& source,
                   int64_t sx, int64_t sy, int64_t sw, int64_t sh);
bool RasterStretchSameFormat(SPixelRows& target, const CRect& clip, int64_t x, int64_t y, int64_t w, int64_t h,
                             const SPixelRows& source, int64_t sx, int64_t sy, int64_t sw, int64_t sh);
