// CLineOperation: turns one line of a data buffer into the line a view shows. Each buffer view
// owns at most one, bound to its buffer; the views ask it for every line they draw.
#pragma once

#include "core/NumericHelpers.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

class CDataBuffer;
class CEventInfo;

class CLineOperation
{
public:
    // Samples at or beyond these ends are saturated: the levelling operations copy them as
    // they are, though they still count in the sums.
    static constexpr int kSampleMin = -128;
    static constexpr int kSampleMax = 127;

    CLineOperation() = default;
    // Unbinds first: listener removed, output line freed.
    virtual ~CLineOperation();

    CLineOperation(const CLineOperation&) = delete;
    CLineOperation& operator=(const CLineOperation&) = delete;

    virtual CString GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }

    // Binds the operation to a buffer (not owned); NULL unbinds it. The operation listens to
    // the buffer (its destruction unbinds it, a resize renews the output line).
    virtual void SetSource(CDataBuffer* buffer);
    virtual CDataBuffer* GetSource() const { return m_source; }

    // The line as the operation delivers it, GetPoints samples long; NULL without a buffer or
    // for a line the buffer does not have. Except for "Raw" the result is the operation's own
    // output line, valid until the next Apply, a resize of the buffer or the deletion: it is
    // fitted to the source's point count first (a listener ahead of this one may apply on a
    // resize), then computed.
    virtual const signed char* Apply(WORD line);

    // 1 / determinant of a fit's system; false when the system cannot be solved (determinant
    // 0 or not finite, or a reciprocal that is not finite): the fit then gives a line of zeros.
    static bool IsSolvable(double determinant, double& inverse)
    {
        if (!std::isfinite(determinant) || determinant == 0.0)
            return false;
        inverse = 1.0 / determinant;
        return std::isfinite(inverse);
    }

protected:
    // The output line from the row of n >= 1 samples.
    virtual void Compute(const signed char* in, signed char* out, int n) = 0;

    // The levelling rule of the fitting operations is LineKernels' residual (LineKernels.h).
    static void ZeroLine(signed char* out, int n) { std::fill_n(out, n, static_cast<signed char>(0)); }

    CDataBuffer* m_source = nullptr;

private:
    void OnBufferEvent(CEventInfo* info);
    void Unbind();

    CString m_name;
    std::vector<signed char> m_output;   // empty while unbound
    bool m_listening = false;
};
