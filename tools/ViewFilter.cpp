/*
 * Offers the export formats for a single buffer view and creates the one selected, with the last
 * choice loaded on construction and saved on destruction.
 */
#include "tools/ViewFilter.h"

#include "tools/View8BitFormat.h"
#include "tools/ViewBitmapFormat.h"
#include "tools/ViewPlotFormat.h"
#include "tools/ViewXyzFormat.h"
#include "tools/ViewZValuesFormat.h"

CViewFilter::CViewFilter()
{
    // The order of these calls must match the format indexes that CreateFormat switches on:
    // "*.dat" is added third and so has index 2, kData8Bit.
    AddFormat("Windows Bitmap", "*.bmp");
    AddFormat("Comma separated z values", "*.csv");
    AddFormat("Datafile 8Bit", "*.dat");
    AddFormat("Plotfile ASCII", "*.plt");
    AddFormat("(X,Y,Z)-Points", "*.csv");
    LoadLast();
}

CViewFilter::~CViewFilter()
{
    SaveLast();
}

CFileFormat* CViewFilter::CreateFormat(CBufferView* view)
{
    switch (GetFormatIndex()) {
    case kBitmap:
        return new CViewBitmapFormat(view);
    case kZValues:
        return new CViewZValuesFormat(view);
    case kData8Bit:
        return new CView8BitFormat(view);
    case kPlot:
        return new CViewPlotFormat(view);
    case kXyz:
        return new CViewXyzFormat(view);
    default:
        return nullptr;
    }
}
