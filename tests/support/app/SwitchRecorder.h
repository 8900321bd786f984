// CSwitchRecorder: listens to the application and notes, at every notice of the simulation
// switch, how many documents were open: a start naming a file must be on the simulator before
// the file opens.
#pragma once

#include "app/TessaroApp.h"
#include "core/AppServices.h"
#include "core/EventSource.h"

#include <vector>

class CSwitchRecorder
{
public:
    void OnAppEvent(CEventInfo* info)
    {
        if (info->GetId() == CAppServices::kSimulationSwitched)
            documentsAtSwitch.push_back(GetTessaroApp()->GetDocumentCount());
    }
    std::vector<int> documentsAtSwitch;
};
