// Device contexts. A context draws on the persistent surface of a window's client area (the
// paint form from BeginPaint, clipped to what was invalid; the client form for drawing at any
// time, which never causes a WM_PAINT), or on the bitmap selected into a memory context; the
// screen context of GetDC(NULL) keeps no pixels. All drawing is our own pixel code with the rules of
// Raster_p.h: a line leaves out its end point, a filled rectangle its right and bottom edge,
// pen width 0 is one pixel, and every pen pixel goes through the raster operation. A context on
// a window without surface (a Qt-driven control) draws nothing; on a window with one, what lies
// beyond the part the surface holds (Wnd.h) is neither drawn nor read, and the clip box stays
// within that part. The context keeps its whole state (objects, colours, modes, origins, clip,
// current position) so that saving and restoring it are exact.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Font.h"
#include "platform/GdiObject.h"
#include "platform/Handles.h"
#include "platform/Palette.h"
#include "platform/PrinterSettings.h"
#include "platform/Types.h"
#include "platform/Wnd.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Binary raster operations (SetROP2)
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// Background modes
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Clip results
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Stretch modes (recorded; every mode copies by the one nearest-pixel rule)
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int STRETCH_HALFTONE = HALFTONE;

// Text alignment: text is placed by its cell's top-left corner, the one alignment drawn
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;

// Raster operations of blits (only the plain copy is done)
constexpr DWORD SRCCOPY = 0x00CC0020;

// Mapping modes. Logical (x, y) lies at device ((x - window origin x) * viewport extent x /
// window extent x + viewport origin x, likewise y), computed in 64 bits with halves rounded away
// from zero; MM_TEXT is one logical unit per pixel, MM_TWIPS 1440 per inch with y upwards,
// MM_ANISOTROPIC takes the extents as set and MM_ISOTROPIC makes both axes the smaller of the
// two scales, keeping their signs. Switching to either of the last two keeps the extents.
constexpr int MM_TEXT = 1;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;
constexpr int kTwipsPerInch = 1440;

// GetDeviceCaps indexes and raster capabilities
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_BITMAP64 = 0x0008;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;
constexpr int kDeviceBitsPixel = 32;
constexpr int kDevicePixelsPerInch = 96;

// Print jobs (StartDoc ... EndDoc)
constexpr int SP_ERROR = -1;
struct DOCINFO
{
    int cbSize = sizeof(DOCINFO);
    const char* lpszDocName = nullptr;
    const char* lpszOutput = nullptr;
    const char* lpszDatatype = nullptr;
    DWORD fwType = 0;
};

// Edges (DrawEdge)
constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_SOFT = 0x1000;

// What the inline pixel path of a memory context writes to, kept current by the layer: the
// rows of its 32-bit bitmap, the clip within it, the viewport origin and the entries of its
// palette. Without such a target the clip is empty, and every pixel takes the full path.
struct SDcPixelTarget
{
    // The clip's top-left pixel and the step between rows.
    uint32_t* origin = nullptr;
    ptrdiff_t stride = 0;
    // Logical (x, y) lies at (x + offsetX, y + offsetY) from the clip's top-left; the clip is
    // width x height. In 64 bits, which pixel stores cannot alias.
    int64_t offsetX = 0;
    int64_t offsetY = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    const PALETTEENTRY* entries = nullptr;
    size_t lastEntry = 0;

    // The target of contexts without an inline path.
    static const SDcPixelTarget kNone;
};
inline const SDcPixelTarget SDcPixelTarget::kNone{};

// The metrics of a context's font, in pixels.
struct TEXTMETRIC
{
    LONG tmHeight = 0;           // the cell: ascent + descent
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    LONG tmOverhang = 0;
};

class CDC
{
public:
    CDC() = default;
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    // A memory context like the given one's (or the screen's for NULL), holding a 1 x 1
    // bitmap; it ends with DeleteDC or with this object.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    operator HDC() const { return m_hDC; }
    // The object of a live context: the one that made it, else a wrapper of the layer that
    // lives as long as the context. NULL for a dead handle.
    static CDC* FromHandle(HDC dc);

    // Objects. The previous object of that kind is returned (as the program's object holding
    // its handle, else the layer's wrapper); NULL for an unknown object.
    HGDIOBJ SelectObject(HGDIOBJ object);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    // Memory contexts only; NULL while the bitmap sits in another context.
    CBitmap* SelectObject(CBitmap* bitmap);
    CGdiObject* SelectStockObject(int index);
    // The palette PALETTEINDEX colours resolve through, at each drawing call with its entries
    // of that moment; every context starts with DEFAULT_PALETTE. Gives the previous one.
    CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
    UINT RealizePalette();                   // 0: nothing to map on a true-colour device
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;

    // Colours and modes
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    // 0 (and the mode stays) for a mode out of range, or on a PDF page for a mode that reads
    // the page (all but R2_BLACK, R2_NOTCOPYPEN, R2_NOP, R2_COPYPEN and R2_WHITE).
    int SetROP2(int mode);
    // Only TA_TOP | TA_LEFT (what every context starts with); GDI_ERROR for other alignments.
    UINT SetTextAlign(UINT align);
    UINT GetTextAlign() const;
    int SetStretchBltMode(int mode);         // 0 (and the mode stays) for a mode out of range
    int GetStretchBltMode() const;
    // A true-colour device of 32 bits per pixel without palette; the screen's size and
    // resolution, a printer context's page.
    int GetDeviceCaps(int index) const;
    int GetROP2() const;
    CPoint SetBrushOrg(int x, int y);
    CPoint GetBrushOrg() const;

    // The mapping from logical to device coordinates (the mapping modes above). Every drawing
    // call, clip and text position is mapped; pen widths and font heights are logical lengths,
    // text extents and metrics come back in logical units. The viewport origin is in device
    // units, the window origin in logical ones. Setting an extent of 0 fails (a zero size),
    // and extents can only be set in the two scalable modes.
    int SetMapMode(int mode);                // the previous mode; 0 for an unknown mode
    int GetMapMode() const;
    CPoint SetViewportOrg(int x, int y);
    CPoint GetViewportOrg() const;
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint SetWindowOrg(int x, int y);
    CPoint GetWindowOrg() const;
    CSize SetWindowExt(int cx, int cy);
    CSize GetWindowExt() const;
    CSize SetViewportExt(int cx, int cy);
    // The extent in use: an isotropic context's is already made equal in scale.
    CSize GetViewportExt() const;
    // Points and rectangles between the two spaces (results saturate to 32 bits).
    BOOL LPtoDP(CPoint* points, int count = 1) const;
    BOOL LPtoDP(CRect* rect) const;
    BOOL DPtoLP(CPoint* points, int count = 1) const;
    BOOL DPtoLP(CRect* rect) const;

    // Printer contexts (PrinterSettings.h): a page of the PDF engine or of a printer queue at
    // kPrinterDpi, drawn as vector shapes, text in the embedded fonts and lossless images (raster
    // operations that read the page and pixel reads are refused there); or a raster page, a
    // white 32-bit page at the given resolution drawn with the layer's own pixel code, which
    // also reads back. A page's device caps give its size (HORZRES, VERTRES) and resolution.
    // FALSE when this object already holds a context or the printer cannot be opened (the
    // reason in *error when given).
    BOOL CreatePrinterDC(const SPrinterSettings& printer, CString* error = nullptr);
    BOOL CreateRasterPageDC(const SPrinterSettings& printer, int dpi);
    BOOL IsPrinting() const;
    // A job on a printer context: a positive job id, or SP_ERROR (also when one runs already).
    // A PDF page's file is written whole at EndDoc or not at all; AbortDoc ends the job and
    // leaves the file as it was. Each StartPage of a raster page paints it white.
    int StartDoc(const DOCINFO* info);
    int StartDoc(const char* docName);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();
    // Why the last StartDoc or EndDoc of a PDF job could not write its file, naming it
    // ("Disk full - <path>"); empty when it could or the system did not say.
    CString GetJobFailure() const;

    // Clipping (logical coordinates)
    int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(const CRect* rect);
    int GetClipBox(CRect* rect) const;

    // SaveDC returns a level for RestoreDC (negative: relative to the latest); 0 on failure.
    int SaveDC();
    BOOL RestoreDC(int saved);

    // Lines with the current pen; the end point is left out. MoveTo returns the old position.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint point) { return MoveTo(point.x, point.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(CPoint point) { return LineTo(point.x, point.y); }
    CPoint GetCurrentPosition() const;
    // A LineTo to each point in turn, the pen and the context looked up once for them all.
    BOOL PolylineTo(const CPoint* points, int count);
    BOOL Polyline(const CPoint* points, int count);
    // Filled with the brush, then outlined with the pen (both through the raster operation).
    BOOL Polygon(const CPoint* points, int count);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(const CRect* rect);

    // Rectangles painted with a brush, whatever the raster operation: FillRect covers
    // [left, right) x [top, bottom), FrameRect its one-pixel border.
    void FillRect(const CRect* rect, CBrush* brush);
    void FillRect(const CRect* rect, HBRUSH brush);
    void FrameRect(const CRect* rect, CBrush* brush);
    void FrameRect(const CRect* rect, HBRUSH brush);
    void FillSolidRect(const CRect* rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    // Top and left edges in one colour, bottom and right in the other, one pixel wide.
    void Draw3dRect(const CRect* rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);

    // Top-left and bottom-right rings in the system's 3-D colours, whatever pen, brush and
    // raster operation: EDGE_RAISED with BF_RECT or BF_BOTTOM, BF_SOFT lighter.
    BOOL DrawEdge(CRect* rect, UINT edge, UINT flags);

    // Copies from another context (SRCCOPY): stretched by the nearest-pixel rule in every
    // stretch mode, clipped, pixels with no source pixel left alone. Zero extents draw
    // nothing; negative ones, other operations and contexts without pixels give FALSE. In a
    // scaling mapping the target is the rectangle between its mapped corners, the image upright.
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sourceWidth,
                    int sourceHeight, DWORD rop);

    // Pixels. SetPixel ignores the raster operation and returns the RGB colour set; GetPixel gives
    // the colour shown there (a transparent pixel shows its parent's); CLR_INVALID outside the
    // clip or the surface. Setting a pixel of a memory context's bitmap is done here inline.
    COLORREF SetPixel(int x, int y, COLORREF color)
    {
        const SDcPixelTarget* t = m_pixelTarget;
        const uint64_t dx = static_cast<uint64_t>(int64_t{x} + t->offsetX);
        const uint64_t dy = static_cast<uint64_t>(int64_t{y} + t->offsetY);
        if (dx >= t->width || dy >= t->height) [[unlikely]]
            return SetPixelOnTarget(x, y, color);
        const COLORREF rgb = TargetColor(*t, color);
        t->origin[static_cast<ptrdiff_t>(dy) * t->stride + static_cast<ptrdiff_t>(dx)] = __builtin_bswap32(rgb) >> 8;
        return rgb;
    }
    COLORREF SetPixel(CPoint point, COLORREF color) { return SetPixel(point.x, point.y, color); }
    // count pixels from (x, y) to the right, each as SetPixel would set it (one image row).
    void SetPixels(int x, int y, const COLORREF* colors, int count);
    // The same with pixel i in the colour table[samples[i] + 128]: a row of 8-bit samples
    // through the colours of the 256 sample values, each colour resolved once per row.
    void SetPixels(int x, int y, const signed char* samples, int count, const COLORREF* table);
    COLORREF GetPixel(int x, int y) const;
    COLORREF GetPixel(CPoint point) const { return GetPixel(point.x, point.y); }

    // Text in the selected font (Font.h). A context starts with the default font, Liberation
    // Sans with a 16-pixel cell (a control's context with the controls' font), measured from
    // design metrics so that layouts are the same on every machine. An extent is the sum of the
    // characters' advances by the cell height, exactly the cell TextOut covers. TextOut puts the
    // cell's top-left at (x, y), or with a font turned by 900 runs upwards from (x, y) with the
    // cell to its right; glyph pixels take the text colour whatever the raster operation, and an
    // opaque context fills the cell with the background colour first. Bytes become characters
    // as everywhere at the toolkit boundary (UTF-8 when valid, else Windows-1252).
    // FALSE / (0, 0) for a dead context.
    BOOL TextOut(int x, int y, const char* text, int count);
    BOOL TextOut(int x, int y, const CString& text);
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;
    CSize GetTextExtent(const char* text, int count) const;
    CSize GetTextExtent(const CString& text) const;
    // The family the selected font draws with; its length.
    int GetTextFace(CString& face) const;

    HDC m_hDC = nullptr;
    // Set by the layer for a context with an inline pixel path.
    const SDcPixelTarget* m_pixelTarget = &SDcPixelTarget::kNone;

private:
    COLORREF SetPixelOnTarget(int x, int y, COLORREF color);
    // The target's pixels of the 256 colours of table.
    static const uint32_t* ResolvedTable(const SDcPixelTarget& t, const COLORREF* table);
    // The RGB colour a pixel of the inline path takes for color.
    static COLORREF TargetColor(const SDcPixelTarget& t, COLORREF color)
    {
        COLORREF rgb = color;
        if (IsPaletteIndex(color)) {
            // An entry {red, green, blue, flags} is laid out as the COLORREF of its colour.
            const size_t i = (color & 0xFFFF) < t.lastEntry ? (color & 0xFFFF) : t.lastEntry;
            std::memcpy(&rgb, &t.entries[i], sizeof rgb);
        }
        return rgb & 0x00FFFFFF;
    }
};

// The paint context of a WM_PAINT handler: BeginPaint in the constructor, EndPaint in the
// destructor.
class CPaintDC : public CDC
{
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps;

private:
    HWND m_hWnd;
};

// A context on a window's client area, for drawing outside WM_PAINT.
class CClientDC : public CDC
{
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

private:
    HWND m_hWnd;
};

// By handle
HDC GetDC(HWND hwnd);                        // NULL for a dead window
int ReleaseDC(HWND hwnd, HDC dc);            // 1 when released
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);
// Memory contexts: of any context or of the screen for NULL.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int SetStretchBltMode(HDC dc, int mode);
int GetDeviceCaps(HDC dc, int index);
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy, int sourceWidth,
                int sourceHeight, DWORD rop);
// Draws DIB pixels as StretchBlt does; bottom-up DIBs show upright, their sy counting from the
// bottom row. Returns the source rows drawn, 0 on failure or for zero extents.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int sx, int sy, int sourceWidth, int sourceHeight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// Drawing is done when a call returns.
BOOL GdiFlush();
