// Sample patterns and read-outs shared by the data buffer and data set tests.
#pragma once

#include "core/DataBuffer.h"
#include "core/DataSet.h"

#include <string>
#include <vector>

inline signed char Pattern(int line, int point, int seed = 0)
{
    return static_cast<signed char>((line * 37 + point * 11 + seed * 5) % 256 - 128);
}

// Writes the pattern through the rows, which the buffer does not announce.
inline void FillPattern(CDataBuffer& buffer, int seed = 0)
{
    for (WORD l = 0; l < buffer.GetLines(); ++l) {
        signed char* row = buffer.GetLine(l);
        for (WORD p = 0; p < buffer.GetPoints(); ++p)
            row[p] = Pattern(l, p, seed);
    }
}

// The pattern as measured data: written, then announced.
inline void WritePattern(CDataBuffer& buffer, int seed)
{
    FillPattern(buffer, seed);
    buffer.SetDataChanged();
}

inline std::vector<signed char> Samples(const CDataBuffer& buffer)
{
    std::vector<signed char> samples;
    for (WORD l = 0; l < buffer.GetLines(); ++l) {
        const signed char* row = buffer.GetLine(l);
        if (row)
            samples.insert(samples.end(), row, row + buffer.GetPoints());
    }
    return samples;
}

inline std::vector<std::string> ChannelNames(const CDataSet& set)
{
    std::vector<std::string> names;
    for (int i = 0; i < set.GetChannelCount(); ++i)
        names.push_back(set.GetChannelName(i).Str());
    return names;
}
