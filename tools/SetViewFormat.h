// CSetViewFormat: the base of the formats that export a whole data-set view.
#pragma once

#include "tools/ExportRows.h"
#include "tools/FileFormat.h"

#include <functional>

class CDataSetView;

class CSetViewFormat : public CFileFormat
{
public:
    explicit CSetViewFormat(CDataSetView* view) : m_view(view) {}

    virtual CDataSetView* SetView(CDataSetView* view) { return m_view = view; }
    virtual CDataSetView* GetView() const { return m_view; }

protected:
    // The common run of the stream formats: without a view noViewText; the busy cursor, the
    // stream in the mode given, the header, then writeView for each buffer view in order until
    // one does not write; the stream closed. The result is the last view's (FALSE without
    // buffer views, with no text); a failed write or close sets writeError.
    BOOL SaveViews(const CString& path, BOOL overwrite, const char* noViewText, BOOL binary, const char* writeError,
                   const std::function<void(CExportStream& stream)>& header,
                   const std::function<CExportRows::Result(CExportStream& stream, const CExportRows& rows)>& writeView);

private:
    CDataSetView* m_view;
};
