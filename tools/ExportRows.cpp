/*
 * Feeds the processed rows of a buffer view to export writers. The constructor takes the buffer,
 * the line operation and the scaling from the view once. ForEachRow chooses and fetches the rows,
 * WriteRows adds the stream check around it, and Write8Bit and WritePlotBlock supply only the
 * format of a row. HasData must hold before the buffer or the line operation is used, so each of
 * these methods tests it first.
 */
#include "tools/ExportRows.h"

#include "core/DataBuffer.h"
#include "platform/ExportStream.h"
#include "views/BufferView.h"
#include "views/LineOperation.h"
#include "views/ViewTypes.h"

#include <vector>

namespace
{
// The step between neighbours; 0 for a single one, which then sits at the minimum.
double StepOf(double range, int count)
{
    // A range of 10 over 5 points gives 2.5, so that point 4 lands on the maximum; dividing by 5
    // would fall short of it.
    return count > 1 ? range / (count - 1) : 0.0;
}
} // namespace

// Without a view or a buffer the members keep their defaults, and HasData gives FALSE.
CExportRows::CExportRows(CBufferView* view)
{
    if (!view)
        return;
    m_buffer = view->GetBuffer();
    m_lines = view->GetLineOperationObject();
    const WORD kind = view->GetViewKind();
    m_lineView = kind == CViewTypes::kLineView || kind == CViewTypes::kDualLineView;
    if (!m_buffer)
        return;
    m_minZ = m_buffer->GetDimMin(2);
    m_rangeZ = m_buffer->GetDimRange(2);
    m_minX = m_buffer->GetDimMin(0);
    m_stepX = StepOf(m_buffer->GetDimRange(0), m_buffer->GetPoints());
    m_minY = m_buffer->GetDimMin(1);
    m_stepY = StepOf(m_buffer->GetDimRange(1), m_buffer->GetLines());
}

const char* CExportRows::ErrorText(Result result, const char* writeError)
{
    return result == kNoData ? kNoDataText : result == kWriteFailed ? writeError : nullptr;
}

int CExportRows::GetPoints() const
{
    return m_buffer ? m_buffer->GetPoints() : 0;
}

int CExportRows::GetBlockLines() const
{
    return m_lineView ? 1 : m_buffer ? m_buffer->GetLines() : 0;
}

int CExportRows::ForEachRow(const std::function<BOOL(int line, const signed char* row)>& row) const
{
    if (!HasData())
        return 0;
    int given = 0;
    // The result of row is ignored here, as there is no further row to stop.
    if (m_lineView) {
        const int line = m_buffer->GetCurLine();
        if (const signed char* samples = m_lines->Apply(static_cast<WORD>(line))) {
            ++given;
            row(line, samples);
        }
        return given;
    }
    const int lines = m_buffer->GetLines();
    for (int line = 0; line < lines; ++line) {
        const signed char* samples = m_lines->Apply(static_cast<WORD>(line));
        if (!samples)
            continue;
        // Counted before the call, so a row at which the callback stops is included in the result.
        ++given;
        if (!row(line, samples))
            break;
    }
    return given;
}

CExportRows::Result CExportRows::WriteRows(CExportStream& stream,
                                           const std::function<void(int line, const signed char* row)>& write) const
{
    if (!HasData())
        return kNoData;
    // A stream that has already failed gets no rows. This also catches a failure while a caller
    // wrote its header.
    bool failed = stream.IsFailed();
    const int rows = failed ? 0 : ForEachRow([&](int line, const signed char* row) {
        write(line, row);
        failed = stream.IsFailed();
        return failed ? FALSE : TRUE;
    });
    // Failure is tested first, so that it is not reported as kNoRows when no row was tried.
    return failed ? kWriteFailed : rows == 0 ? kNoRows : kWritten;
}

CExportRows::Result CExportRows::Write8Bit(CExportStream& stream) const
{
    if (!HasData())
        return kNoData;
    const int points = GetPoints();
    // One buffer serves every row, and the samples of the line operation stay unchanged.
    std::vector<unsigned char> bytes(static_cast<size_t>(points));
    return WriteRows(stream, [&](int, const signed char* row) {
        // Flipping the top bit moves signed samples to the unsigned range in order: -128 becomes
        // 0, 0 becomes 128 and 127 becomes 255.
        for (int i = 0; i < points; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(row[i]) ^ 0x80;
        stream.Write(bytes.data(), bytes.size());
    });
}

CExportRows::Result CExportRows::WritePlotBlock(CExportStream& stream) const
{
    if (!HasData())
        return kNoData;
    const CDataBuffer* buffer = m_buffer;
    // The header goes out before any row is fetched, so a result of kNoRows still leaves these
    // lines in the stream.
    stream.Printf("#Channel: %s\n", buffer->GetDimName(2).GetString());
    stream.Printf("#Frame  : %s\n", buffer->GetName().GetString());
    stream.Printf("#Lines  : %d\n", GetBlockLines());
    stream.Printf("#Points : %d\n", GetPoints());
    stream.Printf("#XRange : %.4g%s\n", buffer->GetDimRange(0), buffer->GetDimUnit(0).GetString());
    stream.Printf("#YRange : %.4g%s\n", buffer->GetDimRange(1), buffer->GetDimUnit(1).GetString());
    stream.Printf("#ZRange : %.4g%s\n", buffer->GetDimRange(2), buffer->GetDimUnit(2).GetString());
    const int points = GetPoints();
    return WriteRows(stream, [&](int, const signed char* row) {
        // Height maps sample -128 to m_minZ and 126 to m_minZ + m_rangeZ; 127 lies one step above
        // that.
        for (int i = 0; i < points; ++i) {
            if (m_lineView)
                stream.Printf("%f %f\n", X(i), Height(row[i]));
            else
                stream.Printf("%f\n", Height(row[i]));
        }
        stream.WriteText("\n");
    });
}
