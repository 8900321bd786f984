// CViewFormat: the base of the formats that export one buffer view.
#pragma once

#include "tools/ExportRows.h"
#include "tools/FileFormat.h"

#include <functional>

class CBufferView;

class CViewFormat : public CFileFormat
{
public:
    static constexpr const char* kNoViewText = "No View selected.";

    explicit CViewFormat(CBufferView* view) : m_view(view) {}

    virtual CBufferView* SetView(CBufferView* view) { return m_view = view; }
    virtual CBufferView* GetView() const { return m_view; }

protected:
    // The common checks of the stream formats: a view with buffer and line operation, else
    // FALSE with "No View selected." or "No datas in buffer!".
    BOOL CheckView();

    // The common run of the stream formats: the checks, the busy cursor, the stream in the
    // mode given, the rows written by write, the stream closed; a failed write or close sets
    // writeError.
    BOOL SaveRows(const CString& path, BOOL overwrite, BOOL binary, const char* writeError,
                  const std::function<CExportRows::Result(CExportStream& stream, const CExportRows& rows)>& write);

private:
    CBufferView* m_view;
};
