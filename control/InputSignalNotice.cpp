/*
 * Carries a signal's new state into a block's own copy and, when the signal has changed, into the
 * labels and ranges of the data buffers recorded from it.
 */
#include "control/InputSignalNotice.h"

#include "control/Signal.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/EventSource.h"

void HandleInputSignalNotice(CEventInfo* info, std::vector<std::unique_ptr<CSignal>>& copies, CDataSet* dataSet,
                             const std::vector<int>& channels, EInputLabelOrder order,
                             const std::function<void(int id)>& rangeOf)
{
    const auto* signal = dynamic_cast<const CSignal*>(info->GetSender());
    if (info->GetId() == CEventSource::kDestroyed || !signal)
        return;
    // The id serves both as the index into the copies and as the buffer's input number.
    const int id = signal->GetId();
    // An id beyond the copies the block holds is not one of its inputs.
    if (id < 0 || id >= static_cast<int>(copies.size()) || !copies[id])
        return;
    copies[id]->Assign(*signal);
    // The copy has been refreshed by now for other notices too; only a real change goes on to the
    // buffers.
    if (info->GetId() != CSignal::kChanged || !dataSet)
        return;
    for (int channel : channels) {
        CDataBuffer* buffer = dataSet->GetBuffer(channel, id);
        if (!buffer)
            continue;
        if (order == EInputLabelOrder::UnitFirst)
            buffer->SetDimUnit(2, signal->GetUnit().GetString());
        buffer->SetDimName(2, signal->GetDisplayName().GetString());
        if (order == EInputLabelOrder::NameFirst)
            buffer->SetDimUnit(2, signal->GetUnit().GetString());
        if (id <= 2) {
            rangeOf(id);
        }
        else {
            // The range is centred on zero: if FromFraction(2.0) gives 20, the dimension starts at
            // -10 and spans 20.
            const double range = signal->FromFraction(2.0);
            buffer->SetDimRange(2, range);
            buffer->SetDimMin(2, -range / 2.0);
        }
    }
}
