// The pixel rules of the layer's drawing, on a 32-bit surface (0xAARRGGBB): lines leave out
// their end point, filled rectangles their right and bottom edge, polygons fill what their
// outline through the vertex pixels encloses (even-odd), and every pen pixel goes through the
// binary raster operation. Our own code, so that results are exact and deterministic. Private to platform
// .cpp files.
#pragma once

#include "platform/Types.h"

#include <cstdint>

struct SRaster
{
    uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;        // in pixels
    CRect clip;            // device coordinates, within the surface
    CRect touched;         // what the drawing changed, for presenting

    bool IsValid() const { return bits && !clip.IsRectEmpty(); }
};

// The surface pixel of a colour (opaque) and back.
uint32_t PixelOf(COLORREF color);
COLORREF ColorOfPixel(uint32_t pixel);

// A binary raster operation (R2_BLACK .. R2_WHITE) of pen and destination pixel.
uint32_t ApplyRop2(int rop, uint32_t pen, uint32_t destination);

void RasterSetPixel(SRaster& raster, int x, int y, uint32_t pixel, int rop);
// Fills [left, right) x [top, bottom), within the clip.
void RasterFillRect(SRaster& raster, const CRect& rect, uint32_t pixel, int rop);
// A one-pixel line from a to b, b itself left out.
void RasterLine(SRaster& raster, CPoint a, CPoint b, uint32_t pixel, int rop);
// The same pixels as a dotted pen draws them: 3 on, 3 off from a; the gaps in *gap (the
// background of an opaque context), left alone when gap is NULL.
void RasterDottedLine(SRaster& raster, CPoint a, CPoint b, uint32_t pixel, const uint32_t* gap, int rop);
// Fills the polygon's inside, even-odd: the vertices stand for their pixels' centres, so the
// fill is what the outline through those pixels encloses, without the outline's bottom row.
void RasterFillPolygon(SRaster& raster, const CPoint* points, int count, uint32_t pixel, int rop);
