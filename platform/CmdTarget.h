// Command targets: handlers and update rules by command id, and the state a rule gives.
//
// A command travels a route of targets (a frame builds it: active view, document, document
// window, main frame, application). Its update state comes from the first target on the route
// that has a rule or a handler for the id: a rule decides, a handler alone means enabled and
// unchecked, and an id without either anywhere on the route is disabled. A command is carried
// out by the first handler on the route, and only when its update state is enabled.
#pragma once

#include "platform/Types.h"

#include <functional>
#include <span>
#include <unordered_map>

// What an update rule sets for one command id; the menu item or button applies it.
class CCmdUI
{
public:
    explicit CCmdUI(UINT id) : m_nID(id) {}

    void Enable(BOOL enable = TRUE) { m_enabled = enable != FALSE; }
    // 0 unchecked, 1 checked.
    void SetCheck(int check = 1) { m_check = check; }

    UINT GetID() const { return m_nID; }
    BOOL IsEnabled() const { return m_enabled; }
    int GetCheck() const { return m_check; }

private:
    UINT m_nID;
    bool m_enabled = true;
    int m_check = 0;
};

class CCmdTarget
{
public:
    using Handler = std::function<void()>;
    using UpdateRule = std::function<void(CCmdUI*)>;

    virtual ~CCmdTarget() = default;

    // Replaces a handler or rule of the same id; an empty function removes it.
    void SetCommandHandler(UINT id, Handler handler);
    void SetUpdateRule(UINT id, UpdateRule rule);

    BOOL HasCommandHandler(UINT id) const { return m_handlers.count(id) != 0; }
    BOOL HasUpdateRule(UINT id) const { return m_rules.count(id) != 0; }
    // TRUE when the target has a rule or a handler for the id: it decides the update state,
    // which goes into ui.
    BOOL UpdateCommand(CCmdUI& ui) const;
    // TRUE when it has a handler for the id, which ran.
    BOOL RunCommand(UINT id) const;

private:
    std::unordered_map<UINT, Handler> m_handlers;
    std::unordered_map<UINT, UpdateRule> m_rules;
};

// The update state of the id along the route (NULL entries are skipped); FALSE in ui when no
// target has a rule or handler for it.
void UpdateCommandOnRoute(std::span<CCmdTarget* const> route, CCmdUI& ui);
// Carries the command out along the route when its update state is enabled; TRUE when a
// handler ran.
BOOL RunCommandOnRoute(std::span<CCmdTarget* const> route, UINT id);
