// The printer a job goes to: a printer queue by name, or a PDF file; with its paper and
// orientation. Pages have no margins: the program places everything itself.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

// Printer contexts draw at this resolution (pixels per inch).
constexpr int kPrinterDpi = 600;

enum class EPaper
{
    A4,
    A3,
    A5,
    Letter,
    Legal,
};

struct SPrinterSettings
{
    CString queue;            // a printer queue; empty: the PDF file below
    CString outputFile;       // the PDF file written when there is no queue
    EPaper paper = EPaper::A4;
    BOOL landscape = FALSE;

    BOOL IsPdf() const { return queue.IsEmpty(); }
};

// The page in pixels at a resolution: the paper's size in points (1/72 inch) scaled and
// rounded, turned for landscape (A4 portrait at 600 dpi: 4958 x 7017).
CSize PageSizePixels(const SPrinterSettings& printer, int dpi);
