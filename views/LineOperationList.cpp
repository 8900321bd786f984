#include "views/LineOperationList.h"

#include "views/LineOpRaw.h"
#include "views/NameTable.h"

namespace
{
const char* const kNames[] = {"Raw", "Average", "Plane", "Derive", "Parabola", "PolyFit4", nullptr};
} // namespace

CLineOperationList::CLineOperationList() : m_count(CountNames(kNames)) {}

CString CLineOperationList::GetName(WORD index) const
{
    return NameAt(kNames, m_count, index);
}

short CLineOperationList::FindIndex(const CString& name) const
{
    return IndexOfName(kNames, m_count, name);
}

CLineOperation* CLineOperationList::Create(WORD index) const
{
    if (index >= 1 && index < m_count)
        return nullptr;
    CLineOperation* operation = new CLineOpRaw;
    operation->SetName(GetName(index));
    return operation;
}
