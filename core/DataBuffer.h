// CDataBuffer: one image or curve of measured data, lines x points signed 8-bit samples with
// three dimension records, announcing every change to its listeners. Its description is one
// profile section, its samples raw rows in the binary tail of a data file.
#pragma once

#include "core/DataDimension.h"
#include "core/EventSource.h"
#include "core/PointerArray.h"
#include "core/PointerMap.h"
#include "core/StringValue.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

// Freed rows are kept for reuse, except under AddressSanitizer, which must see every row
// allocated and freed on its own to find overruns and use after free.
#if defined(__SANITIZE_ADDRESS__)
#define TESSARO_ROW_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARO_ROW_CACHE 0
#endif
#endif
#ifndef TESSARO_ROW_CACHE
#define TESSARO_ROW_CACHE 1
#endif

class CProfileSection;

// Dimension index -> owned CDataDimension.
using CDimensionMap = CPointerMap;

class CDataBuffer : public CEventSource
{
public:
    // Notifications, each sent by the buffer itself and carrying nothing.
    static constexpr CNotice<1001> kNameChanged{};
    static constexpr CNotice<1002> kDimNameChanged{};
    static constexpr CNotice<1003> kDimUnitChanged{};
    static constexpr CNotice<1004> kDimMinChanged{};
    static constexpr CNotice<1005> kDimRangeChanged{};
    static constexpr CNotice<1006> kSizeChanged{};
    static constexpr CNotice<1007> kDataChanged{};
    static constexpr CNotice<1008> kLineChanged{};
    // A notification that changes how the buffer is described: its name, or a dimension's
    // name, unit, minimum or range (what the labels of a view show).
    static bool IsDescriptionChange(int id)
    {
        return id == kNameChanged || id == kDimNameChanged || id == kDimUnitChanged || id == kDimMinChanged ||
               id == kDimRangeChanged;
    }

    // Samples a data set may hold in all its buffers together when it is read from a file.
    static constexpr uint64_t kMaxSamplesPerRead = uint64_t(1) << 32;
    // The length of a binary tail that is not known before it is read (a stream, not a file).
    static constexpr uint64_t kUnknownTailBytes = UINT64_MAX;

    // Rows of freed buffers wait, per row size and per thread, for the next buffer of that row
    // size, up to this many bytes in all: clearing a data set and reading the next one then
    // costs no allocator calls. A recycled row is still a heap block of its own, owned by one
    // buffer at a time; it is filled like a new one. Rows under 64 samples are not kept.
    static constexpr bool kRowCacheEnabled = TESSARO_ROW_CACHE != 0;
    static constexpr size_t kRowCacheBytes = size_t(64) << 20;
    // Bytes of the rows waiting in this thread's cache.
    static size_t GetCachedRowBytes();
    // Frees them; a failing allocation does this before it gives up.
    static void FreeCachedRows();

    // With 0 points the buffer keeps `lines` empty rows (GetLine gives NULL) until a resize
    // to more points. Not modified afterwards.
    CDataBuffer(WORD points, WORD lines, BYTE fill);
    ~CDataBuffer() override;

    // Nothing at the current size (no event, samples and flags kept). Otherwise every row is
    // allocated anew and set to fill: modified, fill-only, current line 0, event 1006. All new
    // rows are allocated before the old ones are freed, so std::bad_alloc leaves the buffer as
    // it was. Row pointers stay valid until the next resize that does something.
    void Resize(WORD points, WORD lines, BYTE fill);

    WORD GetPoints() const { return m_points; }
    WORD GetLines() const { return m_lines; }
    WORD GetCurLine() const { return m_curLine; }

    // The row of that line, written in place without notification; NULL past the last line
    // and for the empty rows of a 0-point buffer.
    signed char* GetLine(WORD line);
    const signed char* GetLine(WORD line) const;
    // Copies GetPoints samples into the row (the source may overlap it): modified, holding
    // data, current line := line, event 1008. Nothing when the row does not exist.
    void SetLine(WORD line, const signed char* samples);
    // After a row was written through GetLine; any line value is taken. Event 1008.
    void SetCurLine(WORD line);
    // After rows were changed in place. Event 1007.
    void SetDataChanged();
    // Every sample := value; modified, fill-only again. Event 1007.
    void Fill(BYTE value);
    BOOL HasData() const { return m_fillOnly ? FALSE : TRUE; }

    BOOL SetModified(BOOL modified);
    BOOL IsModified() const { return m_modified; }

    // Exact comparison; event 1001 only for a new name.
    void SetName(const CString& name);
    CString GetName() const { return m_name; }

    // Dimensions 0, 1, 2. A setter changes and notifies only for an existing record and a new
    // value; the getters give "", "", 0.0 and 1.0 for a missing record.
    int GetDimCount() const { return m_dims.GetCount(); }
    void SetDimName(WORD dim, const CString& name);
    CString GetDimName(WORD dim) const;
    void SetDimUnit(WORD dim, const CString& unit);
    CString GetDimUnit(WORD dim) const;
    void SetDimMin(WORD dim, double min);
    double GetDimMin(WORD dim) const;
    void SetDimRange(WORD dim, double range);
    double GetDimRange(WORD dim) const;

    // Takes the source's dimension records (events 1002 to 1005, always), name and size;
    // withData also its fill-only flag and, when it holds data, every line (one 1008 each).
    // A NULL source only marks the buffer modified. The source may be this buffer.
    void CopyFrom(const CDataBuffer* source, BOOL withData);

    // The text of the last failure, then cleared.
    CString TakeLastError();

    // Storage. WriteIni writes the section's keys (texts with "#!" written as "# !", since
    // "#!" ends a data file's text part) and fails when one of its own writes fails.
    // ReadIni refuses a section whose size is out of range, larger than sampleBudget samples,
    // more than the tailBytes that the binary tail still holds for it ("Error while loading
    // datas!", checked before any row is allocated) or that cannot be allocated, leaving the
    // buffer unchanged. With ERows::AsTheyArrive (for a tail whose length is not known, where a
    // declared size promises nothing) no row is allocated yet: the load allocates each row as
    // its bytes arrive (failing with "Error while loading datas!" when memory runs out), and a
    // row looked at before it arrived is allocated then. LoadBinary reads the rows, pumping
    // the application's messages after each; a short stream keeps the whole rows read before
    // it. SaveBinary writes and flushes them. Both move up to 1 MiB of rows per stream call.
    BOOL WriteIni(CProfileSection* profile, const CStringValue& section);
    enum class ERows
    {
        Allocate,       // every row at once
        AsTheyArrive,   // each row when the load reaches it
    };
    BOOL ReadIni(CProfileSection* profile, const CStringValue& section, uint64_t sampleBudget = kMaxSamplesPerRead,
                 uint64_t tailBytes = kUnknownTailBytes, ERows rows = ERows::Allocate);
    BOOL LoadBinary(std::istream& stream);
    BOOL SaveBinary(std::ostream& stream);

private:
    // How a resize that allocates its rows now lays them out: each row a heap block of its own
    // (recycled through the row cache), or for a file's load the rows one after the other in
    // blocks of up to 1 MiB, which the load then reads straight into.
    enum class ELayout
    {
        RowByRow,
        InBlocks,
    };
    CDataDimension* Dim(WORD dim) const;
    // Resize, with the rows allocated now or left to their first use.
    void ResizeRows(WORD points, WORD lines, BYTE fill, ERows rows, ELayout layout = ELayout::RowByRow);
    void FreeRows();
    signed char* Row(WORD line) const { return line < m_rows.size() ? m_rows[line] : nullptr; }
    // The row, allocated now when it was left to its first use.
    signed char* AllocatedRow(WORD line) const
    {
        signed char* row = Row(line);
        return row || m_points == 0 ? row : AllocateLeftRow(line);
    }
    signed char* AllocateLeftRow(WORD line) const;
    void FillPendingRows() const;
    signed char* LoadTarget(WORD line, bool& pending);
    BOOL LoadRows(std::istream& stream);
    // The unwritten rows [line, line + rows), all of one block and starting it, moved within the
    // block to where a read of the stream's bytes from position straight into them copies fast;
    // false where they cannot be.
    bool MoveBlockRows(WORD line, size_t rows, uint64_t position);
    // A load's rows read in place ahead of it: they must look unwritten until it reaches them.
    void SetLoadedAhead(WORD from, WORD to, char* keep);
    void KeepLoadedAhead() const;

    CDimensionMap m_dims;        // 0, 1, 2 -> owned CDataDimension
    // One signed char[m_points] per line; NULL for a row left to its first use (only from
    // m_unfilledFrom on). Each row is owned on its own, or, while m_rowBlocks holds blocks,
    // every row lies in them: block b holds the rows from b x RowsPerBlock on, in line order,
    // from its start or, where a load moved them, from a few bytes past it.
    mutable std::vector<signed char*> m_rows;
    std::vector<std::unique_ptr<signed char[]>> m_rowBlocks;
    // Counts the resizes that gave the buffer other rows: a load whose rows changed under it ends.
    uint64_t m_rowsGeneration = 0;
    // During a load, rows [m_aheadFrom, m_aheadTo) that hold bytes read in place ahead of the
    // row the load stands at. A look at them before the load reaches them first saves those
    // bytes into m_aheadKeep (the load's block, at the rows' offsets from the block's first row
    // m_aheadBase) and then fills them as unwritten rows; the load takes them from there.
    mutable WORD m_aheadFrom = 0;
    mutable WORD m_aheadTo = 0;
    WORD m_aheadBase = 0;
    char* m_aheadKeep = nullptr;
    mutable bool m_aheadKept = false;
    WORD m_points = 0;
    WORD m_lines = 0;
    WORD m_curLine = 0;
    BOOL m_fillOnly = TRUE;
    CString m_name;
    CString m_lastError;
    BOOL m_modified = FALSE;
    WORD m_storedCurLine = 0;    // "CurLine" of the last section read, applied after a load
    // A resize leaves its fill to the first look at a row: the rows from this line on hold
    // m_pendingFill, not yet written. A load overwrites them without filling them first.
    mutable WORD m_unfilledFrom = 0;
    BYTE m_pendingFill = 0;
};

// Text as stored in a data file's text part: every "#!" becomes "# !".
CString DataFileText(const CString& text);
