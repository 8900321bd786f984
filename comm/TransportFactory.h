// CTransportFactory: makes the two transports a device link owns, the simulator (kind 0) and
// the serial transport (kind 1). Tests put their own transports into the slots.
#pragma once

#include "comm/TransportLayer.h"

#include <memory>

class CTransportFactory
{
public:
    virtual ~CTransportFactory();

    virtual std::unique_ptr<CTransportLayer> CreateSimulator() const;
    // None until the serial line is part of the system: kind 1 then selects no transport.
    virtual std::unique_ptr<CTransportLayer> CreateSerialTransport() const;
};
