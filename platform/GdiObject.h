// Drawing objects: pens, brushes, palettes and bitmaps, by handle. The layer keeps every object
// behind its handle until DeleteObject; stock objects and the system colour brushes live for the
// whole run. CGdiObject owns the object of its handle and deletes it with itself; one deleted
// that way while still selected lives on until its last context lets it go.
#pragma once

#include "platform/Handles.h"
#include "platform/Types.h"

// Pen styles (solid, dotted and null pens are drawn)
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

// Brush styles
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_PATTERN = 3;

// Stock objects
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEFAULT_PALETTE = 15;

struct LOGPEN
{
    UINT lopnStyle = PS_SOLID;
    int lopnWidth = 0;
    COLORREF lopnColor = 0;
};

struct LOGBRUSH
{
    UINT lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
};

// A solid pen up to kMaxPenWidth wide (0 and 1 are one pixel), a null pen, or a dotted pen of
// width 0; NULL for other styles and widths.
constexpr int kMaxPenWidth = 4096;
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
// An 8 x 8 pattern from the top-left corner of a 1-bit bitmap (its bits copied; a smaller
// bitmap repeats at its own size): 0 bits paint the text colour, 1 bits the background colour.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HGDIOBJ GetStockObject(int index);           // NULL for an unknown index
// The brush of a system colour (the same as the handle COLOR_x + 1), never deleted.
HBRUSH GetSysColorBrush(int index);
// FALSE for stock objects, unknown handles and objects selected into a live context.
BOOL DeleteObject(HGDIOBJ object);
// The object's record: BITMAP for a bitmap, its entry count (a WORD) for a palette, LOGPEN and
// LOGBRUSH. Returns the bytes written (the size needed for NULL), 0 for an unknown object or a
// buffer too small.
int GetObject(HGDIOBJ object, int size, void* buffer);

// What an object is: a pen or a brush; FALSE for an unknown handle. A system colour brush reads
// the colour of the moment.
BOOL GetPenInfo(HPEN pen, LOGPEN* info);
BOOL GetBrushInfo(HBRUSH brush, LOGBRUSH* info);

class CGdiObject
{
public:
    CGdiObject() = default;
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }

    // Takes the object of the handle over (and deletes it later); FALSE when it has one.
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int size, void* buffer) const { return ::GetObject(m_hObject, size, buffer); }

    // The program's object for the handle, else a wrapper of the layer that never deletes
    // it; NULL for NULL.
    static CGdiObject* FromHandle(HGDIOBJ object);

    HGDIOBJ m_hObject = nullptr;

private:
    bool m_borrowed = false;     // a wrapper of the layer
};

class CPen : public CGdiObject
{
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    static CPen* FromHandle(HPEN pen) { return static_cast<CPen*>(CGdiObject::FromHandle(pen)); }
};

class CBrush : public CGdiObject
{
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    BOOL CreatePatternBrush(class CBitmap* bitmap);
    BOOL CreateStockObject(int index);       // borrows a stock brush (never deleted)
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH brush) { return static_cast<CBrush*>(CGdiObject::FromHandle(brush)); }
};
