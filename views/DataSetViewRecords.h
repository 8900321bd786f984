// CDataSetViewRecords: the data-set views a panel follows, each holding exactly one record of
// the panel's listener for its whole life. The record goes with the view (its event 1) or
// when the panel takes all of them out before it goes.
#pragma once

#include "core/EventSource.h"

#include <set>

class CDataSetView;

class CDataSetViewRecords
{
public:
    explicit CDataSetViewRecords(const CEventListener& listener) : m_listener(listener) {}
    ~CDataSetViewRecords() { RemoveAll(); }
    CDataSetViewRecords(const CDataSetViewRecords&) = delete;
    CDataSetViewRecords& operator=(const CDataSetViewRecords&) = delete;

    // Adds the record unless the view holds one already.
    void Add(CDataSetView* view);
    // A view sending event 1: forgets it without touching it and returns it; NULL when the
    // sender is none of them.
    CDataSetView* Forget(CEventSource* sender);
    // Takes every record out.
    void RemoveAll();

private:
    CEventListener m_listener;
    std::set<CDataSetView*> m_views;
};
