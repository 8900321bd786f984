// CViewFilter: the export of one buffer view, the current one of the active
// data-set view.
// The last file and format are kept under "ViewFilter".
#pragma once

#include "tools/FileFilter.h"

class CBufferView;

class CViewFilter : public CFileFilter
{
public:
    // Format indexes.
    enum
    {
        kBitmap = 0,
        kZValues = 1,
        kData8Bit = 2,
        kPlot = 3,
        kXyz = 4,
        kFormatCount = 5,
    };

    CViewFilter();
    ~CViewFilter() override;

    CString GetName() const override { return "ViewFilter"; }
    // A new format of the selected index bound to the view; NULL for any other index.
    virtual CFileFormat* CreateFormat(CBufferView* view);
};
