/*
 * Adds up, for each range, the registrations that the system, the application and the calibration
 * with its input and output signals still hold there. A result of 0 means none was found.
 */
#include "tests/support/app/ForeignListeners.h"

#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "core/EventSource.h"

int CountForeignListeners(CMeassureSystem& system, const CEventSource& application, const ObjectRanges& others)
{
    CScanHeadCalibration* calibration = system.GetCalibration();
    int count = 0;
    for (const auto& [object, size] : others) {
        count += system.CountListenersWithin(object, size) + system.CountSubscribersWithin(object, size);
        count += application.CountListenersWithin(object, size);
        // Without a calibration the system and application counts still stand.
        if (!calibration)
            continue;
        count += calibration->CountListenersWithin(object, size);
        // The calibration keeps the position of this walk, so it starts afresh for each range.
        for (CSignal* signal = calibration->GetFirstInput(); signal; signal = calibration->GetNextInput())
            count += signal->CountListenersWithin(object, size);
        for (CSignal* signal = calibration->GetFirstOutput(); signal; signal = calibration->GetNextOutput())
            count += signal->CountListenersWithin(object, size);
    }
    return count;
}
