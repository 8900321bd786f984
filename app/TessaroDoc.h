// TessaroDoc: the document of one data file. It owns the data set that its window shows and
// carries the modified flag. Created with its window by the document window (ChildFrame.h).
#pragma once

#include "core/AppServices.h"
#include "core/DataSet.h"
#include "platform/Types.h"

class TessaroView;

class TessaroDoc : public CDocumentData
{
public:
    TessaroDoc();
    virtual ~TessaroDoc();

    TessaroDoc(const TessaroDoc&) = delete;
    TessaroDoc& operator=(const TessaroDoc&) = delete;

    CDataSet* GetDataSet() { return &m_dataSet; }
    // A copy of the source's data set (with its channels and infos as asked); FALSE for NULL.
    BOOL CopyDataSet(const CDataSet* source, BOOL channels, BOOL infos) override;
    // The raw samples of the area of source as a new frame of the named channel (created at
    // position when missing): CDataSet::AddCutOut. NULL without source or area.
    CDataBuffer* MergeScan(const CDataBuffer* source, const CRect* area, const CString& channel,
                           int position) override;

    BOOL IsModified() const { return m_modified; }
    void SetModifiedFlag(BOOL modified = TRUE) { m_modified = modified; }

    // The form view showing the document; NULL before it exists and after it is gone.
    TessaroView* GetView() const { return m_view; }
    void SetView(TessaroView* view) { m_view = view; }

private:
    CDataSet m_dataSet;
    BOOL m_modified = FALSE;
    TessaroView* m_view = nullptr;
};
