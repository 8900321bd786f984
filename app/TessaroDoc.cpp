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
