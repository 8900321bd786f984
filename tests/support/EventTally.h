// Listeners that note what an event source sent, for tests that add them around the steps they
// watch: how many events of one id came, or the int each of them pointed to (a block's value
// and unit notices point to the parameter's id).
#pragma once

#include "core/EventSource.h"

#include <vector>

struct SEventCount
{
    explicit SEventCount(int eventId) : id(eventId) {}
    int id;
    int count = 0;
    void OnEvent(CEventInfo* info)
    {
        if (info->GetId() == id)
            ++count;
    }
    CEventListener Listener() { return CEventListener(this, &SEventCount::OnEvent); }
};

struct SEventParams
{
    explicit SEventParams(int eventId) : id(eventId) {}
    int id;
    std::vector<int> params;
    void OnEvent(CEventInfo* info)
    {
        if (info->GetId() == id)
            params.push_back(*reinterpret_cast<const int*>(info->GetParam()));
    }
    CEventListener Listener() { return CEventListener(this, &SEventParams::OnEvent); }
};
