// CDataSet: the unit of measured data, data buffers arranged in channels and frames, with a
// list of text infos in named groups. Its description is a set of profile sections, its
// samples the binary tail of a data file.
#pragma once

#include "core/DataBuffer.h"
#include "core/EventSource.h"
#include "core/PointerList.h"
#include "core/StringValue.h"
#include "core/TimerWnd.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <iosfwd>

class CInfoEntry;
class CPointerArray;
class CProfileSection;

// Channel and frame indexes count from 0; an index with no channel (negative ones included)
// makes an operation do nothing and a query answer as stated for a missing channel.
class CDataSet : public CEventSource
{
public:
    // Notifications, each sent by the data set itself.
    static constexpr CNotice<1001> kChannelsChanged{};
    static constexpr CNotice<1002, int> kChannelNameChanged{};  // the channel
    static constexpr CNotice<1003, int> kChannelIdChanged{};    // the channel
    static constexpr CNotice<1004, int> kFramesChanged{};       // the channel
    static constexpr CNotice<1007> kInfosChanged{};  // once, 1000 ms after the last info change

    CDataSet();
    ~CDataSet() override;

    // Removes every channel (with its buffers) and every info.
    void Clear();

    // ---- Channels -----------------------------------------------------------------------

    // Before the channel at position (-1 or no such channel: at the end); id -1 takes
    // NewChannelId. Modified; event 1001.
    void AddChannel(const CString& name, int position = -1, int id = -1);
    // Deletes the channel's buffers (each leaves its slot first), event 1004 with the slots
    // empty, then removes the channel. Modified; event 1001.
    void RemoveChannel(int channel);
    int GetChannelCount() const { return m_channels.GetCount(); }
    CString GetChannelName(int channel) const;
    // Renames the channel and its buffers; event 1002. The modified flag is left alone.
    void SetChannelName(int channel, const CString& name);
    // First channel with exactly that name; -1 when none.
    int FindChannel(const CString& name) const;
    int GetChannelId(int channel) const;
    void SetChannelId(int channel, int id);
    int FindChannelById(int id) const;
    // First channel after position `after` with that id; a loop from -1 visits all of a kind.
    int FindNextChannelById(int id, int after) const;
    int NewChannelId() { return m_nextChannelId++; }

    int GetFrameCount(int channel) const;
    // Deletes the buffers of the slots at and beyond count; new slots hold no buffer.
    // Event 1004 unless the count is unchanged.
    void SetFrameCount(int channel, int count);
    // Resizes a buffer already in the slot; otherwise a new one named after the channel goes
    // into the slot (the slots grow as needed), then event 1004.
    void CreateBuffer(int channel, int frame, WORD points, WORD lines, BYTE fill);
    // NULL when the channel, the slot or the buffer is missing.
    CDataBuffer* GetBuffer(int channel, int frame) const;
    // Deletes the buffer and leaves its slot empty; event 1004. Nothing without a buffer.
    void RemoveFrame(int channel, int frame);
    void FillChannel(int channel, BYTE value);
    // The name of the buffer's dimension 2; setting it sends event 1004.
    void SetValueName(int channel, int frame, const CString& name);
    CString GetValueName(int channel, int frame) const;

    // Copies the source's info groups (infos) and its channels with their buffers (channels;
    // a channel of the same name is reused). Selects each of the source's groups in turn, so
    // the source's current group changes.
    void CopyFrom(const CDataSet* source, BOOL channels, BOOL infos);
    // Adds the area of source (normalised, clipped to it) as a new last frame of the channel
    // of that name, which is added at position when missing; the axes are scaled to the cut.
    // NULL and nothing changed without a source or when nothing of the area lies inside it.
    CDataBuffer* AddCutOut(const CDataBuffer* source, const CRect& area, const CString& channel, int position);

    BOOL SetModified(BOOL modified);
    BOOL IsModified() const { return m_modified; }
    // The text of the last failure, then cleared.
    CString TakeLastError();
    // TRUE while LoadBinary runs; the set must not be cleared or destroyed then.
    BOOL IsLoading() const { return m_loading; }

    // ---- Infos --------------------------------------------------------------------------
    // Names compare ignoring case. A group is its header "-- " + group + " --" (value
    // "--------") and the entries up to the next header. Positions in a group count from 0
    // after the header. Every info change marks the set modified and restarts the 1000 ms
    // notice.

    // Makes the group current, creating its header before group number `before` (no such
    // group: at the end) when it does not exist.
    void SelectGroup(const CString& group, int before = -1);
    // List position of the header of the group whose name equals group; -1 when none.
    int FindGroupHeader(const CString& group) const;
    // Number of that group counted in headers; -1 when none.
    int FindGroup(const CString& group) const;
    int GetGroupCount() const;
    // The n-th header without "-- " and " --"; "" when none.
    CString GetGroupName(int n) const;
    // Deletes the group's header and entries; the current group becomes position 0.
    void RemoveGroup(const CString& group);
    void ClearInfos();

    // In the current group: the entry of that name takes the value (it notifies 1001), else
    // a new entry goes to group position `position` (-1 or past the end: after the last).
    void SetInfo(const CString& name, const CStringValue& value, int position = -1);
    CStringValue GetInfo(const CString& name) const;
    // The named entry of the named group, read without creating, selecting or changing
    // anything; empty when the group or the entry is missing.
    CStringValue GetGroupInfo(const CString& group, const CString& name) const;
    int IndexOfInfo(const CString& name) const;
    void RemoveInfo(const CString& name);
    int GetInfoCount() const;
    CString GetInfoName(int position) const;
    CStringValue GetInfoValue(int position) const;

    // Over the whole list, headers included; "" and NULL past the end.
    int GetEntryCount() const { return m_infos.GetCount(); }
    CString GetEntryName(int index) const;
    CStringValue GetEntryValue(int index) const;
    CInfoEntry* GetEntry(int index) const;

    // Sets every entry of every group of source into the same group here.
    void CopyInfos(const CDataSet* source);

    // The info timer's callback: event 1007.
    void OnInfoTimer(CTimerWnd* timer);

    // ---- Storage ------------------------------------------------------------------------
    // WriteIni writes format version 2 (texts with "#!" written as "# !") and flushes the
    // profile; every info is written, an empty one as "key=", except one whose name is nothing
    // but blanks and line ends, which no file can hold. ReadIni reads versions 1 and 2 and
    // remembers the version for LoadBinary. Counts and sizes from the file are range-checked,
    // and the buffers' sizes against tailBytes, the length of the binary tail where it is known
    // (a file), before their rows are allocated; where it is not known, LoadBinary allocates
    // the rows as they arrive. FALSE with TakeLastError on failure.
    BOOL WriteIni(CProfileSection* profile, const CStringValue& section);
    BOOL ReadIni(CProfileSection* profile, const CStringValue& section,
                 uint64_t tailBytes = CDataBuffer::kUnknownTailBytes);
    // The rows of every buffer in file order; success clears the modified flag.
    BOOL SaveBinary(std::ostream& stream);
    BOOL LoadBinary(std::istream& stream);

private:
    CPointerArray* Frames(int channel) const;
    CInfoEntry* Entry(int index) const;
    static CString HeaderGroupName(const CInfoEntry* entry);
    static bool IsHeaderOf(const CInfoEntry* entry, const CString& group);
    int GroupEnd(int header) const;
    // The entry of that name after the header (-1: before the first one), up to the next header.
    int FindInGroup(int header, const CString& name) const;
    int FindInCurrentGroup(const CString& name) const;
    int SelectExistingGroup(const CString& group) const;
    void InfoChanged();
    void DeleteEntry(int index);
    void RemoveAllChannels();
    CString VersionMessage() const;
    CString OutOfRange(const CStringValue& section, const CString& key) const;

    BOOL ReadIniV1(CProfileSection* profile, const CStringValue& section, uint64_t tailBytes);
    BOOL ReadIniV2(CProfileSection* profile, const CStringValue& section, uint64_t tailBytes);
    void ReadInfos(CProfileSection* profile, const CStringValue& infoSection, BOOL renameOldNames);
    BOOL ReadBuffer(CProfileSection* profile, int channel, int frame, const CStringValue& bufferSection,
                    uint64_t& samplesLeft, uint64_t& tailLeft);

    CString m_lastError;
    BOOL m_modified = FALSE;
    SHORT m_fileVersion = 0;
    CPointerList m_channels;     // owned CPointerArray per channel; slot f: owned CDataBuffer or NULL
    CPointerList m_names;        // owned CStringValue, parallel to m_channels
    CPointerList m_ids;          // owned int, parallel to m_channels
    CPointerList m_infos;        // owned CInfoEntry, in display order
    CTimerWnd m_infoTimer;
    mutable int m_curGroup = 0;  // list position of the current group's header
    int m_nextChannelId = 256;
    BOOL m_loading = FALSE;
};
