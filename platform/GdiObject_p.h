// Drawing object internals. Private to platform .cpp files.
#pragma once

#include "platform/GdiObject.h"
#include "platform/Bitmap.h"
#include "platform/Font.h"
#include "platform/Palette.h"
#include "platform/Raster_p.h"

#include <cstdint>
#include <memory>
#include <vector>

enum class EGdiKind { Pen, Brush, Palette, Bitmap, Font };

// The pixels of a bitmap: rows of rowBytes bytes, stored bottom row first when bottomUp.
struct SBitmapData
{
    int width = 0;
    int height = 0;
    int bitsPixel = 0;
    int rowBytes = 0;
    bool bottomUp = false;
    bool dibSection = false;
    std::unique_ptr<uint32_t[]> store;   // the rows, in 32-bit words so that 32-bit pixels align
    std::vector<RGBQUAD> table;          // the colour table of 1, 4 and 8 bits per pixel
    HDC selectedIn = nullptr;            // the memory context holding it (while selections > 0)
    // Test hook: one flag per row drawn into since the last take, while rows are recorded.
    bool recordsRows = false;
    std::vector<bool> writtenRows;

    uint8_t* Bytes() const { return reinterpret_cast<uint8_t*>(store.get()); }
    // Row y counted from the top of the image.
    uint8_t* Row(int y) const
    {
        const int stored = bottomUp ? height - 1 - y : y;
        return Bytes() + static_cast<ptrdiff_t>(stored) * rowBytes;
    }
};

struct SGdiObject
{
    EGdiKind kind = EGdiKind::Pen;
    UINT style = 0;
    int width = 0;             // pens
    COLORREF color = 0;
    int sysColor = -1;         // a system colour brush: its index
    BYTE pattern[8] = {};      // pattern brushes: 8 rows of 8 bits, bit 7 leftmost
    int patternWidth = 0;
    int patternHeight = 0;
    std::vector<PALETTEENTRY> entries;           // palettes
    std::unique_ptr<SBitmapData> bitmap;         // bitmaps
    LOGFONT font;                                // fonts: what they were made with
    bool permanent = false;    // stock and system colour objects
    bool deleted = false;      // deleted while selected: freed at its last deselection
    int selections = 0;
    CGdiObject* owner = nullptr;                 // the program's object holding the handle
    std::unique_ptr<CGdiObject> wrapper;         // the layer's wrapper for FromHandle
};

// The object behind a handle, NULL for an unknown one; of a given kind or NULL. An object
// deleted while selected is still found (its contexts use it) but is marked deleted.
SGdiObject* FindGdiObject(HGDIOBJ object);
SGdiObject* FindGdiObject(HGDIOBJ object, EGdiKind kind);
// Takes a new object into the store and gives its handle.
HGDIOBJ AddGdiObject(SGdiObject object);

// Objects selected into live contexts (their saved states included) are not freed from under
// them; contexts count their selections.
void AddObjectSelection(HGDIOBJ object);
void RemoveObjectSelection(HGDIOBJ object);

// The 1 x 1 bitmap a memory context holds while no other is selected.
HBITMAP StockBitmap();

// A bitmap's pixels as rows for blits and copies, row 0 at the top.
SPixelRows BitmapRows(SBitmapData& bitmap);
