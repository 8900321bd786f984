/*
 * Creates the simulator and the serial transport behind the common transport interface and gives
 * the caller sole ownership of each.
 */
#include "comm/TransportFactory.h"

#include "comm/SerialTransport.h"
#include "comm/TargetSimulator.h"

CTransportFactory::~CTransportFactory() = default;

std::unique_ptr<CTransportLayer> CTransportFactory::CreateSimulator() const
{
    return std::make_unique<CTargetSimulator>();
}

std::unique_ptr<CTransportLayer> CTransportFactory::CreateSerialTransport() const
{
    return std::make_unique<CSerialTransport>();
}
