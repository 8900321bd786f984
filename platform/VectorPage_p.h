// The page of a printer context that draws vector shapes: Qt's PDF engine writing a file, or a
// printer queue, at kPrinterDpi with device pixels as its coordinates. Shapes keep the pixel
// geometry of the layer's rules (a pixel is the square [x, x + 1) x [y, y + 1), a one-pixel
// line runs through pixel centres, dotted pens are 3 on and 3 off, patterns are anchored at
// the brush origin), text is drawn from the embedded Liberation fonts with the text engine's
// own advances, and each blit is one lossless image of its source pixels, never smoothed.
// Private to platform .cpp files.
#pragma once

#include "platform/Font.h"
#include "platform/PrinterSettings.h"
#include "platform/Raster_p.h"

#include <cstdint>
#include <memory>
#include <string_view>

class CVectorPage
{
public:
    // NULL when the printer cannot be had (a queue that does not exist, no PDF file named).
    static std::unique_ptr<CVectorPage> Open(const SPrinterSettings& printer, CString* error);
    ~CVectorPage();
    CVectorPage(const CVectorPage&) = delete;
    CVectorPage& operator=(const CVectorPage&) = delete;

    CSize Size() const;
    // The job: drawing reaches the page only between Begin and End. False when the output
    // cannot be opened. A PDF file is written whole at End or not at all (CAtomicFile): a
    // failed End or an Abort leaves the file as it was.
    bool Begin(const char* docName);
    bool NewPage();
    bool End();
    void Abort();
    // Why the last Begin or End could not write the PDF file, naming it; "" when it could.
    CString FailureText() const;

    // What the following calls are clipped to (device pixels).
    void SetClip(const CRect& clip);
    void FillRect(const CRect& rect, const SBrushPaint& brush);
    void Line(SPoint64 a, SPoint64 b, const SPenStroke& pen);
    void Polyline(const SPoint64* points, int count, bool closed, const SPenStroke& pen);
    void Polygon(const SPoint64* points, int count, const SBrushPaint* brush, const SPenStroke* pen);
    void Rectangle(int64_t left, int64_t top, int64_t right, int64_t bottom, const SBrushPaint* brush,
                   const SPenStroke* pen);
    void Text(const LOGFONT& font, CPoint origin, std::string_view bytes, uint32_t textPixel,
              const uint32_t* background);
    // The source rectangle (sx, sy, sw, sh) of the rows as one image on the target rectangle;
    // what lies outside the source is left out.
    void Image(const SPixelRows& source, int64_t sx, int64_t sy, int64_t sw, int64_t sh, int64_t x, int64_t y,
               int64_t w, int64_t h);

private:
    struct SImpl;
    explicit CVectorPage(std::unique_ptr<SImpl> impl);
    std::unique_ptr<SImpl> m;
};
