/*
 * Formats one clock reading into two text infos, so date and time belong together even around
 * midnight.
 */
#include "control/DateTimeInfos.h"

#include "core/DataSet.h"
#include "platform/LocalTime.h"

void SetDateTimeInfos(CDataSet& set)
{
    const SLocalTime now = GetLocalTime();
    CString date;
    // Day and month are zero-padded: 5 March 2024 gives "05-03-2024".
    date.Format("%02u-%02u-%u", static_cast<unsigned>(now.day), static_cast<unsigned>(now.month),
                static_cast<unsigned>(now.year));
    set.SetInfo("Date", CStringValue(date.GetString()), -1);
    CString time;
    time.Format("%02u:%02u:%02u", static_cast<unsigned>(now.hour), static_cast<unsigned>(now.minute),
                static_cast<unsigned>(now.second));
    set.SetInfo("Time", CStringValue(time.GetString()), -1);
}
