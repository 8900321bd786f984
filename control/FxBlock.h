// CFxBlock: the abstract function block, the one interface through which panels, dialogs, the
// main frame and the application work a block: parameters, commands and units by id, events by
// id, start and stop, and the block's section of the parameter file. CFxFactoryBlock adds the
// factory that made the block; the five blocks derive from it.
#pragma once

#include "control/FxValue.h"
#include "core/EventSource.h"
#include "core/EventSubscription.h"
#include "core/PointerMap.h"
#include "core/StringValue.h"
#include "platform/Messages.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class CDeviceLink;
class CFxBlockFactory;
class CFxNet;
class CPanel;
class CProfileSection;
class CWnd;

// One row of a block's name table; a table ends with a row whose id is 0.
struct CFxTableEntry
{
    int id;            // parameter, command or event id, from 1
    const char* name;  // for parameters also the key of the stored value
    int kind;          // CFxValue kind of a parameter; 0 in command and event rows
    int flag;          // 1: read-only parameter, neither stored nor loaded
};


// The holder of one event id's subscribers; it sends no destroy notice.
class CFxEventSource : public CEventSource
{
public:
    CFxEventSource() : CEventSource(FALSE) {}
};

class CFxBlock : public CEventSource
{
public:
    // Block kind ids.
    static constexpr DWORD kTipApproach = 0x10101;
    static constexpr DWORD kTipScan = 0x10102;
    static constexpr DWORD kFeedbackControl = 0x10104;
    static constexpr DWORD kMeassureSystem = 0x10105;
    static constexpr DWORD kSpectroscopy = 0x10106;

    // Name tables.
    enum : int
    {
        TableParameters = 0,
        TableCommands = 1,
        TableEvents = 2,
    };

    // Notifications on the block's own source (every listener, active or not), sent by the
    // block itself; each block adds its own from 1005.
    static constexpr int NotifyDestroyed = kDestroyed;
    static constexpr CNotice<1001> NotifyConnected{};
    static constexpr CNotice<1002> NotifyDisconnected{};
    static constexpr CNotice<1003, CAddressOf<int>> NotifyValueChanged{};  // the parameter id
    static constexpr CNotice<1004, CAddressOf<int>> NotifyUnitChanged{};   // the parameter id
    // What a block event's subscribers hear (FireEvent): the event id, and the block.
    static constexpr CNoticeFamily<CFxBlock*> kBlockEvent{};
    // The parameter id that a 1003 or 1004 carries; 0 for any other notice and when none is
    // given (ids count from 1).
    static int ParameterIdOf(const CEventInfo* info);

    // Trace classes of block commands and block events.
    static constexpr UINT kTraceCommands = 16;
    static constexpr UINT kTraceEvents = 32;

    // Inactive, without panel and network. Listeners still registered at destruction receive
    // event 1, after every per-event subscription is gone (those get no notice).
    CFxBlock(DWORD kind, const CStringValue& name);
    ~CFxBlock() override;

    virtual BOOL Start();
    virtual BOOL Stop();
    virtual void LoadDefaults();
    virtual void SetValue(int id, const CFxValue& value);
    virtual CFxValue& GetValue(CFxValue& out, int id);
    // Traces "Trig: " and the command's name (class 16) when tracing, then runs the command.
    virtual int Trigger(int commandId);
    // component selects the x, y or z unit of a vector parameter; 0 for scalars.
    virtual CString& GetUnit(CString& out, int id, int component);
    // A listener subscribed twice is called twice and needs two unsubscriptions.
    virtual void Subscribe(int eventId, const CEventListener& listener);
    virtual void Unsubscribe(int eventId, const CEventListener& listener);
    // Subscribe and Unsubscribe of a block as the channels of a CEventSubscription.
    static const CEventChannel& EventChannel();
    // FALSE, nothing set and the version message as last error for a section of a newer
    // version; otherwise the entries naming writable parameters of their kind are set in file
    // order and the result is TRUE.
    virtual BOOL LoadParams(CProfileSection& profile, CStringValue section);
    // Every stored parameter (not read-only, not a pointer) in table order as
    // "value text*[units]"; no "Version" key.
    virtual BOOL SaveParams(CProfileSection& profile, CStringValue section);
    // The stored parameters in that order, each with the text SaveParams writes for it.
    void ForEachStoredParameter(const std::function<void(const CFxTableEntry& row, const CStringValue& text)>& each);
    // The same parameters with the parts of that text: the value and its units ("[unit]", for a
    // vector "[x,y,z]"); StoredText joins them. Equal values with equal units give equal texts.
    void ForEachStoredValue(const std::function<void(const CFxTableEntry& row, const CFxValue& value, const CString& units)>& each);
    static CStringValue StoredText(const CFxValue& value, const CString& units);
    // Key and text pairs set as the entries of a parameter file's section are: in the order
    // given, then fitted to each other as after a load.
    void LoadEntries(const std::vector<std::pair<CString, CString>>& entries);
    // Only while active: traces "Evnt: " and the event's name (class 32) when tracing, then
    // calls the event's subscribers with {event id, the block, the event's source}.
    virtual void FireEvent(int eventId);
    // The name of the row with that id in the table; "Unknown ID=<id>" when there is none.
    virtual CString& GetIdName(CString& out, int id, int table);

    DWORD GetKind() const { return m_kind; }
    const CStringValue& GetName() const { return m_name; }
    BOOL IsActive() const { return m_active; }
    // Called only by the network.
    void SetNet(CFxNet* net) { m_net = net; }
    CFxNet* GetNet() const { return m_net; }
    CWnd* GetPanel() const { return m_panel; }
    // The last error text, then cleared.
    CString TakeLastError();
    // Tests: the subscribers of all event ids whose object lies within [begin, begin + size).
    int CountSubscribersWithin(const void* begin, size_t size);

protected:
    // Hooks of each block. The base Connect sets active and notifies 1001; the base Disconnect,
    // when active, notifies 1002 and clears active. Blocks call them after their own steps.
    virtual BOOL Connect();
    virtual BOOL Disconnect();
    virtual void SetDefaults() = 0;
    virtual void SetParameter(int id, const CFxValue& value) = 0;
    virtual void GetParameter(CFxValue& out, int id) = 0;
    virtual int ExecuteCommand(int commandId) = 0;
    virtual void ParameterUnit(CString& out, int id, int component) = 0;
    // 0 parameters, 1 commands, 2 events; NULL or an empty table when the block has none.
    virtual const CFxTableEntry* NameTable(int which) = 0;
    // The table of that selector out of a block's three; an empty table for any other.
    static const CFxTableEntry* PickTable(int which, const CFxTableEntry* parameters, const CFxTableEntry* commands,
                                          const CFxTableEntry* events);
    // While LoadParams sets a file's values one by one. A block whose values are fitted to each
    // other (device steps that depend on another value) applies them in ParametersLoaded
    // instead, once all are set: fitted one by one with the others still old, a saved file
    // would load to other values than it holds.
    BOOL IsLoadingParameters() const { return m_loadingParameters; }
    virtual void ParametersLoaded() {}

    // 1003 and 1004 with the address of an int holding id.
    void NotifyValue(int id);
    void NotifyUnit(int id);
    void SetLastError(const CString& text) { m_lastError = text; }
    void SetPanel(CWnd* panel) { m_panel = panel; }
    void SetActive(BOOL active) { m_active = active; }

private:
    const CFxTableEntry* FindRow(int table, int id);

    // One entry of a parameter file set when it names a writable parameter of its kind, between
    // BeginLoading and EndLoading.
    void LoadEntry(const CFxTableEntry* table, const CStringValue& key, CString text);
    void BeginLoading() { m_loadingParameters = TRUE; }
    void EndLoading();

    BOOL m_loadingParameters = FALSE;

    DWORD m_kind;
    CStringValue m_name;
    BOOL m_active = FALSE;
    CPointerMap m_events;  // event id -> CFxEventSource, owned
    CWnd* m_panel = nullptr;
    CFxNet* m_net = nullptr;
    CString m_lastError;
};

// The base of the five blocks: the link to the factory that made them.
class CFxFactoryBlock : public CFxBlock
{
public:
    CFxFactoryBlock(DWORD kind, const CStringValue& name) : CFxBlock(kind, name) {}

    // Stores the factory, then LoadDefaults. Blocks with a panel or data sets make them here.
    virtual void SetFactory(CFxBlockFactory* factory);
    CFxBlockFactory* GetFactory() const { return m_factory; }

protected:
    // The block's panel. Its window owns it and frees it when destroyed, with the main window
    // too, so the block keeps the window's handle to know whether the panel is still there.
    void AttachPanel(CPanel* panel);
    // Takes a panel that still exists out of the application's block-panel manager and
    // destroys its window; the block forgets it in any case.
    void DestroyPanel();
    // The panel while its window exists; NULL once it is gone.
    CWnd* GetLivePanel() const;

    // One reply code and the block's handler of it.
    struct SReplyHandler
    {
        BYTE code;
        CEventListener handler;
    };
    // Listens to the link's notices and registers the reply handlers, in this order;
    // UnbindDevice takes all of it back from a link that still exists.
    void BindDevice(CDeviceLink* device, const CEventListener& deviceListener,
                    std::initializer_list<SReplyHandler> handlers);
    void UnbindDevice(CDeviceLink* device);

private:
    CFxBlockFactory* m_factory = nullptr;
    HWND m_panelWindow = nullptr;
    CEventListener m_deviceListener;
    std::vector<SReplyHandler> m_replyHandlers;
};
