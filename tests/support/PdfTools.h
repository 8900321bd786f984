// The PDF tools the printing tests look at their files with (pdfinfo, pdffonts, pdftotext,
// pdfimages, pdftoppm), and the pages they render.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <string>
#include <vector>

// The standard output of a shell command; *status gets its exit status.
std::string RunTool(const std::string& command, int* status = nullptr);
// A path quoted for the shell.
std::string ShellQuoted(const CString& path);

struct SRenderedPage
{
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;

    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// A binary PPM file (P6, 8 bits); FALSE when it is not one.
BOOL ReadPpm(const CString& path, SRenderedPage* page);
// The first page of the PDF rendered by pdftoppm at dpi (no antialiasing), or only the crop of
// it (pixels at that resolution); FALSE on failure.
BOOL RenderPdfPage(const CString& pdf, int dpi, SRenderedPage* page, const CRect* crop = nullptr);
// The images the PDF holds, as pdfimages extracts them, in their order in the file.
std::vector<SRenderedPage> ExtractPdfImages(const CString& pdf);
