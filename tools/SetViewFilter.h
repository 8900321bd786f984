// CSetViewFilter: the export of a whole data-set view: every buffer view of one
// document window together.
// The last file and format are kept under "SetViewFilter".
#pragma once

#include "tools/FileFilter.h"

class CDataSetView;

class CSetViewFilter : public CFileFilter
{
public:
    // Format indexes.
    enum
    {
        kBitmap = 0,
        kData8Bit = 1,
        kPlot = 2,
        kFormatCount = 3,
    };

    CSetViewFilter();
    ~CSetViewFilter() override;

    CString GetName() const override { return "SetViewFilter"; }
    // A new format of the selected index bound to the view; NULL for any other index.
    virtual CFileFormat* CreateFormat(CDataSetView* view);
};
