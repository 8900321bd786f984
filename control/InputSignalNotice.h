// What TipScan and Spectroscopy do with a notice of one of the calibration's input signals
// that they record.
#pragma once

#include "platform/Types.h"

#include <functional>
#include <memory>
#include <vector>

class CDataSet;
class CEventInfo;
class CSignal;

// The order in which a block relabels a buffer of the input: it is what the buffer's views see.
enum class EInputLabelOrder
{
    UnitFirst,
    NameFirst,
};

// The block's copy of the signal takes its state (nothing for an input the block holds no copy
// of). On a change every buffer of the input in the channels takes the signal's name and unit
// in dimension 2; inputs 0 to 2 are then handed to rangeOf (once per buffer), the others take
// the signal's range (F(2.0), from -range / 2).
void HandleInputSignalNotice(CEventInfo* info, std::vector<std::unique_ptr<CSignal>>& copies, CDataSet* dataSet,
                             const std::vector<int>& channels, EInputLabelOrder order,
                             const std::function<void(int id)>& rangeOf);
