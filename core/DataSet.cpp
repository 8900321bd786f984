/*
 * Keeps measurement channels and their describing infos, and moves both to and from a text profile
 * and a binary stream. Channels live in three parallel lists (frame slots, names, ids) that share
 * one index; a frame slot may be empty. Infos form one flat list in which header entries open
 * groups, and calls that take no group work on the header m_curGroup points at, so a group is
 * selected first. Loading takes two steps: ReadIni fixes the version and builds channels and
 * buffers, then LoadBinary fills those buffers in that version's order. Listeners hear of channel
 * changes through Notify at once, of info changes by way of a timer.
 */
#include "core/DataSet.h"

#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "core/InfoEntry.h"
#include "core/PointerArray.h"
#include "core/ProfileSection.h"
#include "platform/IniText.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kHeaderValue = "--------";
// Limit on the frame slots of all channels of one read together, not per channel: one channel with
// 65535 frames passes, two with 40000 each are refused at the second.
constexpr int kMaxFrameSlotsRead = 65535;

// The format with its "%d"s (its only conversions) filled in turn, as printf fills them, without
// printf's cost: every data set read or written names its keys and sections by the dozen.
CString Numbered(const char* format, const int* numbers, size_t count)
{
    // Numbers are used from left to right: "Gr%d-Ch%d" with 3 and 12 gives "Gr3-Ch12". A "%d"
    // beyond the last number is copied as it stands.
    std::string text;
    size_t next = 0;
    for (const char* at = format; *at; ++at) {
        // at[1] is at worst the closing NUL, so a '%' at the very end is copied as plain text.
        if (at[0] == '%' && at[1] == 'd' && next < count) {
            text += std::to_string(numbers[next++]);
            // Steps onto the 'd'; the loop's own increment then steps past it.
            ++at;
        }
        else {
            text += *at;
        }
    }
    return CString(std::move(text));
}

CString Text(const char* format, int a)
{
    return Numbered(format, &a, 1);
}

CString Text(const char* format, int a, int b)
{
    const int numbers[] = {a, b};
    return Numbered(format, numbers, 2);
}

BOOL IsHeaderName(const CString& name)
{
    return std::strncmp(name.GetString(), "-- ", 3) == 0 ? TRUE : FALSE;
}

// Old info names and the names that replaced them.
const char* NewInfoName(const CString& name)
{
    static const char* const kRenames[][2] = {
        {"offsetx", "XOffset"}, {"offsety", "YOffset"}, {"offsetz", "ZOffset"}, {"slopex", "XSlope"},
        {"slopey", "YSlope"},   {"scansize", "ScanRange"}, {"scantime", "Time/Line"},
    };
    for (const auto& rename : kRenames) {
        // Case is ignored, so "OffsetX" becomes "XOffset" too. The result points at a literal and
        // needs no freeing.
        if (name.CompareNoCase(rename[0]) == 0)
            return rename[1];
    }
    return nullptr;
}

// The group an info of a list without headers belongs to; NULL: the group of the last header.
const char* OldInfoGroup(const CString& name, BOOL first)
{
    // ReadInfos renames before it asks for the group, so an old "scansize" arrives here as
    // "ScanRange".
    if (name == "ScanRange")
        return "Scan";
    if (std::strncmp(name.GetString(), "Mod", 3) == 0 || std::strncmp(name.GetString(), "PointsAbort", 11) == 0)
        return "Spec";
    if (name == "GapVoltage")
        return "Feedback";
    // The first info of such a list has no header in front of it and needs one, hence "Tool". A
    // later name that matches nothing opens no group.
    return first ? "Tool" : nullptr;
}

// The id a channel read without one gets from its name; -1: a new id.
int IdOfChannelName(const CString& name)
{
    // Both scan directions share id 0, so ids are not unique within a set; FindNextChannelById
    // steps through such duplicates.
    if (name == "ForwardScan" || name == "BackwardScan")
        return 0;
    if (name == "Spectroscopy")
        return 1;
    return -1;
}

// A buffer named by the main section: its slot, its section and the key that named it.
struct SBufferSlot
{
    int channel;
    int frame;
    CStringValue section;
    // Filled by ReadIniV1 only, which quotes it when the section name is missing.
    CString key;
};

// Sets m_loading for the life of the guard.
class CLoadingScope
{
public:
    // The guard keeps a reference, so the flag must outlive it. It puts back the earlier value
    // instead of FALSE, so an inner guard does not end the loading state of an outer one.
    explicit CLoadingScope(BOOL& flag) : m_flag(flag), m_previous(flag) { m_flag = TRUE; }
    ~CLoadingScope() { m_flag = m_previous; }
    CLoadingScope(const CLoadingScope&) = delete;
    CLoadingScope& operator=(const CLoadingScope&) = delete;

private:
    BOOL& m_flag;
    BOOL m_previous;
};
} // namespace

CDataSet::CDataSet() : CEventSource(TRUE)
{
    // InfoChanged starts this timer and OnInfoTimer sends kInfosChanged, so the event comes from
    // the timer and not from the edit itself.
    m_infoTimer.SetInterval(1000);
    m_infoTimer.SetCallback(CTimerCallback(this, &CDataSet::OnInfoTimer));
}

CDataSet::~CDataSet()
{
    assert(!m_loading);
    // The callback points at this object, so the timer stops before anything is taken apart. The
    // infos are then deleted directly, because ClearInfos would start the timer again through
    // InfoChanged.
    m_infoTimer.Stop();
    RemoveAllChannels();
    while (m_infos.GetCount() > 0)
        DeleteEntry(m_infos.GetCount() - 1);
}

void CDataSet::Clear()
{
    // LoadBinary walks the channels and writes into their buffers while m_loading is set; emptying
    // the set under it would pull them away.
    assert(!m_loading);
    RemoveAllChannels();
    ClearInfos();
}

void CDataSet::RemoveAllChannels()
{
    // From the last, so no channel behind moves up (thousands of channels would cost the square).
    while (GetChannelCount() > 0)
        RemoveChannel(GetChannelCount() - 1);
}

// ---- Channels -------------------------------------------------------------------------------

CPointerArray* CDataSet::Frames(int channel) const
{
    // A negative index never reaches GetAt. Callers take a null result to mean that there is no
    // such channel.
    return channel >= 0 ? static_cast<CPointerArray*>(m_channels.GetAt(channel)) : nullptr;
}

void CDataSet::AddChannel(const CString& name, int position, int id)
{
    // -1 asks for a fresh id, so it cannot be handed in as a real one.
    if (id == -1)
        id = NewChannelId();
    if (position < 0)
        position = -1;
    // The three lists gain their entries together or not at all.
    auto frames = std::make_unique<CPointerArray>();
    auto text = std::make_unique<CStringValue>(name);
    auto number = std::make_unique<int>(id);
    // Insert returns the index where the entry landed, and the other two lists use that same
    // index, which keeps the three parallel. The smart pointers stay the owners until all three
    // inserts have succeeded.
    const int at = m_channels.Insert(frames.get(), position);
    try {
        m_names.Insert(text.get(), at);
        try {
            m_ids.Insert(number.get(), at);
        }
        catch (...) {
            // RemoveAt only takes the pointer out of the list; the object itself is freed by its
            // smart pointer as the exception passes.
            m_names.RemoveAt(at);
            throw;
        }
    }
    catch (...) {
        m_channels.RemoveAt(at);
        throw;
    }
    // From here on the lists own the three objects, and RemoveChannel deletes them with the
    // matching casts.
    frames.release();
    text.release();
    number.release();
    m_modified = TRUE;
    Notify(kChannelsChanged);
}

void CDataSet::RemoveChannel(int channel)
{
    CPointerArray* frames = Frames(channel);
    if (!frames)
        return;

    // Every buffer leaves its slot before it is deleted, so neither its own listeners nor
    // those of 1004 meet a freed buffer through the set.
    std::vector<CDataBuffer*> buffers;
    for (int f = 0; f < frames->GetSize(); ++f) {
        // SetAt hands back the pointer it replaces, so one call both empties the slot and yields
        // the buffer to delete.
        if (void* buffer = frames->SetAt(f, nullptr))
            buffers.push_back(static_cast<CDataBuffer*>(buffer));
    }
    for (CDataBuffer* buffer : buffers)
        delete buffer;
    // Sent while the channel still exists with its slots emptied; kChannelsChanged follows once it
    // has left the lists.
    Notify(kFramesChanged, channel);

    // A listener may have moved the channel meanwhile.
    const int index = m_channels.GetAt(channel) == frames ? channel : m_channels.IndexOf(frames);
    // A negative index means that a listener has already removed the channel, so nothing is left
    // to take out.
    if (index < 0)
        return;
    delete static_cast<CPointerArray*>(m_channels.RemoveAt(index));
    delete static_cast<CStringValue*>(m_names.RemoveAt(index));
    delete static_cast<int*>(m_ids.RemoveAt(index));
    m_modified = TRUE;
    Notify(kChannelsChanged);
}

CString CDataSet::GetChannelName(int channel) const
{
    const CStringValue* name = channel >= 0 ? static_cast<const CStringValue*>(m_names.GetAt(channel)) : nullptr;
    return name ? name->GetCString() : CString();
}

void CDataSet::SetChannelName(int channel, const CString& name)
{
    CPointerArray* frames = Frames(channel);
    if (!frames)
        return;
    *static_cast<CStringValue*>(m_names.GetAt(channel)) = name;
    // Buffers carry the name of their channel, so those already in the slots are renamed with it.
    // CreateBuffer does the same for new ones.
    for (int f = 0; f < frames->GetSize(); ++f) {
        if (CDataBuffer* buffer = static_cast<CDataBuffer*>(frames->GetAt(f)))
            buffer->SetName(name);
    }
    Notify(kChannelNameChanged, channel);
}

int CDataSet::FindChannel(const CString& name) const
{
    // Names may repeat, as when ReadIniV1 adds several channels called "Group"; the first match
    // wins.
    for (int i = 0; i < m_names.GetCount(); ++i) {
        if (static_cast<const CStringValue*>(m_names.GetAt(i))->GetCString() == name)
            return i;
    }
    return -1;
}

int CDataSet::GetChannelId(int channel) const
{
    const int* id = channel >= 0 ? static_cast<const int*>(m_ids.GetAt(channel)) : nullptr;
    return id ? *id : -1;
}

void CDataSet::SetChannelId(int channel, int id)
{
    int* stored = channel >= 0 ? static_cast<int*>(m_ids.GetAt(channel)) : nullptr;
    if (!stored)
        return;
    *stored = id;
    Notify(kChannelIdChanged, channel);
}

int CDataSet::FindChannelById(int id) const
{
    return FindNextChannelById(id, -1);
}

int CDataSet::FindNextChannelById(int id, int after) const
{
    // Passing the last hit as "after" continues the search. With ids 0, 0, 1 a search for 0 gives
    // 0 from -1, then 1 from 0, then -1 from 1. Values below -1 start at the front.
    for (int i = after < -1 ? 0 : after + 1; i < m_ids.GetCount(); ++i) {
        if (*static_cast<const int*>(m_ids.GetAt(i)) == id)
            return i;
    }
    return -1;
}

int CDataSet::GetFrameCount(int channel) const
{
    const CPointerArray* frames = Frames(channel);
    return frames ? frames->GetSize() : 0;
}

void CDataSet::SetFrameCount(int channel, int count)
{
    CPointerArray* frames = Frames(channel);
    // A negative or unchanged count ends here, without an event.
    if (!frames || count < 0 || count == frames->GetSize())
        return;
    // The buffers of the slots to be cut are collected first, then the list shrinks, and only then
    // are they deleted, so nothing reached through the set during a delete is a freed buffer. When
    // the count grows, the loop finds nothing to collect.
    std::vector<CDataBuffer*> buffers;
    for (int f = count; f < frames->GetSize(); ++f) {
        if (void* buffer = frames->GetAt(f))
            buffers.push_back(static_cast<CDataBuffer*>(buffer));
    }
    frames->SetSize(count);
    for (CDataBuffer* buffer : buffers)
        delete buffer;
    Notify(kFramesChanged, channel);
}

void CDataSet::CreateBuffer(int channel, int frame, WORD points, WORD lines, BYTE fill)
{
    CPointerArray* frames = Frames(channel);
    if (!frames || frame < 0)
        return;
    // A buffer that is already there is resized in place, so pointers to it stay valid, and this
    // path sends no kFramesChanged itself.
    if (CDataBuffer* buffer = static_cast<CDataBuffer*>(frames->GetAt(frame))) {
        buffer->Resize(points, lines, fill);
        return;
    }
    auto made = std::make_unique<CDataBuffer>(points, lines, fill);
    CDataBuffer* buffer = made.get();
    // The smart pointer lets go only after SetAt has taken the buffer, so a failure in between
    // leaks nothing. AddCutOut passes the frame count itself as the index, so this call also has
    // to extend the list.
    frames->SetAt(frame, buffer);
    made.release();
    // The name is set before the event, so listeners meet a buffer that is already named.
    buffer->SetName(GetChannelName(channel));
    Notify(kFramesChanged, channel);
}

CDataBuffer* CDataSet::GetBuffer(int channel, int frame) const
{
    const CPointerArray* frames = Frames(channel);
    return frames ? static_cast<CDataBuffer*>(frames->GetAt(frame)) : nullptr;
}

void CDataSet::RemoveFrame(int channel, int frame)
{
    CPointerArray* frames = Frames(channel);
    if (!frames || !frames->GetAt(frame))
        return;
    // The slot is emptied but not taken out, so later frames keep their indexes. SetFrameCount is
    // the call that shortens the list.
    delete static_cast<CDataBuffer*>(frames->SetAt(frame, nullptr));
    Notify(kFramesChanged, channel);
}

void CDataSet::FillChannel(int channel, BYTE value)
{
    CPointerArray* frames = Frames(channel);
    if (!frames)
        return;
    for (int f = 0; f < frames->GetSize(); ++f) {
        if (CDataBuffer* buffer = static_cast<CDataBuffer*>(frames->GetAt(f)))
            buffer->Fill(value);
    }
}

void CDataSet::SetValueName(int channel, int frame, const CString& name)
{
    CDataBuffer* buffer = GetBuffer(channel, frame);
    if (!buffer)
        return;
    buffer->SetDimName(2, name);
    Notify(kFramesChanged, channel);
}

CString CDataSet::GetValueName(int channel, int frame) const
{
    const CDataBuffer* buffer = GetBuffer(channel, frame);
    return buffer ? buffer->GetDimName(2) : CString();
}

void CDataSet::CopyFrom(const CDataSet* source, BOOL channels, BOOL infos)
{
    if (!source)
        return;
    if (infos)
        CopyInfos(source);
    if (!channels)
        return;

    // Channels are matched by name: a match is overwritten, an unknown name is appended with the
    // source's id, and channels that the source lacks stay as they are.
    for (int i = 0; i < source->GetChannelCount(); ++i) {
        const CString name = source->GetChannelName(i);
        int channel = FindChannel(name);
        if (channel < 0) {
            AddChannel(name, -1, source->GetChannelId(i));
            // Position -1 appends, so the new channel is the last one.
            channel = GetChannelCount() - 1;
        }
        SetFrameCount(channel, source->GetFrameCount(i));
        for (int f = 0; f < source->GetFrameCount(i); ++f) {
            const CDataBuffer* from = source->GetBuffer(i, f);
            if (!from)
                continue;
            // Brings the target buffer to the source's size, whether it is made here or was there
            // before; the samples follow with CopyFrom.
            CreateBuffer(channel, f, from->GetPoints(), from->GetLines(), 0);
            if (CDataBuffer* to = GetBuffer(channel, f))
                to->CopyFrom(from, TRUE);
        }
        // Sent again at the end because the events from CreateBuffer go out before the samples are
        // copied.
        Notify(kFramesChanged, channel);
    }
    m_modified = TRUE;
}

CDataBuffer* CDataSet::AddCutOut(const CDataBuffer* source, const CRect& area, const CString& channel, int position)
{
    if (!source)
        return nullptr;

    const LONG points = source->GetPoints();
    const LONG lines = source->GetLines();
    CRect cut = area;
    // Puts the edges in order so that left <= right and top <= bottom; the clamps below rely on
    // it.
    cut.NormalizeRect();
    if (cut.left < 0)
        cut.left = 0;
    if (cut.top < 0)
        cut.top = 0;
    if (cut.right > points)
        cut.right = points;
    if (cut.bottom > lines)
        cut.bottom = lines;
    // On a source of 100 by 200, an area from (-10, 5) to (50, 300) is clamped to (0, 5) to (50,
    // 200), which gives a width of 50 and a height of 195.
    const LONG width = cut.right - cut.left;
    const LONG height = cut.bottom - cut.top;
    // A rectangle beside the source or without area has nothing to copy.
    if (width <= 0 || height <= 0)
        return nullptr;

    // The cut becomes a further frame of an existing channel of that name; position counts only if
    // the channel has to be made.
    int index = FindChannel(channel);
    if (index < 0) {
        AddChannel(channel, position, -1);
        // Looked up again by name, since position may have put the channel anywhere in the list.
        index = FindChannel(channel);
        if (index < 0)
            return nullptr;
    }
    // The frame count is the first index behind the last slot, so no existing frame is
    // overwritten.
    const int frame = GetFrameCount(index);
    CreateBuffer(index, frame, 2, 2, 0);
    CDataBuffer* buffer = GetBuffer(index, frame);
    if (!buffer)
        return nullptr;

    // Called without the samples, which are copied row by row below. It has to come before the
    // Resize and the axis calls, so that the cut's own size and axis values are the ones that
    // remain.
    buffer->CopyFrom(source, FALSE);
    buffer->Resize(static_cast<WORD>(width), static_cast<WORD>(height), 0);
    // A sample is one byte, so width is also the number of bytes per row. After the clamping,
    // cut.left + width is at most the source's points, which keeps each copy inside its source
    // row.
    for (LONG y = 0; y < height; ++y) {
        const signed char* from = source->GetLine(static_cast<WORD>(cut.top + y));
        signed char* to = buffer->GetLine(static_cast<WORD>(y));
        if (from && to)
            std::memcpy(to, from + cut.left, static_cast<size_t>(width));
    }

    const double r0 = source->GetDimRange(0);
    const double r1 = source->GetDimRange(1);
    // The range shrinks with the share of points kept: a range of 10.0 over 200 points gives 2.5
    // for a cut 50 wide. Neither divisor can be zero, because a cut with area needs a source with
    // at least one point and one line.
    buffer->SetDimRange(0, r0 * width / points);
    buffer->SetDimRange(1, r1 * height / lines);
    const CString name = source->GetName();
    if (name == "ForwardScan" || name == "BackwardScan") {
        // Cuts from the two scan images start their axes at 0 again, while cuts from other buffers
        // keep their place on the source's axes.
        buffer->SetDimMin(0, 0.0);
        buffer->SetDimMin(1, 0.0);
    }
    else {
        // With a minimum of 1.0, a range of 10.0 and 200 points, a cut from column 40 starts at
        // 1.0 + 10.0 * 40 / 200 = 3.0.
        buffer->SetDimMin(0, source->GetDimMin(0) + r0 * cut.left / points);
        buffer->SetDimMin(1, source->GetDimMin(1) + r1 * cut.top / lines);
    }
    // The rows were written through raw line pointers, so the buffer is told of the new samples
    // explicitly. The set remains the owner of the returned buffer.
    buffer->SetDataChanged();
    m_modified = TRUE;
    return buffer;
}

BOOL CDataSet::SetModified(BOOL modified)
{
    // The earlier state is returned so that a caller can put it back later.
    const BOOL previous = m_modified;
    m_modified = modified;
    return previous;
}

CString CDataSet::TakeLastError()
{
    // Reading the message also clears it, so a second call returns an empty text.
    CString text = m_lastError;
    m_lastError.Empty();
    return text;
}

// ---- Infos ----------------------------------------------------------------------------------

CInfoEntry* CDataSet::Entry(int index) const
{
    return index >= 0 ? static_cast<CInfoEntry*>(m_infos.GetAt(index)) : nullptr;
}

CString CDataSet::HeaderGroupName(const CInfoEntry* entry)
{
    const CString& name = entry->GetName();
    // A header reads "-- " + group + " --", six characters more than the group: "-- Scan --" has
    // 10, and Mid(3, 4) yields "Scan". Names of six characters or fewer give an empty group name.
    return name.GetLength() > 6 ? name.Mid(3, name.GetLength() - 6) : CString();
}

// HeaderGroupName(entry).CompareNoCase(group) == 0 without copying the name: group is read up
// to its first NUL, letters compare without ASCII case.
bool CDataSet::IsHeaderOf(const CInfoEntry* entry, const CString& group)
{
    const std::string& name = entry->GetName().Str();
    const std::string_view inner = name.size() > 6 ? std::string_view(name).substr(3, name.size() - 6) : std::string_view();
    return CIniText::NamesEqual(inner, group.GetString());
}

int CDataSet::GroupEnd(int header) const
{
    // The result is one past the group's last info: the index of the next header, or the entry
    // count for the last group.
    int index = header + 1;
    while (index < m_infos.GetCount() && !Entry(index)->IsGroupHeader())
        ++index;
    return index;
}

int CDataSet::FindInGroup(int header, const CString& name) const
{
    for (int index = header + 1; index < m_infos.GetCount(); ++index) {
        const CInfoEntry* entry = Entry(index);
        if (entry->IsGroupHeader())
            break;
        // As CompareNoCase(name) == 0 (name read up to its first NUL), lengths compared first.
        if (CIniText::NamesEqual(entry->GetName().Str(), name.GetString()))
            return index;
    }
    return -1;
}

int CDataSet::FindInCurrentGroup(const CString& name) const
{
    // m_curGroup is the list index of the selected header. With an empty list it is 0 and the
    // search, which starts one behind it, finds nothing.
    return FindInGroup(m_curGroup, name);
}

void CDataSet::InfoChanged()
{
    m_modified = TRUE;
    m_infoTimer.Start();
}

void CDataSet::DeleteEntry(int index)
{
    // Out of the list first: its listeners hear event 1 from an entry the set no longer holds.
    delete static_cast<CInfoEntry*>(m_infos.RemoveAt(index));
}

int CDataSet::SelectExistingGroup(const CString& group) const
{
    // Only m_curGroup changes, which is why this works on a const set; CopyInfos uses it that way
    // on its source. If the group is missing, the old selection stays.
    const int header = FindGroupHeader(group);
    if (header >= 0)
        m_curGroup = header;
    return header;
}

void CDataSet::SelectGroup(const CString& group, int before)
{
    if (SelectExistingGroup(group) >= 0)
        return;

    auto header = std::make_unique<CInfoEntry>("-- " + group + " --", kHeaderValue);
    // "before" is a group number, not a list index, so it is turned into the index of that group's
    // header. A negative number or one past the last group appends the new group at the end.
    const int beforeHeader = before >= 0 && before < GetGroupCount() ? FindGroupHeader(GetGroupName(before)) : -1;
    if (beforeHeader >= 0) {
        m_infos.Insert(header.get(), beforeHeader);
        header.release();
        // The new header took over the index of the one it was put in front of.
        m_curGroup = beforeHeader;
    }
    else {
        m_infos.Insert(header.get(), -1);
        header.release();
        m_curGroup = m_infos.GetCount() - 1;
    }
    InfoChanged();
}

int CDataSet::FindGroupHeader(const CString& group) const
{
    for (int index = 0; index < m_infos.GetCount(); ++index) {
        const CInfoEntry* entry = Entry(index);
        if (entry->IsGroupHeader() && IsHeaderOf(entry, group))
            return index;
    }
    return -1;
}

int CDataSet::FindGroup(const CString& group) const
{
    // Counts headers only, whereas FindGroupHeader returns the index in the whole list. With a
    // header, two infos and a second header, the second group is number 1 here but index 3 there.
    int number = 0;
    for (int index = 0; index < m_infos.GetCount(); ++index) {
        const CInfoEntry* entry = Entry(index);
        if (!entry->IsGroupHeader())
            continue;
        if (IsHeaderOf(entry, group))
            return number;
        ++number;
    }
    return -1;
}

int CDataSet::GetGroupCount() const
{
    int count = 0;
    for (int index = 0; index < m_infos.GetCount(); ++index) {
        if (Entry(index)->IsGroupHeader())
            ++count;
    }
    return count;
}

CString CDataSet::GetGroupName(int n) const
{
    if (n < 0)
        return CString();
    for (int index = 0; index < m_infos.GetCount(); ++index) {
        const CInfoEntry* entry = Entry(index);
        // n counts down at headers only, because the decrement runs just when the first test
        // holds; the header that meets n at 0 is the wanted one.
        if (entry->IsGroupHeader() && n-- == 0)
            return HeaderGroupName(entry);
    }
    return CString();
}

void CDataSet::RemoveGroup(const CString& group)
{
    const int header = FindGroupHeader(group);
    if (header < 0)
        return;
    const int end = GroupEnd(header);
    // Runs from the back, so the indexes still to be deleted do not shift; the header goes last.
    for (int index = end - 1; index >= header; --index)
        DeleteEntry(index);
    // The old selection may now point at an info or past the end, so it returns to the front of
    // the list, where the first header is expected.
    m_curGroup = 0;
    InfoChanged();
}

void CDataSet::ClearInfos()
{
    while (m_infos.GetCount() > 0)
        DeleteEntry(m_infos.GetCount() - 1);
    m_curGroup = 0;
    InfoChanged();
}

void CDataSet::SetInfo(const CString& name, const CStringValue& value, int position)
{
    // A name the group already has gets the new value where it stands, and position is ignored.
    const int found = FindInCurrentGroup(name);
    if (found >= 0) {
        Entry(found)->SetValue(value);
    }
    else {
        // Position p stops the walk at k = p + 1; -1 and positions past the group's end stop
        // at its end.
        int k = 1;
        // With the header at index 4 and three infos behind it, position 1 stops at k = 2. The
        // insert at index 6 makes the new info the second of its group, which is position 1
        // counted from 0.
        while (position < 0 || k <= position) {
            const int index = m_curGroup + k;
            if (index >= m_infos.GetCount() || Entry(index)->IsGroupHeader())
                break;
            ++k;
        }
        m_infos.Insert(new CInfoEntry(name, value), m_curGroup + k);
    }
    InfoChanged();
}

CStringValue CDataSet::GetInfo(const CString& name) const
{
    const int found = FindInCurrentGroup(name);
    // A missing info and an info with an empty value look alike to the caller; IndexOfInfo tells
    // them apart.
    return found >= 0 ? Entry(found)->GetValue() : CStringValue();
}

CStringValue CDataSet::GetGroupInfo(const CString& group, const CString& name) const
{
    // Looks the header up without selecting it, so the current group stays as it was.
    const int header = FindGroupHeader(group);
    if (header < 0)
        return CStringValue();
    const int found = FindInGroup(header, name);
    return found >= 0 ? Entry(found)->GetValue() : CStringValue();
}

int CDataSet::IndexOfInfo(const CString& name) const
{
    const int found = FindInCurrentGroup(name);
    // Turns the list index into a position inside the group: found at 6 under a header at 4 gives
    // 1. GetInfoName and GetInfoValue take such positions and do the reverse.
    return found >= 0 ? found - m_curGroup - 1 : -1;
}

void CDataSet::RemoveInfo(const CString& name)
{
    const int found = FindInCurrentGroup(name);
    if (found < 0)
        return;
    DeleteEntry(found);
    InfoChanged();
}

int CDataSet::GetInfoCount() const
{
    // The header itself is not counted: a header at 4 whose group ends at 8 has 3 infos.
    return m_infos.GetCount() > 0 ? GroupEnd(m_curGroup) - m_curGroup - 1 : 0;
}

CString CDataSet::GetInfoName(int position) const
{
    const int index = m_curGroup + 1 + position;
    return position >= 0 && index < GroupEnd(m_curGroup) ? Entry(index)->GetName() : CString();
}

CStringValue CDataSet::GetInfoValue(int position) const
{
    const int index = m_curGroup + 1 + position;
    return position >= 0 && index < GroupEnd(m_curGroup) ? Entry(index)->GetValue() : CStringValue();
}

CString CDataSet::GetEntryName(int index) const
{
    // The index runs over the whole list, headers included, unlike the positions that GetInfoName
    // takes.
    const CInfoEntry* entry = Entry(index);
    return entry ? entry->GetName() : CString();
}

CStringValue CDataSet::GetEntryValue(int index) const
{
    const CInfoEntry* entry = Entry(index);
    return entry ? entry->GetValue() : CStringValue();
}

CInfoEntry* CDataSet::GetEntry(int index) const
{
    return Entry(index);
}

void CDataSet::CopyInfos(const CDataSet* source)
{
    if (!source)
        return;
    for (int n = 0; n < source->GetGroupCount(); ++n) {
        const CString group = source->GetGroupName(n);
        SelectGroup(group, -1);
        // This moves the source's own selection too, and GetInfoCount below depends on it.
        const int header = source->SelectExistingGroup(group);
        if (header < 0)
            continue;
        // Copied by position: with source == this the list grows behind the loop.
        const int count = source->GetInfoCount();
        for (int position = 0; position < count; ++position) {
            const CInfoEntry* entry = source->Entry(header + 1 + position);
            // Infos the group already has are overwritten, new ones go to its end.
            SetInfo(entry->GetName(), entry->GetValue(), -1);
        }
    }
    InfoChanged();
}

void CDataSet::OnInfoTimer(CTimerWnd*)
{
    Notify(kInfosChanged);
}

// ---- Storage --------------------------------------------------------------------------------

CString CDataSet::VersionMessage() const
{
    return FileVersionMessage(m_fileVersion, "DataSet");
}

CString CDataSet::OutOfRange(const CStringValue& section, const CString& key) const
{
    return CString("[") + section.GetCString() + "] Key '" + key + "' is out of range!";
}

BOOL CDataSet::WriteIni(CProfileSection* profile, const CStringValue& section)
{
    const CString& S = section.GetCString();
    const int channels = GetChannelCount();
    const CProfileSection::CWriteBurst burst(*profile);

    profile->SetSection(section);
    // Version 2 is written whatever version was read; the channel by channel order of SaveBinary
    // matches it.
    profile->SetValue("Version", "2");
    profile->SetValue("GroupCount", CStringValue(channels));
    for (int i = 0; i < channels; ++i) {
        profile->SetValue(Text("Gr%d-Name", i), DataFileText(GetChannelName(i)));
        profile->SetValue(Text("Gr%d-ID", i), CStringValue(GetChannelId(i)));
        profile->SetValue(Text("Gr%d-Count", i), CStringValue(GetFrameCount(i)));
    }
    for (int i = 0; i < channels; ++i) {
        // Only slots that hold a buffer get a key, and ReadIniV2 leaves a slot without one empty.
        // For section "Data", channel 1, frame 0 the key "Gr1-Ch0" names the section "Data-1:0",
        // the same name the buffer is written under further down.
        for (int f = 0; f < GetFrameCount(i); ++f) {
            if (GetBuffer(i, f))
                profile->SetValue(Text("Gr%d-Ch%d", i, f), S + Text("-%d:%d", i, f));
        }
    }

    BOOL result = TRUE;
    // A set without infos writes no "SetInfos" key, and the readers then skip the infos.
    if (GetEntryCount() > 0) {
        const CString infoSection = S + "-Info";
        profile->SetValue("SetInfos", infoSection);
        profile->SetSection(infoSection);
        BOOL infosWritten = TRUE;
        for (int index = 0; index < GetEntryCount(); ++index) {
            const CInfoEntry* entry = Entry(index);
            const CString name = DataFileText(entry->GetName());
            // A name of nothing but blanks and line ends cannot be a key: no file could hold it.
            if (CIniText::CleanKeyName(name.Str()).empty())
                continue;
            // An empty info is an info too: it is written as "key=".
            if (!profile->SetValueKeepEmpty(name, DataFileText(entry->GetValue().GetCString())))
                infosWritten = FALSE;
        }
        // A failed info does not end the write: the buffers still follow, and the result reports
        // the failure.
        if (!infosWritten) {
            m_lastError = CString("[") + infoSection + "] Error while writing!";
            result = FALSE;
        }
    }

    profile->SetSection(section);
    for (int i = 0; i < channels; ++i) {
        for (int f = 0; f < GetFrameCount(i); ++f) {
            CDataBuffer* buffer = GetBuffer(i, f);
            // Writing goes on with the next buffer after a failure, so m_lastError ends up with
            // the message of the last one that failed.
            if (buffer && !buffer->WriteIni(profile, S + Text("-%d:%d", i, f))) {
                m_lastError = buffer->TakeLastError();
                result = FALSE;
            }
        }
    }

    // Written keys count only once they are on disk.
    if (!profile->Flush() && result) {
        // Flush is the first operand of the condition, so it runs even after an error. An earlier
        // message is kept rather than replaced by this general one.
        m_lastError = CString("[") + S + "] Error while writing!";
        result = FALSE;
    }
    return result;
}

BOOL CDataSet::ReadIni(CProfileSection* profile, const CStringValue& section, uint64_t tailBytes)
{
    profile->SetSection(section);
    // A section without "Version" counts as version 1. The number is kept in the set because
    // LoadBinary chooses its reading order by it.
    m_fileVersion = static_cast<SHORT>(profile->GetValue("Version", "1").ToLong());
    switch (m_fileVersion) {
    case 1:
        return ReadIniV1(profile, section, tailBytes);
    case 2:
        return ReadIniV2(profile, section, tailBytes);
    default:
        m_lastError = VersionMessage();
        return FALSE;
    }
}

void CDataSet::ReadInfos(CProfileSection* profile, const CStringValue& infoSection, BOOL renameOldNames)
{
    profile->SetSection(infoSection);
    const int count = profile->GetEntryCount();
    BOOL withoutHeaders = FALSE;
    // The headers that the old names made in this read.
    std::vector<const CInfoEntry*> madeHeaders;
    // The index is handed over as a WORD; beyond 0xFFFF it would wrap to 0 and read the first
    // entries again.
    for (int k = 0; k < count && k <= 0xFFFF; ++k) {
        CString name = profile->GetKeyAt(static_cast<WORD>(k)).GetCString();
        const CStringValue value = profile->GetValueAt(static_cast<WORD>(k));
        if (renameOldNames) {
            if (const char* newName = NewInfoName(name))
                name = newName;
        }
        // The first name decides for the whole list whether it has headers of its own.
        if (k == 0)
            withoutHeaders = !IsHeaderName(name);
        // A headerless list "offsetx", "scansize" becomes: header "Tool", "XOffset", header
        // "Scan", "ScanRange". The first gets "Tool" for being first, the second gets "Scan" by
        // its new name.
        if (withoutHeaders) {
            if (const char* group = OldInfoGroup(name, k == 0 ? TRUE : FALSE)) {
                const int before = m_infos.GetCount();
                SelectGroup(group, -1);
                // A longer list shows that SelectGroup made a header instead of finding one, and
                // m_curGroup then points at it.
                if (m_infos.GetCount() > before)
                    madeHeaders.push_back(Entry(m_curGroup));
            }
            // The file's own header of a group an old name made is that group, as a selection
            // of it would be: twice in the list, a save would keep only one of the two.
            if (IsHeaderName(name) && std::any_of(madeHeaders.begin(), madeHeaders.end(), [&](const CInfoEntry* header) {
                    return header->GetName().CompareNoCase(name) == 0;
                }))
                continue;
        }
        auto entry = std::make_unique<CInfoEntry>(name, value);
        // Appended directly and not through SetInfo, so the file's order and repeated names
        // survive, and the file's headers go in like other entries.
        m_infos.Insert(entry.get(), -1);
        entry.release();
    }
}

BOOL CDataSet::ReadBuffer(CProfileSection* profile, int channel, int frame, const CStringValue& bufferSection,
                          uint64_t& samplesLeft, uint64_t& tailLeft)
{
    CreateBuffer(channel, frame, 2, 2, 0);
    CDataBuffer* buffer = GetBuffer(channel, frame);
    if (!buffer)
        return FALSE;
    // Without the tail's length a declared size promises nothing: the rows come as they arrive.
    const CDataBuffer::ERows rows = tailLeft == CDataBuffer::kUnknownTailBytes ? CDataBuffer::ERows::AsTheyArrive
                                                                               : CDataBuffer::ERows::Allocate;
    if (!buffer->ReadIni(profile, bufferSection, samplesLeft, tailLeft, rows)) {
        m_lastError = buffer->TakeLastError();
        return FALSE;
    }
    // Widened before multiplying, since 65535 * 65535 does not fit a 32-bit int.
    const uint64_t samples = static_cast<uint64_t>(buffer->GetPoints()) * buffer->GetLines();
    // Both budgets run down over all buffers of one read: 256 by 256 samples take 65536 from each,
    // one byte per sample in the tail. They are unsigned, so this relies on a successful ReadIni
    // having stayed within them.
    samplesLeft -= samples;
    // The marker for an unknown length must stay unchanged, because the test above compares
    // against it for the next buffer as well.
    if (tailLeft != CDataBuffer::kUnknownTailBytes)
        tailLeft -= samples;
    return TRUE;
}

BOOL CDataSet::ReadIniV2(CProfileSection* profile, const CStringValue& section, uint64_t tailBytes)
{
    profile->SetSection(section);
    ClearInfos();
    const CStringValue infoSection = profile->GetValue("SetInfos");
    if (!infoSection.GetCString().IsEmpty())
        ReadInfos(profile, infoSection, FALSE);

    RemoveAllChannels();

    // The counts drive loops and allocations: all of them are checked before a channel is
    // added.
    profile->SetSection(section);
    const ULONG groups = profile->GetValue("GroupCount", "0").ToULong();
    if (groups > 65535) {
        m_lastError = OutOfRange(section, "GroupCount");
        return FALSE;
    }
    std::vector<ULONG> counts(groups);
    ULONG slots = 0;
    for (ULONG i = 0; i < groups; ++i) {
        const CString key = Text("Gr%d-Count", static_cast<int>(i));
        counts[i] = profile->GetValue(key, "0").ToULong();
        // Only a count within the limit is added. The sum is at most 65535 before each step and
        // grows by at most as much, so it cannot overflow before the check below.
        if (counts[i] <= kMaxFrameSlotsRead)
            slots += counts[i];
        if (counts[i] > kMaxFrameSlotsRead || slots > kMaxFrameSlotsRead) {
            m_lastError = OutOfRange(section, key);
            return FALSE;
        }
    }

    for (ULONG i = 0; i < groups; ++i) {
        const int channel = static_cast<int>(i);
        const CString name = profile->GetValue(Text("Gr%d-Name", channel), Text("Group%d", channel)).GetCString();
        int id = profile->GetValue(Text("Gr%d-ID", channel), "-1").ToLong();
        // The id comes from the file, else from a known name, else it stays -1 and AddChannel
        // assigns a new one.
        if (id == -1)
            id = IdOfChannelName(name);
        // The list was emptied above and each channel is appended, so the new one has the index
        // channel that SetFrameCount uses next.
        AddChannel(name, -1, id);
        SetFrameCount(channel, static_cast<int>(counts[i]));
    }

    // The buffers' section names first, while the main section is current.
    std::vector<SBufferSlot> buffers;
    profile->SetSection(section);
    for (int channel = 0; channel < GetChannelCount(); ++channel) {
        for (int frame = 0; frame < GetFrameCount(channel); ++frame) {
            const CStringValue bufferSection = profile->GetValue(Text("Gr%d-Ch%d", channel, frame));
            if (!bufferSection.GetCString().IsEmpty())
                buffers.push_back({channel, frame, bufferSection, CString()});
        }
    }

    BOOL result = TRUE;
    // One budget for the whole read, not one per buffer, so many moderate buffers are limited as
    // well as a single huge one.
    uint64_t samplesLeft = CDataBuffer::kMaxSamplesPerRead;
    uint64_t tailLeft = tailBytes;
    for (const SBufferSlot& slot : buffers) {
        // A buffer that fails does not stop the others; the result turns FALSE and the message of
        // the last failure remains.
        if (!ReadBuffer(profile, slot.channel, slot.frame, slot.section, samplesLeft, tailLeft))
            result = FALSE;
    }
    return result;
}

BOOL CDataSet::ReadIniV1(CProfileSection* profile, const CStringValue& section, uint64_t tailBytes)
{
    profile->SetSection(section);
    // In this version "ChannelCount" counts the frames of every channel and "FrameCount" the
    // channels.
    const LONG channelCount = profile->GetValue("ChannelCount", "0").ToLong();
    const LONG frameCount = profile->GetValue("FrameCount", "0").ToLong();
    // The cast cuts to 16 bits, so 70000 would turn into 4464. The range check below therefore
    // tests the uncut channelCount.
    const WORD frames = static_cast<WORD>(channelCount);
    // Multiplied in 64 bits, because the file's frameCount has not been checked yet and the
    // product may not fit 32.
    const int64_t slots = static_cast<int64_t>(frames) * frameCount;
    if (slots <= 0) {
        m_lastError = "[DataSet] Key 'ChannelCount' or 'LineCount' is zero!";
        return FALSE;
    }
    if (channelCount < 0 || channelCount > 65535) {
        m_lastError = OutOfRange(section, "ChannelCount");
        return FALSE;
    }
    // Past this check both counts are between 1 and 65535 and their product is within the slot
    // limit. The set's channels and infos are untouched so far, so refused counts leave them as
    // they were.
    if (frameCount > 65535 || slots > kMaxFrameSlotsRead) {
        m_lastError = OutOfRange(section, "FrameCount");
        return FALSE;
    }

    // Channels are addressed by index below: the file's channels are the only ones.
    RemoveAllChannels();
    ClearInfos();
    const CStringValue infoSection = profile->GetValue("SetInfos");
    if (!infoSection.GetCString().IsEmpty())
        ReadInfos(profile, infoSection, TRUE);

    const int channels = frameCount;
    for (int j = 0; j < channels; ++j) {
        // Channels have no names of their own in this version; "Group" lasts until the final loop
        // takes the name from a buffer.
        AddChannel("Group", -1, -1);
        SetFrameCount(j, frames);
    }

    // The buffers' section names first, while the main section is current; up to the first
    // missing one, where the read stops.
    std::vector<SBufferSlot> buffers;
    profile->SetSection(section);
    for (int i = 0; i < frames; ++i) {
        for (int j = 0; j < channels; ++j) {
            // The first number is the frame and the second the channel, following the swapped
            // meaning of the counts: "Ch0-Fr1" is frame 0 of channel 1.
            const CString key = Text("Ch%d-Fr%d", i, j);
            buffers.push_back({j, i, profile->GetValue(key), key});
            // The slot with the empty section stays in the list as an end mark. It ends both loops
            // here, and the reading loop reports its key after reading the buffers before it.
            if (buffers.back().section.GetCString().IsEmpty())
                break;
        }
        if (buffers.back().section.GetCString().IsEmpty())
            break;
    }

    BOOL result = TRUE;
    uint64_t samplesLeft = CDataBuffer::kMaxSamplesPerRead;
    uint64_t tailLeft = tailBytes;
    for (const SBufferSlot& slot : buffers) {
        if (slot.section.GetCString().IsEmpty()) {
            m_lastError = CString("[DataSet] Missing value or key of '") + slot.key + "!";
            return FALSE;
        }
        if (!ReadBuffer(profile, slot.channel, slot.frame, slot.section, samplesLeft, tailLeft))
            result = FALSE;
    }

    for (int j = 0; j < channels; ++j) {
        for (int f = 0; f < GetFrameCount(j); ++f) {
            const CDataBuffer* buffer = GetBuffer(j, f);
            if (!buffer)
                continue;
            const CString name = buffer->GetName();
            // The first buffer found names the channel, and through SetChannelName also the
            // channel's other buffers.
            SetChannelName(j, name);
            const int id = IdOfChannelName(name);
            // Other names return -1 and keep the id that AddChannel assigned.
            if (id >= 0)
                SetChannelId(j, id);
            break;
        }
    }
    return result;
}

BOOL CDataSet::SaveBinary(std::ostream& stream)
{
    // Nothing is written between the buffers here, so a reader needs the layout of channels and
    // frames from the profile first.
    for (int channel = 0; channel < GetChannelCount(); ++channel) {
        for (int frame = 0; frame < GetFrameCount(channel); ++frame) {
            CDataBuffer* buffer = GetBuffer(channel, frame);
            if (buffer && !buffer->SaveBinary(stream)) {
                m_lastError = buffer->TakeLastError();
                return FALSE;
            }
        }
    }
    // Cleared only after every buffer has been written; a failed save leaves the set marked as
    // modified. WriteIni does not touch the flag.
    m_modified = FALSE;
    return TRUE;
}

BOOL CDataSet::LoadBinary(std::istream& stream)
{
    // The version comes from ReadIni, which must have run before, as it also makes the buffers
    // filled here.
    if (m_fileVersion != 1 && m_fileVersion != 2) {
        m_lastError = VersionMessage();
        return FALSE;
    }

    CLoadingScope loading(m_loading);
    auto load = [&](int channel, int frame) {
        CDataBuffer* buffer = GetBuffer(channel, frame);
        // An empty slot takes nothing from the stream and counts as success.
        if (buffer && !buffer->LoadBinary(stream)) {
            m_lastError = buffer->TakeLastError();
            return false;
        }
        return true;
    };

    if (m_fileVersion == 1) {
        // Frame-major: frame 0 of every channel, then frame 1, as many frames as channel 0 has.
        for (int frame = 0; frame < GetFrameCount(0); ++frame) {
            for (int channel = 0; channel < GetChannelCount(); ++channel) {
                if (!load(channel, frame))
                    return FALSE;
            }
        }
    }
    else {
        // The same nesting as in SaveBinary: all frames of a channel before the next channel.
        for (int channel = 0; channel < GetChannelCount(); ++channel) {
            for (int frame = 0; frame < GetFrameCount(channel); ++frame) {
                if (!load(channel, frame))
                    return FALSE;
            }
        }
    }
    // Building the channels and infos in ReadIni set the flag; content just loaded counts as
    // unmodified. An early return on failure leaves the flag alone.
    m_modified = FALSE;
    return TRUE;
}
