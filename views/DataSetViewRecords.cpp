/*
 * Keeps a set of followed views in step with the listener added to each, so that a view in the set
 * is not given the listener a second time.
 */
#include "views/DataSetViewRecords.h"

#include "views/DataSetView.h"

void CDataSetViewRecords::Add(CDataSetView* view)
{
    if (view && m_views.insert(view).second)
        view->AddListener(m_listener);
}

CDataSetView* CDataSetViewRecords::Forget(CEventSource* sender)
{
    for (auto it = m_views.begin(); it != m_views.end(); ++it) {
        // Compared as event sources only: the view is partly destroyed already.
        if (static_cast<CEventSource*>(*it) == sender) {
            // The pointer is copied out first, because erase invalidates the iterator.
            CDataSetView* view = *it;
            m_views.erase(it);
            return view;
        }
    }
    return nullptr;
}

void CDataSetViewRecords::RemoveAll()
{
    for (CDataSetView* view : m_views)
        view->RemoveListener(m_listener);
    m_views.clear();
}
