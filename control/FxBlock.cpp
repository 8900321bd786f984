/*
 * Gives the blocks their common behaviour around hooks that each block supplies. Public calls such
 * as SetValue, Trigger and Start pass to those hooks, and the name tables drive tracing, loading
 * and saving. Notices about the block go to its own listeners, while block events go through a
 * separate source per event id, made on first subscription. The factory part adds the panel window
 * and the link to the device, where BindDevice and UnbindDevice belong together as a pair.
 */
#include "control/FxBlock.h"

#include "comm/DeviceLink.h"
#include "core/AppServices.h"
#include "core/Panel.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"

namespace
{
constexpr const char* kVersionKey = "Version";
} // namespace

CFxBlock::CFxBlock(DWORD kind, const CStringValue& name) : CEventSource(TRUE), m_kind(kind), m_name(name) {}

CFxBlock::~CFxBlock()
{
    // The per-event subscribers get no notice; the block's own listeners hear event 1 last,
    // from the event-source base.
    m_events.DeleteAll<CFxEventSource>();
}

BOOL CFxBlock::Start()
{
    return Connect();
}

BOOL CFxBlock::Stop()
{
    return Disconnect();
}

void CFxBlock::LoadDefaults()
{
    SetDefaults();
}

void CFxBlock::SetValue(int id, const CFxValue& value)
{
    SetParameter(id, value);
}

CFxValue& CFxBlock::GetValue(CFxValue& out, int id)
{
    GetParameter(out, id);
    return out;
}

int CFxBlock::Trigger(int commandId)
{
    if (CAppServices* app = GetTracer()) {
        CString name;
        app->Trace("Trig: " + GetIdName(name, commandId, TableCommands), kTraceCommands);
    }
    return ExecuteCommand(commandId);
}

CString& CFxBlock::GetUnit(CString& out, int id, int component)
{
    ParameterUnit(out, id, component);
    return out;
}

// The source of an event id is made on its first subscription. Ids must fit in 16 bits, because
// FireEvent looks them up with the higher bits removed.
void CFxBlock::Subscribe(int eventId, const CEventListener& listener)
{
    const auto key = static_cast<DWORD>(eventId);
    auto* source = static_cast<CFxEventSource*>(m_events.Lookup(key));
    if (!source) {
        source = new CFxEventSource;
        m_events.Add(key, source);
    }
    source->AddListener(listener);
}

const CEventChannel& CFxBlock::EventChannel()
{
    return EventChannelOf<CFxBlock, &CFxBlock::Subscribe, &CFxBlock::Unsubscribe>();
}

int CFxBlock::CountSubscribersWithin(const void* begin, size_t size)
{
    int count = 0;
    for (void* source = m_events.GetFirst(); source; source = m_events.GetNext())
        count += static_cast<CFxEventSource*>(source)->CountListenersWithin(begin, size);
    return count;
}

// A source left without listeners stays in the map until the block is destroyed, so unsubscribing
// from within a handler does not delete the source that is notifying.
void CFxBlock::Unsubscribe(int eventId, const CEventListener& listener)
{
    if (auto* source = static_cast<CFxEventSource*>(m_events.Lookup(static_cast<DWORD>(eventId))))
        source->RemoveListener(listener);
}

BOOL CFxBlock::LoadParams(CProfileSection& profile, CStringValue section)
{
    const CFxTableEntry* table = NameTable(TableParameters);

    profile.SetSection(section);
    // A section without the key counts as version 1 and is loaded.
    const auto version = static_cast<WORD>(profile.GetValue(kVersionKey, "1").ToULong());
    if (version > 1) {
        m_lastError = FileVersionMessage(version, "FxBlock");
        return FALSE;
    }
    // A block without a parameter table has nothing to load, which is a success.
    if (!table)
        return TRUE;

    const int count = profile.GetEntryCount();
    BeginLoading();
    for (int i = 0; i < count; ++i)
        LoadEntry(table, profile.GetKeyAt(static_cast<WORD>(i)), profile.GetValueAt(static_cast<WORD>(i)).GetCString());
    EndLoading();
    return TRUE;
}

void CFxBlock::LoadEntries(const std::vector<std::pair<CString, CString>>& entries)
{
    const CFxTableEntry* table = NameTable(TableParameters);
    if (!table)
        return;
    BeginLoading();
    for (const auto& [key, text] : entries)
        LoadEntry(table, CStringValue(key), text);
    EndLoading();
}

// Entries that fit no row are skipped without an error: an unknown key, text that does not parse,
// another kind than the row's, or a read-only parameter.
void CFxBlock::LoadEntry(const CFxTableEntry* table, const CStringValue& key, CString text)
{
    const CFxTableEntry* row = table;
    while (row->id != 0 && !(key == row->name))
        ++row;
    if (row->id == 0)
        return;
    // Removes the units that StoredText appended: "12.5*[Hz]" leaves "12.5". They are not compared
    // or converted, so the number is taken as it stands.
    const int star = text.Find('*');
    if (star >= 0)
        text = text.Left(star);
    CFxValue value(0L);
    if (!value.FromText(text))
        return;
    if (value.GetKind() == row->kind && row->flag != 1)
        SetValue(row->id, value);
}

void CFxBlock::EndLoading()
{
    // Cleared before the hook runs, so that values a block sets from ParametersLoaded are no
    // longer treated as part of the load.
    m_loadingParameters = FALSE;
    ParametersLoaded();
}

BOOL CFxBlock::SaveParams(CProfileSection& profile, CStringValue section)
{
    profile.SetSection(section);
    std::vector<std::pair<CStringValue, CStringValue>> entries;
    // The entries are gathered first and handed to the profile in one call.
    ForEachStoredParameter([&](const CFxTableEntry& row, const CStringValue& text) { entries.emplace_back(row.name, text); });
    profile.SetValues(entries);
    return TRUE;
}

void CFxBlock::ForEachStoredParameter(const std::function<void(const CFxTableEntry& row, const CStringValue& text)>& each)
{
    ForEachStoredValue(
        [&](const CFxTableEntry& row, const CFxValue& value, const CString& units) { each(row, StoredText(value, units)); });
}

void CFxBlock::ForEachStoredValue(const std::function<void(const CFxTableEntry& row, const CFxValue& value, const CString& units)>& each)
{
    const CFxTableEntry* row = NameTable(TableParameters);
    CString units;
    CString unit;
    for (; row && row->id != 0; ++row) {
        // Leaves out what could not be loaded back: rows without a value kind, pointers, and
        // read-only parameters.
        if (row->kind == 0 || row->kind == CFxValue::KindPointer || row->flag == 1)
            continue;
        CFxValue value(0L);
        GetParameter(value, row->id);

        units = "[";
        if (row->kind == CFxValue::KindVector) {
            for (int component = 0; component < 3; ++component) {
                if (component > 0)
                    units += ",";
                // Emptied before each call, so that a block that writes no unit for a component
                // does not repeat the previous one.
                unit.Empty();
                units += GetUnit(unit, row->id, component);
            }
        }
        else {
            unit.Empty();
            units += GetUnit(unit, row->id, 0);
        }
        units += "]";
        each(*row, value, units);
    }
}

CStringValue CFxBlock::StoredText(const CFxValue& value, const CString& units)
{
    CStringValue text;
    value.ToText(text);
    return text + "*" + units;
}

int CFxBlock::ParameterIdOf(const CEventInfo* info)
{
    if (info->GetId() != NotifyValueChanged && info->GetId() != NotifyUnitChanged)
        return 0;
    // Both notices carry the address of an int, so the accessor of the first serves for the second
    // too.
    const int* id = info->As(NotifyValueChanged);
    return id ? *id : 0;
}

// An event fired while the block is inactive is lost, not kept for later. An event nobody has
// subscribed to is still traced.
void CFxBlock::FireEvent(int eventId)
{
    if (!m_active)
        return;
    if (CAppServices* app = GetTracer()) {
        CString name;
        app->Trace("Evnt: " + GetIdName(name, eventId, TableEvents), kTraceEvents);
    }
    // Subscribers receive the id without its higher bits, the same value they subscribed with.
    const int id = eventId & 0xFFFF;
    if (auto* source = static_cast<CFxEventSource*>(m_events.Lookup(static_cast<DWORD>(id))))
        source->Notify(kBlockEvent, id, this);
}

CString& CFxBlock::GetIdName(CString& out, int id, int table)
{
    if (const CFxTableEntry* row = FindRow(table, id))
        out = row->name;
    else
        out.Format("Unknown ID=%d", id);
    return out;
}

CString CFxBlock::TakeLastError()
{
    CString text = m_lastError;
    m_lastError.Empty();
    return text;
}

BOOL CFxBlock::Connect()
{
    // Set before the notice, so listeners already see an active block; Disconnect likewise
    // notifies while the block is still active. A second Connect notifies again, a second
    // Disconnect does not.
    m_active = TRUE;
    Notify(NotifyConnected);
    return TRUE;
}

BOOL CFxBlock::Disconnect()
{
    if (m_active) {
        Notify(NotifyDisconnected);
        m_active = FALSE;
    }
    return TRUE;
}

void CFxBlock::NotifyValue(int id)
{
    // Listeners get the address of this local copy, so they must read the id during the notice and
    // not keep the pointer.
    int parameter = id;
    Notify(NotifyValueChanged, parameter);
}

void CFxBlock::NotifyUnit(int id)
{
    int parameter = id;
    Notify(NotifyUnitChanged, parameter);
}

const CFxTableEntry* CFxBlock::FindRow(int table, int id)
{
    // Keeps an unknown selector away from the block's NameTable; GetIdName then falls back to its
    // "Unknown ID" text.
    if (table < TableParameters || table > TableEvents)
        return nullptr;
    for (const CFxTableEntry* row = NameTable(table); row && row->id != 0; ++row) {
        if (row->id == id)
            return row;
    }
    return nullptr;
}

void CFxFactoryBlock::SetFactory(CFxBlockFactory* factory)
{
    m_factory = factory;
    // The defaults are set here and not in the base constructor, where the derived block's
    // SetDefaults could not be reached yet.
    LoadDefaults();
}

void CFxFactoryBlock::AttachPanel(CPanel* panel)
{
    // The handle is kept next to the pointer because IsWindow can test it after the panel object
    // has been freed.
    m_panelWindow = panel ? panel->GetSafeHwnd() : nullptr;
    SetPanel(panel);
}

void CFxFactoryBlock::DestroyPanel()
{
    CWnd* panel = GetPanel();
    // Forgotten before the window is destroyed, so code that runs during the destruction finds no
    // panel through GetPanel. The local pointer is used only once the handle shows that the window
    // still exists.
    SetPanel(nullptr);
    if (!panel || !IsWindow(m_panelWindow))
        return;
    CAppServices* app = GetAppServices();
    if (app && app->GetFxPanels())
        app->GetFxPanels()->RemovePanel(static_cast<CPanel*>(panel));
    panel->DestroyWindow();
}

CWnd* CFxFactoryBlock::GetLivePanel() const
{
    return IsWindow(m_panelWindow) ? GetPanel() : nullptr;
}

const CFxTableEntry* CFxBlock::PickTable(int which, const CFxTableEntry* parameters, const CFxTableEntry* commands,
                                         const CFxTableEntry* events)
{
    // Holds just the end row, so a loop over it stops at once and needs no test for null.
    static const CFxTableEntry empty[] = {{0, nullptr, 0, 0}};
    switch (which) {
    case TableParameters: return parameters;
    case TableCommands: return commands;
    case TableEvents: return events;
    default: return empty;
    }
}

void CFxFactoryBlock::BindDevice(CDeviceLink* device, const CEventListener& deviceListener,
                                 std::initializer_list<SReplyHandler> handlers)
{
    if (!device)
        return;
    m_deviceListener = deviceListener;
    // The list is kept so that UnbindDevice can take back exactly what was registered. Binding
    // again without unbinding would replace it and lose the earlier entries.
    m_replyHandlers.assign(handlers.begin(), handlers.end());
    device->AddListener(m_deviceListener);
    for (const SReplyHandler& entry : m_replyHandlers)
        device->RegisterReplyHandler(entry.code, entry.handler);
}

// Pass the link that was given to BindDevice, while it still exists. With null nothing is taken
// back and the stored handlers remain.
void CFxFactoryBlock::UnbindDevice(CDeviceLink* device)
{
    if (!device)
        return;
    for (const SReplyHandler& entry : m_replyHandlers)
        device->UnregisterReplyHandler(entry.code, entry.handler);
    device->RemoveListener(m_deviceListener);
    m_replyHandlers.clear();
}
