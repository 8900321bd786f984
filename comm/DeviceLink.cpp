/*
 * Constructs the link's event source so that listeners still registered hear its destruction.
 */
#include "comm/DeviceLink.h"

CDeviceLink::CDeviceLink() : CEventSource(TRUE)
{
}

CDeviceLink::~CDeviceLink() = default;
