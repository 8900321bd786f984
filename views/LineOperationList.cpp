/*
 * Keeps the names and the making of the line operations in step: lookups by index or text go
 * through one name table, and Create names each new object from that same table. A further
 * operation needs its enum value, its name at that position and its case in Create.
 */
#include "views/LineOperationList.h"

#include "views/LineOpAverage.h"
#include "views/LineOpDerive.h"
#include "views/LineOpParabola.h"
#include "views/LineOpPlane.h"
#include "views/LineOpPolyFit4.h"
#include "views/LineOpRaw.h"
#include "views/NameTable.h"

namespace
{
// In index order: kRaw .. kPolyFit4.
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
    CLineOperation* operation = nullptr;
    switch (index) {
    case kAverage:
        operation = new CLineOpAverage;
        break;
    case kPlane:
        operation = new CLineOpPlane;
        break;
    case kDerive:
        operation = new CLineOpDerive;
        break;
    case kParabola:
        operation = new CLineOpParabola;
        break;
    case kPolyFit4:
        operation = new CLineOpPolyFit4;
        break;
    // kRaw has no case of its own: index 0 lands here too, so operation is set on every path.
    default:
        operation = new CLineOpRaw;
        break;
    }
    operation->SetName(GetName(index));
    return operation;
}
