// Payloads of the scan-line replies, as the electronics ('L') and the simulator ('!') send them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "direction,line,mask,count," then one 16-bit little-endian sample per channel and point, the
// channels of one point in increasing bit order.
inline std::string ScanLinePayload(int direction, int line, int mask, int count, const std::vector<int16_t>& samples)
{
    std::string payload = std::to_string(direction) + "," + std::to_string(line) + "," + std::to_string(mask) + "," +
                          std::to_string(count) + ",";
    for (int16_t sample : samples) {
        const auto bits = static_cast<uint16_t>(sample);
        payload += static_cast<char>(bits & 0xFF);
        payload += static_cast<char>(bits >> 8);
    }
    return payload;
}

// "direction,line,mask," then one byte per channel and point.
inline std::string SimulatorLinePayload(int direction, int line, int mask, const std::vector<uint8_t>& bytes)
{
    std::string payload = std::to_string(direction) + "," + std::to_string(line) + "," + std::to_string(mask) + ",";
    payload.append(bytes.begin(), bytes.end());
    return payload;
}
