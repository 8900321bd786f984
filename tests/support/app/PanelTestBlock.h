// CPanelTestBlock: a block that stands in for a real one (MeassureSystem or FeedbackControl in
// the dialogs' tests, TipScan or Spectroscopy in the tools' tests). It holds any parameter id
// the test stores, answers every command, and writes each SetValue ("Set <id> <typed text>",
// as "Set 15 L[5]") and command ("Execute <id>") to a log, in order.
#pragma once

#include "control/FxBlock.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CPanelTestBlock : public CFxBlock
{
public:
    CPanelTestBlock(DWORD kind, std::vector<std::string>& log) : CFxBlock(kind, "Test"), m_log(log) {}

    // Sets a value as a reply would, without a log line; notify announces it with 1003.
    void Store(int id, const CFxValue& value, bool notify = false)
    {
        m_values.insert_or_assign(id, value);
        if (notify)
            NotifyValue(id);
    }
    const CFxValue* Find(int id) const
    {
        const auto found = m_values.find(id);
        return found == m_values.end() ? nullptr : &found->second;
    }

    std::function<void(int command)> onExecute;

protected:
    void SetDefaults() override {}
    void SetParameter(int id, const CFxValue& value) override
    {
        CStringValue text;
        m_log.push_back("Set " + std::to_string(id) + " " + value.ToText(text).GetString());
        Store(id, value, true);
    }
    void GetParameter(CFxValue& out, int id) override
    {
        if (const CFxValue* value = Find(id))
            out = *value;
    }
    int ExecuteCommand(int commandId) override
    {
        m_log.push_back("Execute " + std::to_string(commandId));
        if (onExecute)
            onExecute(commandId);
        return 0;
    }
    void ParameterUnit(CString& out, int, int) override { out.Empty(); }
    const CFxTableEntry* NameTable(int which) override
    {
        static const CFxTableEntry events[] = {
            {10, "Event ten", 0, 0}, {15, "Event fifteen", 0, 0}, {16, "Event sixteen", 0, 0},
            {17, "Event seventeen", 0, 0}, {0, nullptr, 0, 0}};
        return which == TableEvents ? events : nullptr;
    }

private:
    std::vector<std::string>& m_log;
    std::map<int, CFxValue> m_values;
};
