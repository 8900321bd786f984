// Compiled once per case by CTest, never linked. Case 0 holds the typed forms a sender and a
// handler write and must compile; every other case is a payload its notice does not declare
// and must not compile.
#include "comm/DeviceLink.h"
#include "control/FxBlock.h"
#include "control/TipApproach.h"
#include "core/DataBuffer.h"
#include "views/BufferView.h"

void Send(CEventSource& source, CBufferView* view, CDataSet* dataSet, const CEventInfo* info)
{
    const int parameter = 3;
#if NOTICE_CASE == 0
    source.Notify(CFxBlock::NotifyValueChanged, parameter);
    source.Notify(CDataBuffer::kLineChanged);
    source.Notify(CTipApproach::NotifyStatus, CTipApproach::StatusApproachDone);
    source.Notify(CBufferView::kActivated, view);
    source.Notify(CBufferView::kDataSetReplaced, nullptr);
    source.Notify(CDeviceLink::kReply, 2, static_cast<const BYTE*>(nullptr));
    const int* id = info->As(CFxBlock::NotifyValueChanged);
    const BYTE code = info->As(CDeviceLink::EventJobDone);
    (void)id;
    (void)code;
    (void)dataSet;
#elif NOTICE_CASE == 1
    // The address of the id passed as a number, as the plain form takes it.
    source.Notify(CFxBlock::NotifyValueChanged, reinterpret_cast<intptr_t>(&parameter));
#elif NOTICE_CASE == 2
    // A payload for a notice that carries nothing.
    source.Notify(CDataBuffer::kLineChanged, 0);
#elif NOTICE_CASE == 3
    // No payload for a notice that carries one.
    source.Notify(CTipApproach::NotifyStatus);
#elif NOTICE_CASE == 4
    // A pointer of another class.
    source.Notify(CBufferView::kActivated, dataSet);
#elif NOTICE_CASE == 5
    // A number of another width: the job code is a byte.
    source.Notify(CDeviceLink::EventJobDone, 300L);
#elif NOTICE_CASE == 6
    // A reply's bytes as text.
    source.Notify(CDeviceLink::kReply, 2, "ab");
#elif NOTICE_CASE == 7
    // A handler reading a payload from a notice that carries nothing.
    (void)info->As(CDataBuffer::kLineChanged);
#endif
    (void)view;
    (void)parameter;
}
