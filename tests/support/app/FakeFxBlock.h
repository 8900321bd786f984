// CFakeFxBlock: a function block for the framework's tests. Parameters: 1 "Long", 2 "Double"
// (unit "V"), 3 "DOut0" (bool), 4 "Vec" (units "um", "um", "nm"), 5 "HeadType" (long, read
// only), 6 "DataSet" (pointer, read only). Commands 1 "Start", 2 "Stop"; events 1 "Started",
// 2 "Finished". Every hook call is written to a log that may be shared by several blocks, as
// "<name>: <call>".
#pragma once

#include "control/FxBlock.h"
#include "core/ProfileSection.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// Serves the framework's hooks from an array of values indexed by parameter id and from fixed
// tables. Loading, connecting, disconnecting, defaults, accepted sets and commands first append a
// line to the log; reads, units and table lookups append none. SetParameter logs, stores and
// notifies, whereas Store touches the array alone. The log is held by reference, so it must
// outlive the block.
class CFakeFxBlock : public CFxFactoryBlock
{
public:
    // The ids index m_values directly and the parameter table as id - 1, so they must stay
    // contiguous from 1 and in the order of both.
    enum : int
    {
        ParamLong = 1,
        ParamDouble = 2,
        ParamDOut0 = 3,
        ParamVec = 4,
        ParamHeadType = 5,
        ParamDataSet = 6,
    };

    CFakeFxBlock(DWORD kind, const CStringValue& name, std::vector<std::string>& log)
        : CFxFactoryBlock(kind, name), m_log(log)
    {
    }

    // Run after the log line and before the base class's own work; an empty one is skipped.
    std::function<void()> onConnect;
    std::function<void()> onDisconnect;

    // Sets a value without a log line (the block's own doing, as a reply would).
    void Store(int id, const CFxValue& value) { m_values[static_cast<size_t>(id)] = value; }

    BOOL LoadParams(CProfileSection& profile, CStringValue section) override
    {
        // Logged first, so lines from hooks called during the load follow it.
        Record(std::string("Load ") + section.GetString());
        return CFxFactoryBlock::LoadParams(profile, section);
    }

    using CFxBlock::NotifyValue;

protected:
    BOOL Connect() override
    {
        Record("Connect");
        if (onConnect)
            onConnect();
        return CFxFactoryBlock::Connect();
    }
    BOOL Disconnect() override
    {
        Record("Disconnect");
        if (onDisconnect)
            onDisconnect();
        return CFxFactoryBlock::Disconnect();
    }
    void SetDefaults() override
    {
        Record("SetDefaults");
        // Replaces all values at once and notifies nobody.
        m_values = Defaults();
    }
    void SetParameter(int id, const CFxValue& value) override
    {
        // An id outside 1 to 6 is dropped without a log line; this check also guards both index
        // accesses below.
        if (id < ParamLong || id > ParamDataSet)
            return;
        CStringValue text;
        // The table has no entry for id 0: id 4 reads entry 3, "Vec".
        Record("Set " + std::string(NameTable(TableParameters)[id - 1].name) + "=" + value.ToText(text).GetString());
        // Stored before the notification, so a listener that reads the value back gets the new
        // one.
        m_values[static_cast<size_t>(id)] = value;
        NotifyValue(id);
    }
    void GetParameter(CFxValue& out, int id) override
    {
        // For an unknown id, out keeps what the caller put in it.
        if (id >= ParamLong && id <= ParamDataSet)
            out = m_values[static_cast<size_t>(id)];
    }
    int ExecuteCommand(int commandId) override
    {
        Record("Execute " + std::to_string(commandId));
        // The result depends on the command, so a test can recognise it: 2 gives 20.
        return commandId * 10;
    }
    void ParameterUnit(CString& out, int id, int component) override
    {
        if (id == ParamDouble)
            out = "V";
        else if (id == ParamVec)
            out = component == 2 ? "nm" : "um";
        else
            out.Empty();
    }
    const CFxTableEntry* NameTable(int which) override
    {
        // The 1 in the last column goes with the read-only parameters; SetParameter does not
        // consult it. The entry with a null name ends the table.
        static const CFxTableEntry parameters[] = {
            {ParamLong, "Long", CFxValue::KindLong, 0},
            {ParamDouble, "Double", CFxValue::KindDouble, 0},
            {ParamDOut0, "DOut0", CFxValue::KindBool, 0},
            {ParamVec, "Vec", CFxValue::KindVector, 0},
            {ParamHeadType, "HeadType", CFxValue::KindLong, 1},
            {ParamDataSet, "DataSet", CFxValue::KindPointer, 1},
            {0, nullptr, 0, 0},
        };
        static const CFxTableEntry commands[] = {{1, "Start", 0, 0}, {2, "Stop", 0, 0}, {0, nullptr, 0, 0}};
        static const CFxTableEntry events[] = {{1, "Started", 0, 0}, {2, "Finished", 0, 0}, {0, nullptr, 0, 0}};
        switch (which) {
        case TableParameters: return parameters;
        case TableCommands: return commands;
        case TableEvents: return events;
        default: return nullptr;
        }
    }

private:
    static std::array<CFxValue, 7> Defaults()
    {
        // The first value only fills slot 0; "Long" starts at the second.
        return {CFxValue(0L),    CFxValue(0L),    CFxValue(0.0), CFxValue(false), CFxValue(CVector3()),
                CFxValue(0L),    CFxValue(static_cast<void*>(nullptr))};
    }

    void Record(const std::string& line) { m_log.push_back(std::string(GetName().GetString()) + ": " + line); }

    std::vector<std::string>& m_log;
    std::array<CFxValue, 7> m_values = Defaults();  // by parameter id; 0 unused
};
