// The "Date" and "Time" infos that scans and curves record: the local time of the write, as
// "dd-mm-yyyy" and "hh:mm:ss", set in the data set's current group.
#pragma once

class CDataSet;

void SetDateTimeInfos(CDataSet& set);
