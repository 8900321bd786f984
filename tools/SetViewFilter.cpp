/*
 * Offers the export formats of a data-set view and creates the chosen one, loading the last choice
 * on construction and saving it on destruction.
 */
#include "tools/SetViewFilter.h"

#include "tools/SetView8BitFormat.h"
#include "tools/SetViewBitmapFormat.h"
#include "tools/SetViewPlotFormat.h"

CSetViewFilter::CSetViewFilter()
{
    // CreateFormat chooses by index, so this order has to agree with its cases.
    AddFormat("Windows Bitmap", "*.bmp");
    AddFormat("Datafile 8Bit", "*.dat");
    AddFormat("Plotfile ASCII", "*.plt");
    LoadLast();
}

CSetViewFilter::~CSetViewFilter()
{
    SaveLast();
}

CFileFormat* CSetViewFilter::CreateFormat(CDataSetView* view)
{
    switch (GetFormatIndex()) {
    case kBitmap:
        return new CSetViewBitmapFormat(view);
    case kData8Bit:
        return new CSetView8BitFormat(view);
    case kPlot:
        return new CSetViewPlotFormat(view);
    default:
        return nullptr;
    }
}
