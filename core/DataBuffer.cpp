#include "core/DataBuffer.h"

#include "app/TessaroApp.h"
#include "core/NumericHelpers.h"
#include "core/ProfileSection.h"
#include "platform/WaitCursor.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <vector>

namespace
{
CString DimKey(WORD dim, const char* field)
{
    CString key;
    key.Format("Dim%u%s", static_cast<unsigned>(dim), field);
    return key;
}

CString FormatDouble(double value)
{
    CString text;
    text.Format("%g", value);
    return text;
}

// Rows move in blocks of up to this size: a file stream hands every piece of 1 KiB or more to
// the system by itself, so a stream call per row would be a system call per row.
constexpr size_t kRowBlockBytes = 64 * 1024;

size_t RowsPerBlock(WORD points)
{
    return points > 0 && points <= kRowBlockBytes / 2 ? kRowBlockBytes / points : 1;
}

CString SectionText(const CStringValue& section, const char* text)
{
    return CString("[") + section.GetCString() + "] " + text;
}
} // namespace

CString DataFileText(const CString& text)
{
    if (text.Find("#!") < 0)
        return text;
    CString stored = text;
    stored.Replace("#!", "# !");
    return stored;
}

CString DataFileVersionMessage(int version, const char* section)
{
    const TessaroApp* app = GetTessaroApp();
    CString text;
    text.Format("Sorry. The file version %d for [%s]\nis not supproted by this version.\nTry ", version, section);
    return text + (app ? app->GetWebAddress() : CString(TessaroApp::kDefaultWebAddress)) + " to load an update.";
}

CDataBuffer::CDataBuffer(WORD points, WORD lines, BYTE fill) : CEventSource(TRUE)
{
    for (DWORD dim = 0; dim < 3; ++dim)
        m_dims.Add(dim, new CDataDimension);
    m_rows.SetSize(lines);
    m_lines = lines;
    try {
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
    if (points == m_points && lines == m_lines)
        return;

    // Every new row first: a failure here leaves the old ones untouched.
    std::vector<signed char*> rows(lines, nullptr);
    try {
        for (int line = lines - 1; line >= 0; --line)
            rows[static_cast<size_t>(line)] = new signed char[points];
    }
    catch (...) {
        for (signed char* row : rows)
            delete[] row;
        throw;
    }

    FreeRows();
    if (lines != m_rows.GetSize())
        m_rows.SetSize(lines);
    m_lines = lines;
    for (int line = lines - 1; line >= 0; --line) {
        signed char* row = rows[static_cast<size_t>(line)];
        std::memset(row, fill, points);
        m_rows.SetAt(line, row);
    }
    m_points = points;

    m_modified = TRUE;
    m_fillOnly = TRUE;
    m_curLine = 0;
    Notify(kSizeChanged);
}

signed char* CDataBuffer::GetLine(WORD line)
{
    return line < m_lines ? static_cast<signed char*>(m_rows.GetAt(line)) : nullptr;
}

const signed char* CDataBuffer::GetLine(WORD line) const
{
    return line < m_lines ? static_cast<const signed char*>(m_rows.GetAt(line)) : nullptr;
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
    for (WORD line = 0; line < m_lines; ++line) {
        if (signed char* row = GetLine(line))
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
    profile->SetValue("Points", CStringValue(m_points));
    profile->SetValue("Lines", CStringValue(m_lines));
    profile->SetValue("Frame", DataFileText(m_name));
    profile->SetValue("CurLine", CStringValue(m_curLine));
    for (WORD dim = 0; dim < GetDimCount(); ++dim) {
        profile->SetValue(DimKey(dim, "Name"), DataFileText(GetDimName(dim)));
        profile->SetValue(DimKey(dim, "Unit"), DataFileText(GetDimUnit(dim)));
        profile->SetValue(DimKey(dim, "Range"), FormatDouble(GetDimRange(dim)));
        profile->SetValue(DimKey(dim, "Min"), FormatDouble(GetDimMin(dim)));
    }
    profile->SetValue("SaveMode", "Binary");
    profile->SetValue("SaveBits", "8");
    profile->SetValue("SaveSign", "Signed");
    profile->SetValue("SaveOrder", "Intel");

    if (profile->HasWriteError()) {
        m_lastError = SectionText(section, "Error while writing!");
        return FALSE;
    }
    return TRUE;
}

BOOL CDataBuffer::ReadIni(CProfileSection* profile, const CStringValue& section, uint64_t sampleBudget)
{
    profile->SetSection(section);

    const WORD version = static_cast<WORD>(profile->GetValue("Version", "1").ToLong());
    if (version > 1) {
        m_lastError = DataFileVersionMessage(version, "DataBuffer");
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

    try {
        Resize(static_cast<WORD>(points), static_cast<WORD>(lines), 0);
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
    m_fillOnly = FALSE;

    const WORD points = m_points;
    const WORD lines = m_lines;
    const size_t rowsPerBlock = RowsPerBlock(points);
    std::vector<char> block;
    for (WORD line = 0; line < lines;) {
        const size_t rows = std::min<size_t>(rowsPerBlock, lines - line);
        // One row is read into its place; several go through the block.
        char* target = nullptr;
        if (rows == 1) {
            target = reinterpret_cast<char*>(GetLine(line));
        }
        else {
            block.resize(rows * points);
            target = block.data();
        }
        size_t received = 0;
        if (target && points > 0) {
            stream.read(target, static_cast<std::streamsize>(rows * points));
            received = static_cast<size_t>(stream.gcount());
        }

        // Each row as if read on its own: complete, or the load ends with what came.
        for (size_t k = 0; k < rows; ++k, ++line) {
            // The pump runs other handlers; one that resized this buffer ends the load.
            if (m_points != points || m_lines != lines) {
                m_lastError = "Error while loading datas!";
                return FALSE;
            }
            const size_t offset = k * points;
            const size_t here = received > offset ? std::min<size_t>(points, received - offset) : 0;
            if (rows > 1 && here > 0)
                std::memcpy(GetLine(line), block.data() + offset, here);
            if (here < points || (points == 0 && !stream)) {
                m_lastError = "Error while loading datas!";
                return FALSE;
            }
            m_curLine = line;
            if (TessaroApp* app = GetTessaroApp())
                app->ProcessPendingMessages();
        }
    }

    m_curLine = m_storedCurLine;
    SetDataChanged();
    m_modified = FALSE;
    return TRUE;
}

BOOL CDataBuffer::SaveBinary(std::ostream& stream)
{
    const WORD points = m_points;
    if (points > 0 && m_lines > 0) {
        // The rows go out through one block. Where the stream knows its position, the pieces end
        // on block boundaries of the file: a write that begins inside a file page costs about a
        // third more than an aligned one.
        std::vector<char> block(kRowBlockBytes);
        size_t room = kRowBlockBytes;
        if (stream.flush()) {
            const std::streamoff position = stream.tellp();
            if (position > 0)
                room = kRowBlockBytes - static_cast<size_t>(position) % kRowBlockBytes;
        }
        size_t used = 0;
        auto pass = [&] {
            stream.write(block.data(), static_cast<std::streamsize>(used));
            used = 0;
            room = kRowBlockBytes;
            return !stream.fail();
        };
        for (WORD line = 0; line < m_lines; ++line) {
            const char* row = reinterpret_cast<const char*>(GetLine(line));
            for (size_t done = 0; done < points;) {
                const size_t piece = std::min<size_t>(points - done, room - used);
                std::memcpy(block.data() + used, row + done, piece);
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
    for (int line = m_rows.GetSize() - 1; line >= 0; --line)
        delete[] static_cast<signed char*>(m_rows.SetAt(line, nullptr));
}
