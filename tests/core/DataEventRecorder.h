// CDataEventRecorder: records the notifications of one event source (ids and parameters) and
// runs an optional action inside each, as a view bound to a buffer or set would.
#pragma once

#include "core/EventSource.h"

#include <cstdint>
#include <functional>
#include <vector>

class CDataEventRecorder
{
public:
    explicit CDataEventRecorder(CEventSource& source) : m_source(&source) { source.AddListener(Listener()); }
    ~CDataEventRecorder()
    {
        if (m_source)
            m_source->RemoveListener(Listener());
    }
    CDataEventRecorder(const CDataEventRecorder&) = delete;
    CDataEventRecorder& operator=(const CDataEventRecorder&) = delete;

    void OnEvent(CEventInfo* info)
    {
        ids.push_back(info->GetId());
        params.push_back(info->GetParam());
        if (action)
            action(info);
        if (info->GetId() == 1)
            m_source = nullptr;     // gone: nothing to remove from
    }

    void Clear()
    {
        ids.clear();
        params.clear();
    }

    std::vector<int> ids;
    std::vector<intptr_t> params;
    std::function<void(CEventInfo*)> action;

private:
    CEventListener Listener() { return CEventListener(this, &CDataEventRecorder::OnEvent); }

    CEventSource* m_source;
};
