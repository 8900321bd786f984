/*
 * Keeps the names of the view kinds and builds the matching data view for a buffer view. One index
 * links the name table, the enum and the switch in CreateView, so a new kind has to be added to
 * all three.
 */
#include "views/ViewTypes.h"

#include "views/3DView.h"
#include "views/DualLineView.h"
#include "views/LineView.h"
#include "views/NameTable.h"
#include "views/ShadeView.h"
#include "views/TopView.h"

namespace
{
// Order matters: each position equals its enum value, e.g. "ShadeView" at 3 is kShadeView.
const char* const kNames[] = {"LineView", "TopView", "3DView", "ShadeView", "DualLineView", nullptr};
} // namespace

CViewTypes::CViewTypes() : m_count(CountNames(kNames)) {}

CString CViewTypes::GetName(WORD index) const
{
    return NameAt(kNames, m_count, index);
}

// The -1 for an unknown name becomes 0xFFFF when converted to WORD, which equals kNone, and
// CreateView returns NULL for it.
short CViewTypes::FindIndex(const CString& name) const
{
    return IndexOfName(kNames, m_count, name);
}

CDataView* CViewTypes::CreateView(WORD index, CBufferView* owner) const
{
    CDataView* view = nullptr;
    switch (index) {
    case kLineView:
        view = new CLineView(owner);
        break;
    case kTopView:
        view = new CTopView(owner);
        break;
    case k3DView:
        view = new C3DView(owner);
        break;
    case kShadeView:
        view = new CShadeView(owner);
        break;
    case kDualLineView:
        view = new CDualLineView(owner);
        break;
    default:
        return nullptr;
    }
    if (!view->GetSafeHwnd()) {
        // The window could not be made; nothing deletes the object for us then.
        view->SetAutoDelete(FALSE);
        delete view;
        return nullptr;
    }
    view->SetName(GetName(index));
    view->SetKind(index);
    return view;
}
