/*
 * Keeps handlers and update rules in two maps by command id and walks a route of targets to find
 * who answers. Running a command first settles its update state over the whole route, then looks
 * for a handler in a second walk.
 */
#include "platform/CmdTarget.h"

void CCmdTarget::SetCommandHandler(UINT id, Handler handler)
{
    if (handler)
        m_handlers[id] = std::move(handler);
    else
        m_handlers.erase(id);
}

void CCmdTarget::SetUpdateRule(UINT id, UpdateRule rule)
{
    if (rule)
        m_rules[id] = std::move(rule);
    else
        m_rules.erase(id);
}

BOOL CCmdTarget::UpdateCommand(CCmdUI& ui) const
{
    if (const auto rule = m_rules.find(ui.GetID()); rule != m_rules.end()) {
        // Copied: a rule may replace itself.
        const UpdateRule run = rule->second;
        run(&ui);
        return TRUE;
    }
    return HasCommandHandler(ui.GetID());
}

BOOL CCmdTarget::RunCommand(UINT id) const
{
    const auto handler = m_handlers.find(id);
    if (handler == m_handlers.end())
        return FALSE;
    // Copied: the handler may remove itself or destroy its target.
    const Handler run = handler->second;
    run();
    return TRUE;
}

void UpdateCommandOnRoute(std::span<CCmdTarget* const> route, CCmdUI& ui)
{
    for (CCmdTarget* target : route) {
        if (target && target->UpdateCommand(ui))
            return;
    }
    ui.Enable(FALSE);
}

BOOL RunCommandOnRoute(std::span<CCmdTarget* const> route, UINT id)
{
    CCmdUI ui(id);
    UpdateCommandOnRoute(route, ui);
    if (!ui.IsEnabled())
        return FALSE;
    // The target that enabled the command need not be the one that runs it: a rule on the first
    // target and a handler on the third work together.
    for (CCmdTarget* target : route) {
        if (target && target->HasCommandHandler(id))
            return target->RunCommand(id);
    }
    return FALSE;
}
