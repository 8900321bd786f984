#include "core/DataBuffer.h"

#include "core/AppServices.h"
#include "core/NumericHelpers.h"
#include "core/ProfileSection.h"
#include "platform/WaitCursor.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// "Dim%u%s", put together without the cost of formatting: every description has twelve.
CString DimKey(WORD dim, const char* field)
{
    return CString("Dim" + std::to_string(dim) + field);
}

CString FormatDouble(double value)
{
    CString text;
    text.Format("%g", value);
    return text;
}

// Loaded rows lie in blocks of up to this size, each read from the file by one stream call: a
// file stream hands every piece of 1 KiB or more to the system by itself, so a stream call per
// row would be a system call per row, and a 1024 x 1024 buffer comes in one call, not sixteen.
constexpr size_t kRowBlockBytes = 1024 * 1024;
// Saved rows go out through a block of the loaded rows' size, so a 1024 x 1024 buffer goes out
// in one write call: in pieces of 64 KiB a save took about 1.45 times as long as writing its
// bytes in 64 KiB calls, in pieces of 1 MiB about 1.2 times (the copy into the block is the rest).
constexpr size_t kSaveBlockBytes = kRowBlockBytes;

// Even the longest row fits a block many times over.
static_assert(kRowBlockBytes / 16 >= 0xFFFF);

size_t RowsPerBlock(WORD points)
{
    return points > 0 ? kRowBlockBytes / points : 1;
}

// A file's bytes are copied out of pages, at their position's offset in the page. Large copies
// ("rep movsb", the system's into a reader's memory as the C library's) run many times slower
// on some processors when the destination lies less than 64 bytes past the source, counted
// round the page.
constexpr uintptr_t kPageBytes = 4096;

constexpr uintptr_t kSlowCopyBytes = 64;

bool CopiesSlowly(const void* destination, uint64_t sourcePosition)
{
    const uintptr_t distance = (reinterpret_cast<uintptr_t>(destination) - static_cast<uintptr_t>(sourcePosition))
                               & (kPageBytes - 1);
    return distance != 0 && distance < kSlowCopyBytes;
}

// A block of rows has this much room past its rows, so that a load can move rows that would copy
// slowly to where they copy fast: where the rows happen to lie depends on every allocation made
// before them, and a read through another block costs a second copy of every row.
constexpr size_t kRowBlockSlackBytes = kSlowCopyBytes;

CString SectionText(const CStringValue& section, const char* text)
{
    return CString("[") + section.GetCString() + "] " + text;
}

#if TESSARO_ROW_CACHE
// Freed rows by row size, the bin used last first. Few sizes are in use at a time; a bin that
// falls off the end frees its rows.
class CRowCache
{
public:
    CRowCache() = default;
    CRowCache(const CRowCache&) = delete;
    CRowCache& operator=(const CRowCache&) = delete;
    ~CRowCache();

    // Up to count rows of that size into rows[0], rows[1], ..., the one given last first;
    // returns how many.
    size_t Take(WORD points, signed char** rows, size_t count);
    // Keeps what fits of the rows; the others are freed.
    void Give(WORD points, signed char* const* rows, size_t count);
    size_t GetBytes() const { return m_bytes; }
    void Free();

private:
    struct SBin
    {
        WORD points = 0;
        std::vector<signed char*> rows;
    };
    static constexpr size_t kMaxBins = 8;

    SBin* Front(WORD points, bool create);
    void FreeRows(SBin& bin, size_t count);

    std::vector<SBin> m_bins;
    size_t m_bytes = 0;
};

// Set when this thread's cache is gone: rows freed later (static objects) go straight back.
thread_local bool t_rowCacheGone = false;

CRowCache* RowCache()
{
    if (t_rowCacheGone)
        return nullptr;
    thread_local CRowCache cache;
    return &cache;
}

CRowCache::~CRowCache()
{
    Free();
    t_rowCacheGone = true;
}

CRowCache::SBin* CRowCache::Front(WORD points, bool create)
{
    auto found = std::find_if(m_bins.begin(), m_bins.end(), [points](const SBin& bin) { return bin.points == points; });
    if (found == m_bins.end()) {
        if (!create)
            return nullptr;
        if (m_bins.size() == kMaxBins) {
            FreeRows(m_bins.back(), m_bins.back().rows.size());
            m_bins.pop_back();
        }
        m_bins.push_back(SBin{points, {}});
        found = m_bins.end() - 1;
    }
    std::rotate(m_bins.begin(), found, found + 1);
    return &m_bins.front();
}

size_t CRowCache::Take(WORD points, signed char** rows, size_t count)
{
    SBin* bin = Front(points, false);
    if (!bin)
        return 0;
    const size_t taken = std::min(count, bin->rows.size());
    for (size_t k = 0; k < taken; ++k) {
        rows[k] = bin->rows.back();
        bin->rows.pop_back();
    }
    m_bytes -= taken * points;
    return taken;
}

void CRowCache::Give(WORD points, signed char* const* rows, size_t count)
{
    size_t kept = 0;
    try {
        SBin* bin = Front(points, true);
        // The older sizes make room for the newest.
        const size_t wanted = count * points;
        while (m_bytes + wanted > CDataBuffer::kRowCacheBytes && m_bins.size() > 1) {
            SBin& oldest = m_bins.back();
            const size_t excess = m_bytes + wanted - CDataBuffer::kRowCacheBytes;
            FreeRows(oldest, std::min(oldest.rows.size(), (excess + oldest.points - 1) / oldest.points));
            if (!oldest.rows.empty())
                break;
            m_bins.pop_back();
        }
        const size_t room = m_bytes < CDataBuffer::kRowCacheBytes ? (CDataBuffer::kRowCacheBytes - m_bytes) / points : 0;
        kept = std::min(count, room);
        bin->rows.insert(bin->rows.end(), rows, rows + kept);
    }
    catch (const std::bad_alloc&) {
        kept = 0;
    }
    m_bytes += kept * points;
    for (size_t k = kept; k < count; ++k)
        delete[] rows[k];
}

void CRowCache::FreeRows(SBin& bin, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        delete[] bin.rows.back();
        bin.rows.pop_back();
    }
    m_bytes -= count * bin.points;
}

void CRowCache::Free()
{
    for (SBin& bin : m_bins)
        FreeRows(bin, bin.rows.size());
    m_bins.clear();
}

// Short rows are cheap to allocate anyway and would cost the cache more in bookkeeping.
constexpr WORD kMinCachedPoints = 64;
#endif

// Fills rows[0], rows[1], ... with up to count cached rows of that size; returns how many.
size_t TakeCachedRows(WORD points, signed char** rows, size_t count)
{
#if TESSARO_ROW_CACHE
    if (points >= kMinCachedPoints) {
        if (CRowCache* cache = RowCache())
            return cache->Take(points, rows, count);
    }
#else
    (void)points;
    (void)rows;
    (void)count;
#endif
    return 0;
}

// What allocate gives; when memory runs short the cache gives its rows back first and
// allocate runs once more.
template <class Allocate>
auto AllocateFreeingTheCache(Allocate allocate) -> decltype(allocate())
{
#if TESSARO_ROW_CACHE
    try {
        return allocate();
    }
    catch (const std::bad_alloc&) {
        CRowCache* cache = RowCache();
        if (!cache || cache->GetBytes() == 0)
            throw;
        cache->Free();
    }
#endif
    return allocate();
}

// A new block of rows, `bytes` unfilled samples.
std::unique_ptr<signed char[]> AllocateRowBlock(size_t bytes)
{
    return AllocateFreeingTheCache([bytes] { return std::make_unique_for_overwrite<signed char[]>(bytes); });
}

// A new row of `points` samples, unfilled.
signed char* AllocateRow(WORD points)
{
    return AllocateFreeingTheCache([points] { return new signed char[points]; });
}

// Rows of that size the caller gives up: into the cache as far as they fit, else freed.
void ReleaseRows(WORD points, signed char* const* rows, size_t count)
{
#if TESSARO_ROW_CACHE
    if (points >= kMinCachedPoints) {
        if (CRowCache* cache = RowCache()) {
            cache->Give(points, rows, count);
            return;
        }
    }
#else
    (void)points;
#endif
    for (size_t k = 0; k < count; ++k)
        delete[] rows[k];
}
} // namespace

size_t CDataBuffer::GetCachedRowBytes()
{
#if TESSARO_ROW_CACHE
    if (const CRowCache* cache = RowCache())
        return cache->GetBytes();
#endif
    return 0;
}

void CDataBuffer::FreeCachedRows()
{
#if TESSARO_ROW_CACHE
    if (CRowCache* cache = RowCache())
        cache->Free();
#endif
}

CString DataFileText(const CString& text)
{
    if (text.Find("#!") < 0)
        return text;
    CString stored = text;
    stored.Replace("#!", "# !");
    return stored;
}

CDataBuffer::CDataBuffer(WORD points, WORD lines, BYTE fill) : CEventSource(TRUE)
{
    try {
        for (DWORD dim = 0; dim < 3; ++dim) {
            auto dimension = std::make_unique<CDataDimension>();
            m_dims.Add(dim, dimension.get());
            dimension.release();
        }
        m_rows.resize(lines, nullptr);
        m_lines = lines;
        m_unfilledFrom = lines;
        Resize(points, lines, fill);
    }
    catch (...) {
        m_dims.DeleteAll<CDataDimension>();     // the map does not own them
        throw;
    }
    m_modified = FALSE;
}

CDataBuffer::~CDataBuffer()
{
    m_dims.DeleteAll<CDataDimension>();
    FreeRows();
}

void CDataBuffer::Resize(WORD points, WORD lines, BYTE fill)
{
    ResizeRows(points, lines, fill, ERows::Allocate);
}

void CDataBuffer::ResizeRows(WORD points, WORD lines, BYTE fill, ERows allocation, ELayout layout)
{
    if (points == m_points && lines == m_lines)
        return;

    // Every new row first: a failure here leaves the old ones untouched. Rows of their own are
    // held here; rows in blocks are placed from the blocks below.
    std::vector<signed char*> rows;
    std::vector<std::unique_ptr<signed char[]>> blocks;
    try {
        const size_t allocated = allocation == ERows::Allocate && points > 0 ? lines : 0;
        if (layout == ELayout::InBlocks && allocated > 0) {
            const size_t perBlock = RowsPerBlock(points);
            blocks.reserve((allocated + perBlock - 1) / perBlock);
            for (size_t line = 0; line < allocated; line += perBlock)
                blocks.push_back(AllocateRowBlock(std::min(perBlock, allocated - line) * points + kRowBlockSlackBytes));
        }
        else if (allocated > 0) {
            rows.resize(allocated);
            for (size_t line = TakeCachedRows(points, rows.data(), allocated); line < allocated; ++line)
                rows[line] = AllocateRow(points);
        }
        // Growing the row array can fail too; shrinking it below cannot.
        if (lines > m_rows.size())
            m_rows.resize(lines, nullptr);
    }
    catch (...) {
        // Short of memory: straight back to the system (the blocks go by themselves).
        for (signed char* row : rows)
            delete[] row;
        throw;
    }

    FreeRows();
    m_rowBlocks = std::move(blocks);
    ++m_rowsGeneration;
    m_rows.resize(lines, nullptr);
    m_lines = lines;
    signed char** slot = m_rows.data();
    if (!m_rowBlocks.empty()) {
        const size_t perBlock = RowsPerBlock(points);
        size_t line = 0;
        for (const auto& block : m_rowBlocks) {
            for (size_t k = 0; k < perBlock && line < lines; ++k, ++line)
                slot[line] = block.get() + k * points;
        }
    }
    else {
        for (size_t line = 0; line < lines; ++line)
            slot[line] = line < rows.size() ? rows[line] : nullptr;
    }
    m_points = points;
    m_pendingFill = fill;
    m_unfilledFrom = points > 0 ? 0 : lines;

    m_modified = TRUE;
    m_fillOnly = TRUE;
    m_curLine = 0;
    Notify(kSizeChanged);
}

signed char* CDataBuffer::AllocateLeftRow(WORD line) const
{
    signed char* row = nullptr;
    if (TakeCachedRows(m_points, &row, 1) == 0)
        row = AllocateRow(m_points);
    m_rows[line] = row;
    return row;
}

// Before a row is handed out: nobody may hold a pointer into a row that is still unwritten.
void CDataBuffer::FillPendingRows() const
{
    KeepLoadedAhead();
    for (WORD line = m_unfilledFrom; line < m_lines; ++line) {
        std::memset(AllocatedRow(line), m_pendingFill, m_points);
        // Past every row written: an allocation failing on the next leaves no row unfilled.
        m_unfilledFrom = static_cast<WORD>(line + 1);
    }
    m_unfilledFrom = m_lines;
}

signed char* CDataBuffer::GetLine(WORD line)
{
    if (line >= m_lines)
        return nullptr;
    if (line >= m_unfilledFrom)
        FillPendingRows();
    return Row(line);
}

const signed char* CDataBuffer::GetLine(WORD line) const
{
    if (line >= m_lines)
        return nullptr;
    if (line >= m_unfilledFrom)
        FillPendingRows();
    return Row(line);
}

// The row a load writes next. pending: it is still unwritten, so bytes the stream does not
// deliver must get the fill.
signed char* CDataBuffer::LoadTarget(WORD line, bool& pending)
{
    pending = line == m_unfilledFrom;
    if (pending) {
        signed char* row = AllocatedRow(line);
        ++m_unfilledFrom;
        return row;
    }
    if (line > m_unfilledFrom)
        FillPendingRows();
    return Row(line);
}

void CDataBuffer::SetLine(WORD line, const signed char* samples)
{
    signed char* row = GetLine(line);
    if (!row)
        return;
    if (samples && m_points > 0)
        std::memmove(row, samples, m_points);
    m_modified = TRUE;
    m_fillOnly = FALSE;
    m_curLine = line;
    Notify(kLineChanged);
}

void CDataBuffer::SetCurLine(WORD line)
{
    m_modified = TRUE;
    m_fillOnly = FALSE;
    m_curLine = line;
    Notify(kLineChanged);
}

void CDataBuffer::SetDataChanged()
{
    m_modified = TRUE;
    m_fillOnly = FALSE;
    Notify(kDataChanged);
}

void CDataBuffer::Fill(BYTE value)
{
    // Rows handed out earlier are written now, so the fill is never left pending here.
    for (WORD line = m_unfilledFrom; line < m_lines; ++line)
        AllocatedRow(line);
    m_unfilledFrom = m_lines;
    for (WORD line = 0; line < m_lines; ++line) {
        if (signed char* row = Row(line))
            std::memset(row, value, m_points);
    }
    m_modified = TRUE;
    m_fillOnly = TRUE;
    Notify(kDataChanged);
}

BOOL CDataBuffer::SetModified(BOOL modified)
{
    const BOOL previous = m_modified;
    m_modified = modified;
    return previous;
}

void CDataBuffer::SetName(const CString& name)
{
    if (name == m_name)
        return;
    m_modified = TRUE;
    m_name = name;
    Notify(kNameChanged);
}

CDataDimension* CDataBuffer::Dim(WORD dim) const
{
    return static_cast<CDataDimension*>(m_dims.Lookup(dim));
}

void CDataBuffer::SetDimName(WORD dim, const CString& name)
{
    CDataDimension* record = Dim(dim);
    if (!record || record->name == name)
        return;
    m_modified = TRUE;
    record->name = name;
    Notify(kDimNameChanged);
}

CString CDataBuffer::GetDimName(WORD dim) const
{
    const CDataDimension* record = Dim(dim);
    return record ? record->name : CString();
}

void CDataBuffer::SetDimUnit(WORD dim, const CString& unit)
{
    CDataDimension* record = Dim(dim);
    if (!record || record->unit == unit)
        return;
    m_modified = TRUE;
    record->unit = unit;
    Notify(kDimUnitChanged);
}

CString CDataBuffer::GetDimUnit(WORD dim) const
{
    const CDataDimension* record = Dim(dim);
    return record ? record->unit : CString();
}

void CDataBuffer::SetDimMin(WORD dim, double min)
{
    CDataDimension* record = Dim(dim);
    if (!record || record->min == min)
        return;
    m_modified = TRUE;
    record->min = min;
    Notify(kDimMinChanged);
}

double CDataBuffer::GetDimMin(WORD dim) const
{
    const CDataDimension* record = Dim(dim);
    return record ? record->min : 0.0;
}

void CDataBuffer::SetDimRange(WORD dim, double range)
{
    CDataDimension* record = Dim(dim);
    if (!record || record->range == range)
        return;
    m_modified = TRUE;
    record->range = range;
    Notify(kDimRangeChanged);
}

double CDataBuffer::GetDimRange(WORD dim) const
{
    const CDataDimension* record = Dim(dim);
    return record ? record->range : 1.0;
}

void CDataBuffer::CopyFrom(const CDataBuffer* source, BOOL withData)
{
    if (!source) {
        m_modified = TRUE;
        return;
    }

    for (WORD dim = 0; dim < 3; ++dim) {
        const CDataDimension* from = source->Dim(dim);
        CDataDimension* to = Dim(dim);
        if (from && to && from != to)
            *to = *from;
    }
    Notify(kDimNameChanged);
    Notify(kDimUnitChanged);
    Notify(kDimMinChanged);
    Notify(kDimRangeChanged);

    const CString name = source->m_name;
    const BOOL sourceFillOnly = source->m_fillOnly;
    SetName(name);
    Resize(source->m_points, source->m_lines, 0);

    if (withData) {
        m_fillOnly = sourceFillOnly;
        if (!sourceFillOnly) {
            for (WORD line = 0; line < m_lines && line < source->m_lines; ++line)
                SetLine(line, source->GetLine(line));
        }
    }
    m_modified = TRUE;
}

CString CDataBuffer::TakeLastError()
{
    CString text = m_lastError;
    m_lastError.Empty();
    return text;
}

BOOL CDataBuffer::WriteIni(CProfileSection* profile, const CStringValue& section)
{
    const CProfileSection::CWriteBurst burst(*profile);
    profile->SetSection(section);
    // Only this section's own writes count: the profile's error flag may stem from another's.
    BOOL written = TRUE;
    auto write = [&](const CStringValue& key, const CStringValue& value) {
        if (!profile->SetValue(key, value))
            written = FALSE;
    };
    write("Points", CStringValue(m_points));
    write("Lines", CStringValue(m_lines));
    write("Frame", DataFileText(m_name));
    write("CurLine", CStringValue(m_curLine));
    for (WORD dim = 0; dim < GetDimCount(); ++dim) {
        write(DimKey(dim, "Name"), DataFileText(GetDimName(dim)));
        write(DimKey(dim, "Unit"), DataFileText(GetDimUnit(dim)));
        write(DimKey(dim, "Range"), FormatDouble(GetDimRange(dim)));
        write(DimKey(dim, "Min"), FormatDouble(GetDimMin(dim)));
    }
    write("SaveMode", "Binary");
    write("SaveBits", "8");
    write("SaveSign", "Signed");
    write("SaveOrder", "Intel");

    if (!written) {
        m_lastError = SectionText(section, "Error while writing!");
        return FALSE;
    }
    return TRUE;
}

BOOL CDataBuffer::ReadIni(CProfileSection* profile, const CStringValue& section, uint64_t sampleBudget,
                          uint64_t tailBytes, ERows rows)
{
    profile->SetSection(section);

    const WORD version = static_cast<WORD>(profile->GetValue("Version", "1").ToLong());
    if (version > 1) {
        m_lastError = FileVersionMessage(version, "DataBuffer");
        return FALSE;
    }

    const CStringValue pointsText = profile->GetValue("Points");
    if (pointsText.GetCString().IsEmpty()) {
        m_lastError = SectionText(section, "Missing key 'Points'");
        return FALSE;
    }
    const CStringValue linesText = profile->GetValue("Lines");
    if (linesText.GetCString().IsEmpty()) {
        m_lastError = SectionText(section, "Missing key 'Lines'");
        return FALSE;
    }

    // The sizes are taken whole: a cut to 16 bits would read the rows misaligned.
    const LONG points = pointsText.ToLong();
    const LONG lines = linesText.ToLong();
    m_storedCurLine = static_cast<WORD>(profile->GetValue("CurLine", "0").ToLong());

    if (points == 0 || lines == 0) {
        m_lastError = SectionText(section, "Key 'Points' or 'Lines' is zero!");
        return FALSE;
    }
    if (points < 1 || points > 65535 || lines < 1 || lines > 65535
        || static_cast<uint64_t>(points) * static_cast<uint64_t>(lines) > sampleBudget) {
        m_lastError = SectionText(section, "Key 'Points' or 'Lines' is out of range!");
        return FALSE;
    }
    // One byte per sample: a tail too short for the rows would fail the load anyway, after
    // every row had been allocated.
    if (static_cast<uint64_t>(points) * static_cast<uint64_t>(lines) > tailBytes) {
        m_lastError = "Error while loading datas!";
        return FALSE;
    }

    try {
        ResizeRows(static_cast<WORD>(points), static_cast<WORD>(lines), 0, rows, ELayout::InBlocks);
    }
    catch (const std::bad_alloc&) {
        m_lastError = SectionText(section, "Not enough memory for the samples!");
        return FALSE;
    }

    SetName(profile->GetValue("Frame", "Unknown").GetCString());
    for (WORD dim = 0; dim < GetDimCount(); ++dim) {
        SetDimName(dim, profile->GetValue(DimKey(dim, "Name"), "Noname").GetCString());
        SetDimUnit(dim, profile->GetValue(DimKey(dim, "Unit"), "").GetCString());
        SetDimRange(dim, TextToDouble(profile->GetValue(DimKey(dim, "Range"), "1.0")));
        SetDimMin(dim, TextToDouble(profile->GetValue(DimKey(dim, "Min"), "0.0")));
    }
    return TRUE;
}

BOOL CDataBuffer::LoadBinary(std::istream& stream)
{
    CWaitCursor waitCursor;
    try {
        return LoadRows(stream);
    }
    catch (const std::bad_alloc&) {
        // A row allocated as it arrived found no memory.
        m_lastError = "Error while loading datas!";
        return FALSE;
    }
}

BOOL CDataBuffer::LoadRows(std::istream& stream)
{
    m_fillOnly = FALSE;

    const WORD points = m_points;
    const WORD lines = m_lines;
    const uint64_t generation = m_rowsGeneration;
    const size_t rowsPerBlock = RowsPerBlock(points);
    // Left unfilled: every byte used comes from the stream first. A page more, so a read
    // through it can start where it copies fast.
    std::unique_ptr<char[]> block;
    if (rowsPerBlock > 1 && lines > 1)
        block = std::make_unique_for_overwrite<char[]>(std::min<size_t>(rowsPerBlock, lines) * points + kPageBytes);
    // Where the stream stands, to keep reads clear of slow copies; negative when it cannot tell.
    std::streamoff position = stream.tellg();
    // However the load ends, no row is left marked as read ahead.
    struct SAheadReset
    {
        CDataBuffer* buffer;
        ~SAheadReset() { buffer->SetLoadedAhead(0, 0, nullptr); }
    } aheadReset{this};
    // The pump runs other handlers; one that resized this buffer ends the load.
    auto resized = [&] { return m_points != points || m_lines != lines || m_rowsGeneration != generation; };
    auto failed = [&] {
        m_lastError = "Error while loading datas!";
        return FALSE;
    };
    // A row is complete: it is the current line while the application handles what waits.
    auto reached = [&](WORD line) {
        m_curLine = line;
        if (CAppServices* app = GetAppServices())
            app->ProcessPendingMessages();
    };

    for (WORD line = 0; line < lines;) {
        const size_t rows = std::min<size_t>(rowsPerBlock, lines - line);
        // One row is read into its place; several go through the block, or, where they lie one
        // after the other in a block of rows that nobody has looked at yet, into their places
        // at once (the rows' blocks line up with the load's).
        char* target = nullptr;
        bool pending = false;
        bool inPlace = rows > 1 && !m_rowBlocks.empty() && line >= m_unfilledFrom;
        if (inPlace && position >= 0 && CopiesSlowly(Row(line), static_cast<uint64_t>(position)))
            inPlace = MoveBlockRows(line, rows, static_cast<uint64_t>(position));
        // Through the block: from half a page past the source, so that neither the read nor
        // the copies into the rows that would have been slow in place is.
        char* const stage = rows > 1 && position >= 0
                                ? block.get() + ((static_cast<uintptr_t>(position) + kPageBytes / 2
                                                  - reinterpret_cast<uintptr_t>(block.get()))
                                                 & (kPageBytes - 1))
                                : block.get();
        if (rows == 1) {
            target = reinterpret_cast<char*>(LoadTarget(line, pending));
        }
        else if (inPlace) {
            target = reinterpret_cast<char*>(Row(line));
        }
        else {
            target = stage;
        }
        size_t received = 0;
        if (target && points > 0) {
            stream.read(target, static_cast<std::streamsize>(rows * points));
            received = static_cast<size_t>(stream.gcount());
            if (position >= 0)
                position += static_cast<std::streamoff>(received);
        }
        if (inPlace)
            SetLoadedAhead(line, static_cast<WORD>(line + rows), block.get());

        if (inPlace && received == rows * points) {
            // Every row of the block came to its place, which LoadTarget hands out unchanged: a
            // row is the next unwritten one, or a handler looked past it and the look moved its
            // bytes into the block, whence they come back.
            for (size_t k = 0; k < rows; ++k, ++line) {
                if (resized())
                    return failed();
                m_aheadFrom = static_cast<WORD>(line + 1);  // this row is reached
                if (line == m_unfilledFrom)
                    ++m_unfilledFrom;
                else if (m_aheadKept)
                    std::memcpy(Row(line), block.get() + k * points, points);
                reached(line);
            }
            continue;
        }

        // Each row as if read on its own: complete, or the load ends with what came.
        for (size_t k = 0; k < rows; ++k, ++line) {
            if (resized())
                return failed();
            const size_t offset = k * points;
            const size_t here = received > offset ? std::min<size_t>(points, received - offset) : 0;
            signed char* row = reinterpret_cast<signed char*>(target);
            if (rows > 1) {
                if (inPlace)
                    m_aheadFrom = static_cast<WORD>(line + 1);  // this row is reached
                row = LoadTarget(line, pending);
                // Read in place unless a look ahead moved the bytes into the block.
                if (here > 0 && !inPlace)
                    std::memcpy(row, stage + offset, here);
                else if (here > 0 && m_aheadKept)
                    std::memcpy(row, block.get() + offset, here);
            }
            if (here < points && pending)
                std::memset(row + here, m_pendingFill, points - here);
            if (here < points || (points == 0 && !stream))
                return failed();
            reached(line);
        }
    }

    m_curLine = m_storedCurLine;
    SetDataChanged();
    m_modified = FALSE;
    return TRUE;
}

bool CDataBuffer::MoveBlockRows(WORD line, size_t rows, uint64_t position)
{
    const size_t index = line / RowsPerBlock(m_points);
    if (index >= m_rowBlocks.size())
        return false;
    // Nobody holds a pointer into rows still unwritten, so they may lie elsewhere in their block.
    signed char* const base = m_rowBlocks[index].get();
    signed char* const moved = Row(line) == base ? base + kRowBlockSlackBytes : base;
    if (CopiesSlowly(moved, position))
        return false;
    for (size_t k = 0; k < rows; ++k)
        m_rows[line + k] = moved + k * m_points;
    return true;
}

void CDataBuffer::SetLoadedAhead(WORD from, WORD to, char* keep)
{
    m_aheadFrom = from;
    m_aheadTo = to;
    m_aheadBase = from;
    m_aheadKeep = keep;
    m_aheadKept = false;
}

// Called before unwritten rows are filled: the rows read ahead keep their bytes in the load's
// block, at their offsets, and from then on count as unwritten like the rows after them.
void CDataBuffer::KeepLoadedAhead() const
{
    if (m_aheadFrom >= m_aheadTo || m_aheadKept)
        return;
    for (WORD line = std::max(m_aheadFrom, m_unfilledFrom); line < m_aheadTo; ++line)
        std::memcpy(m_aheadKeep + static_cast<size_t>(line - m_aheadBase) * m_points, Row(line), m_points);
    m_aheadKept = true;
}

BOOL CDataBuffer::SaveBinary(std::ostream& stream)
{
    const WORD points = m_points;
    if (points > 0 && m_lines > 0) {
        // The rows go out through one block. Where the stream knows its position, the pieces end
        // on block boundaries of the file: a write that begins inside a file page costs about a
        // third more than an aligned one.
        // Left unfilled: only what the rows were copied into is written.
        const auto block = std::make_unique_for_overwrite<char[]>(kSaveBlockBytes);
        size_t room = kSaveBlockBytes;
        if (stream.flush()) {
            const std::streamoff position = stream.tellp();
            if (position > 0)
                room = kSaveBlockBytes - static_cast<size_t>(position) % kSaveBlockBytes;
        }
        size_t used = 0;
        auto pass = [&] {
            stream.write(block.get(), static_cast<std::streamsize>(used));
            used = 0;
            room = kSaveBlockBytes;
            return !stream.fail();
        };
        for (WORD line = 0; line < m_lines; ++line) {
            const char* row = reinterpret_cast<const char*>(GetLine(line));
            for (size_t done = 0; done < points;) {
                const size_t piece = std::min<size_t>(points - done, room - used);
                std::memcpy(block.get() + used, row + done, piece);
                used += piece;
                done += piece;
                if (used == room && !pass()) {
                    m_lastError = "Error while saving datas!";
                    return FALSE;
                }
            }
        }
        if (used > 0 && !pass()) {
            m_lastError = "Error while saving datas!";
            return FALSE;
        }
    }
    // A buffered stream reports a failed write only when it passes the bytes on.
    if (!stream.flush()) {
        m_lastError = "Error while saving datas!";
        return FALSE;
    }
    m_modified = FALSE;
    return TRUE;
}

void CDataBuffer::FreeRows()
{
    // Rows in blocks go with their blocks; the slots keep their pointers, as below.
    if (!m_rowBlocks.empty()) {
        m_rowBlocks.clear();
        return;
    }
    // The last row first into the cache, so the next buffer gets them back in line order. The
    // slots keep the freed pointers: every caller sets or drops them next. Only the buffer's
    // lines hold rows (a resize may have added slots already).
    signed char* rows[256];
    size_t count = 0;
    for (int line = static_cast<int>(std::min<size_t>(m_lines, m_rows.size())) - 1; line >= 0; --line) {
        if (signed char* row = Row(static_cast<WORD>(line)))
            rows[count++] = row;
        if (count == std::size(rows) || (line == 0 && count > 0)) {
            ReleaseRows(m_points, rows, count);
            count = 0;
        }
    }
}
