#include "app/TessaroDoc.h"

TessaroDoc::TessaroDoc() = default;

TessaroDoc::~TessaroDoc() = default;

BOOL TessaroDoc::CopyDataSet(const CDataSet* source, BOOL channels, BOOL infos)
{
    if (!source)
        return FALSE;
    m_dataSet.CopyFrom(source, channels, infos);
    return TRUE;
}

CDataBuffer* TessaroDoc::MergeScan(const CDataBuffer* source, const CRect* area, const CString& channel, int position)
{
    if (!source || !area)
        return nullptr;
    return m_dataSet.AddCutOut(source, *area, channel, position);
}
