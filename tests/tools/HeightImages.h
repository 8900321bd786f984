// Small images for the tools' tests: 6.4 um square buffers whose heights in nm equal their
// samples (minimum -128 + 254 / 510, range 254), and line operations bound to them.
#pragma once

#include "core/DataBuffer.h"
#include "views/LineOperation.h"
#include "views/LineOperationList.h"

#include <functional>
#include <memory>

// Heights equal samples: minimum -128 + 254 / 510, range 254.
constexpr double kSampleMin = -128.0 + 254.0 / 510.0;

inline void FillImage(CDataBuffer& buffer, const std::function<int(int, int)>& sample)
{
    for (int y = 0; y < buffer.GetLines(); ++y) {
        signed char* row = buffer.GetLine(static_cast<WORD>(y));
        for (int x = 0; x < buffer.GetPoints(); ++x)
            row[x] = static_cast<signed char>(sample(x, y));
    }
}

inline void SetHeightDimensions(CDataBuffer& buffer, double min = kSampleMin, double range = 254.0)
{
    buffer.SetDimUnit(0, "um");
    buffer.SetDimRange(0, 6.4);
    buffer.SetDimUnit(1, "um");
    buffer.SetDimRange(1, 6.4);
    buffer.SetDimUnit(2, "nm");
    buffer.SetDimMin(2, min);
    buffer.SetDimRange(2, range);
}

inline std::unique_ptr<CDataBuffer> MakeBuffer(WORD points, WORD lines, const std::function<int(int, int)>& sample,
                                               double min = kSampleMin, double range = 254.0)
{
    auto buffer = std::make_unique<CDataBuffer>(points, lines, 0);
    SetHeightDimensions(*buffer, min, range);
    FillImage(*buffer, sample);
    return buffer;
}

inline std::unique_ptr<CLineOperation> Operation(CDataBuffer* buffer, WORD index)
{
    std::unique_ptr<CLineOperation> op(CLineOperationList().Create(index));
    op->SetSource(buffer);
    return op;
}

// The image P: s = x + line - 63.
inline int SampleP(int x, int y) { return x + y - 63; }
// The image Q: s = 100 where x mod 16 < 8, else -100.
inline int SampleQ(int x, int) { return x % 16 < 8 ? 100 : -100; }
