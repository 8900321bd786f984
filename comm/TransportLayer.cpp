/*
 * Builds the transport base by passing TRUE to its event source.
 */
#include "comm/TransportLayer.h"

CTransportLayer::CTransportLayer()
    : CEventSource(TRUE)
{
}

CTransportLayer::~CTransportLayer() = default;
