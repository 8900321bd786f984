// CExportRows: the rows a buffer view exports and the writers both export families share.
// A line view (LineView, DualLineView) exports the processed row of its buffer's current line,
// an image view the processed rows of lines 0 .. lines - 1, leaving out lines without a row.
// Heights are z = minZ + (s + 128) * rangeZ / 254, positions x = minX + i * rangeX / (points - 1)
// and y = minY + j * rangeY / (lines - 1), a single point or line at the minimum.
#pragma once

#include "platform/Types.h"

#include <functional>

class CBufferView;
class CDataBuffer;
class CExportStream;
class CLineOperation;

class CExportRows
{
public:
    // What a writer did.
    enum Result
    {
        kWritten = 0,       // its last row is in the stream
        kNoRows = 1,        // nothing to write: FALSE without an error text
        kWriteFailed = 2,   // the stream failed: FALSE with the format's write error
        kNoData = 3,        // no buffer or no line operation: "No datas in buffer!"
    };

    static constexpr const char* kNoDataText = "No datas in buffer!";
    static constexpr const char* kDatafileError = "Writeerror while saveing Datafile.";
    static constexpr const char* kPlotfileError = "Writeerror while saveing plotfile.";
    static constexpr const char* kFileError = "Writeerror while saveing file.";

    // The text a result leaves as the last error: NULL for kWritten and kNoRows.
    static const char* ErrorText(Result result, const char* writeError);

    explicit CExportRows(CBufferView* view);

    BOOL HasData() const { return m_buffer && m_lines ? TRUE : FALSE; }
    BOOL IsLineView() const { return m_lineView ? TRUE : FALSE; }
    CDataBuffer* GetBuffer() const { return m_buffer; }
    int GetPoints() const;
    // The number of lines a block holds: 1 for a line view.
    int GetBlockLines() const;

    // Calls row (line, samples) for each exported row in order; stops when it gives FALSE.
    // The number of rows given.
    int ForEachRow(const std::function<BOOL(int line, const signed char* row)>& row) const;

    // Writes each exported row with write, checking the stream after each: kWriteFailed at
    // the first failure, kNoRows when there was none, else kWritten.
    Result WriteRows(CExportStream& stream, const std::function<void(int line, const signed char* row)>& write) const;

    double Height(int sample) const { return m_minZ + (sample + 128) * m_rangeZ / 254.0; }
    double X(int point) const { return m_minX + point * m_stepX; }
    double Y(int line) const { return m_minY + line * m_stepY; }

    // points bytes per row, each sample XOR 0x80 (the sample + 128), from a copy.
    Result Write8Bit(CExportStream& stream) const;
    // The plot block: seven header lines, then per image row one z per text line and an empty
    // line, or for a line view one "x z" per point and an empty line.
    Result WritePlotBlock(CExportStream& stream) const;

private:
    CDataBuffer* m_buffer = nullptr;
    CLineOperation* m_lines = nullptr;
    bool m_lineView = false;
    double m_minZ = 0.0, m_rangeZ = 0.0;
    double m_minX = 0.0, m_stepX = 0.0;
    double m_minY = 0.0, m_stepY = 0.0;
};
