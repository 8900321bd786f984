// Payloads of the spectroscopy replies: the spectrum ('S') and the status ('?').
#pragma once

#include <string>
#include <vector>

// "direction,mask,third," then one byte per sample, as the electronics send sample s: the byte
// s - 125 modulo 256. The samples of one step come in increasing input order.
inline std::string SpectrumPayload(int direction, int mask, const std::vector<int>& samples, int third = 0)
{
    std::string payload = std::to_string(direction) + "," + std::to_string(mask) + "," + std::to_string(third) + ",";
    for (int sample : samples)
        payload += static_cast<char>(static_cast<unsigned char>((sample - 125) & 0xFF));
    return payload;
}

// The decimal status value.
inline std::string StatusPayload(int status)
{
    return std::to_string(status);
}
