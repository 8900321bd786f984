// Menus from C++ tables, one instance per menu id, and the program's string table.
//
// A table lists items with their depth: depth 0 are the popups of the menu bar, an item is the
// popup of the items deeper than it that follow it. Id 0 without text is a separator. The text
// after "\t" is the item's key, shown at its right.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <memory>
#include <span>
#include <vector>

// Flags of GetMenuState, EnableMenuItem, CheckMenuItem and DeleteMenu
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT kMenuItemMissing = 0xFFFFFFFF;

struct SMenuTemplateItem
{
    int depth = 0;
    UINT id = 0;
    const char* text = nullptr;      // NULL with id 0: a separator
};

class CMenu
{
public:
    struct SItem
    {
        UINT id = 0;
        CString text;
        bool separator = false;
        bool enabled = true;
        bool checked = false;
        std::unique_ptr<CMenu> popup;
    };

    CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    // The item's id; 0 for a separator, -1 (as UINT) for a popup or a bad position.
    UINT GetMenuItemID(int position) const;
    CMenu* GetSubMenu(int position) const;
    // The item's whole text ("" for a separator or a bad position).
    CString GetMenuString(UINT item, UINT flags = MF_BYCOMMAND) const;
    // MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP bits; kMenuItemMissing when not there.
    UINT GetMenuState(UINT item, UINT flags = MF_BYCOMMAND) const;
    // The previous state; kMenuItemMissing when not there. By command the first item of the
    // id is meant, also inside popups.
    UINT EnableMenuItem(UINT item, UINT flags);
    UINT CheckMenuItem(UINT item, UINT flags);
    // Removes the item (with its popup) for good; FALSE when it is not there.
    BOOL DeleteMenu(UINT item, UINT flags = MF_BYCOMMAND);
    // Appends an item (a separator for MF_SEPARATOR).
    void AppendMenu(UINT flags, UINT id = 0, const char* text = nullptr);
    // Inserts one before the position (past the end: appends).
    void InsertMenu(int position, UINT flags, UINT id = 0, const char* text = nullptr);
    // Removes every item from position on.
    void TruncateMenu(int position);

    const std::vector<SItem>& Items() const { return m_items; }
    // The item (with the menu that holds it): by command, searched through the popups.
    SItem* FindItem(UINT item, UINT flags, CMenu** holder = nullptr);
    const SItem* FindItem(UINT item, UINT flags) const;

    // Builds the menu from a table (depth as above).
    void Load(std::span<const SMenuTemplateItem> items);

private:
    std::vector<SItem> m_items;
};

// Registers the table of a menu id (copied); a second registration replaces it for menus not
// loaded yet.
void RegisterMenuTemplate(UINT id, std::span<const SMenuTemplateItem> items);
// The one instance of the menu id, built from its table on first use; NULL without a table.
// It lives until the program ends or ResetMenus.
CMenu* LoadMenu(UINT id);
// Forgets every loaded instance (a new start of the program; no frame may show one then).
void ResetMenus();

// The string table: text by id. "" for an id without a string.
void RegisterString(UINT id, const char* text);
CString LoadStringResource(UINT id);
// The part before or after the first "\n" of the string of the id: the status-bar prompt and
// the tool tip.
CString GetCommandPrompt(UINT id);
CString GetCommandTip(UINT id);
