/*
 * Builds menus from flat, depth-coded tables and keeps them, with the string table, in
 * process-wide maps keyed by id. LoadMenu turns a registered table into a tree of CMenu objects on
 * the first request and hands out that same object afterwards, so items checked, disabled,
 * inserted or deleted stay so until ResetMenus. Operations on one item go through FindItem, which
 * resolves a position or a command id. A table must be registered before its menu is loaded.
 */
#include "platform/Menu.h"

#include <algorithm>
#include <map>

namespace
{
// The maps are local statics, built on first use, so a registration made during static
// initialisation finds them ready whatever the order of the source files.
std::map<UINT, std::vector<SMenuTemplateItem>>& Templates()
{
    static std::map<UINT, std::vector<SMenuTemplateItem>> templates;
    return templates;
}

std::map<UINT, std::unique_ptr<CMenu>>& Instances()
{
    static std::map<UINT, std::unique_ptr<CMenu>> instances;
    return instances;
}

std::map<UINT, CString>& Strings()
{
    static std::map<UINT, CString> strings;
    return strings;
}

// Builds the items of one level from position on; returns the position after them.
size_t LoadLevel(CMenu& menu, std::span<const SMenuTemplateItem> items, size_t at, int depth)
{
    // An item shallower than this level ends it and is left to the caller. With depths 0, 1, 1, 0
    // the first item becomes a popup, the inner call takes items 1 and 2 and returns 3, and the
    // outer loop goes on with the last item.
    while (at < items.size() && items[at].depth >= depth) {
        const SMenuTemplateItem& item = items[at];
        // Only the depth of the next item makes a popup; the id such an item has in the table is
        // dropped.
        const bool hasChildren = at + 1 < items.size() && items[at + 1].depth > item.depth;
        if (hasChildren) {
            menu.AppendMenu(MF_POPUP, 0, item.text);
            CMenu* popup = menu.GetSubMenu(menu.GetMenuItemCount() - 1);
            at = LoadLevel(*popup, items, at + 1, item.depth + 1);
        } else {
            if (item.id == 0 && !item.text)
                menu.AppendMenu(MF_SEPARATOR);
            else
                menu.AppendMenu(0, item.id, item.text);
            ++at;
        }
    }
    return at;
}
} // namespace

UINT CMenu::GetMenuItemID(int position) const
{
    if (position < 0 || position >= GetMenuItemCount())
        return static_cast<UINT>(-1);
    const SItem& item = m_items[static_cast<size_t>(position)];
    return item.popup ? static_cast<UINT>(-1) : item.id;
}

CMenu* CMenu::GetSubMenu(int position) const
{
    if (position < 0 || position >= GetMenuItemCount())
        return nullptr;
    return m_items[static_cast<size_t>(position)].popup.get();
}

CString CMenu::GetMenuString(UINT item, UINT flags) const
{
    const SItem* found = FindItem(item, flags);
    return found ? found->text : CString();
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const
{
    const SItem* found = FindItem(item, flags);
    if (!found)
        return kMenuItemMissing;
    UINT state = 0;
    if (!found->enabled)
        state |= MF_GRAYED;
    if (found->checked)
        state |= MF_CHECKED;
    if (found->separator)
        state |= MF_SEPARATOR;
    if (found->popup)
        state |= MF_POPUP;
    return state;
}

UINT CMenu::EnableMenuItem(UINT item, UINT flags)
{
    SItem* found = FindItem(item, flags);
    if (!found)
        return kMenuItemMissing;
    const UINT previous = found->enabled ? MF_ENABLED : MF_GRAYED;
    // Either flag clears the one enabled state, so an item disabled with MF_DISABLED is later
    // reported as MF_GRAYED.
    found->enabled = (flags & (MF_GRAYED | MF_DISABLED)) == 0;
    return previous;
}

UINT CMenu::CheckMenuItem(UINT item, UINT flags)
{
    SItem* found = FindItem(item, flags);
    if (!found)
        return kMenuItemMissing;
    const UINT previous = found->checked ? MF_CHECKED : MF_UNCHECKED;
    found->checked = (flags & MF_CHECKED) != 0;
    return previous;
}

BOOL CMenu::DeleteMenu(UINT item, UINT flags)
{
    CMenu* holder = nullptr;
    SItem* found = FindItem(item, flags, &holder);
    if (!found)
        return FALSE;
    // The item may sit in a nested popup, so it is erased from the menu that holds it; its index
    // there is its distance from the start of that vector.
    holder->m_items.erase(holder->m_items.begin() + (found - holder->m_items.data()));
    return TRUE;
}

void CMenu::AppendMenu(UINT flags, UINT id, const char* text)
{
    InsertMenu(GetMenuItemCount(), flags, id, text);
}

void CMenu::InsertMenu(int position, UINT flags, UINT id, const char* text)
{
    SItem item;
    item.separator = (flags & MF_SEPARATOR) != 0;
    item.id = item.separator ? 0 : id;
    item.text = text ? text : "";
    item.enabled = (flags & (MF_GRAYED | MF_DISABLED)) == 0;
    item.checked = (flags & MF_CHECKED) != 0;
    // The new popup is empty; the caller fills it through GetSubMenu.
    if (flags & MF_POPUP)
        item.popup = std::make_unique<CMenu>();
    // A negative position inserts at the front.
    position = std::clamp(position, 0, GetMenuItemCount());
    m_items.insert(m_items.begin() + position, std::move(item));
}

void CMenu::TruncateMenu(int position)
{
    if (position >= 0 && position < GetMenuItemCount())
        m_items.erase(m_items.begin() + position, m_items.end());
}

// By position only this menu's own level is looked at; by command the search goes depth first in
// menu order. Popups and separators never match a command themselves. The returned pointer points
// into m_items, so inserting or deleting items there can invalidate it.
CMenu::SItem* CMenu::FindItem(UINT item, UINT flags, CMenu** holder)
{
    if (flags & MF_BYPOSITION) {
        if (item >= m_items.size())
            return nullptr;
        if (holder)
            *holder = this;
        return &m_items[item];
    }
    for (SItem& entry : m_items) {
        if (entry.popup) {
            if (SItem* inner = entry.popup->FindItem(item, flags, holder))
                return inner;
        } else if (!entry.separator && entry.id == item) {
            if (holder)
                *holder = this;
            return &entry;
        }
    }
    return nullptr;
}

const CMenu::SItem* CMenu::FindItem(UINT item, UINT flags) const
{
    return const_cast<CMenu*>(this)->FindItem(item, flags);
}

void CMenu::Load(std::span<const SMenuTemplateItem> items)
{
    m_items.clear();
    // The first item's depth counts as the top level, so a table need not start at 0.
    LoadLevel(*this, items, 0, items.empty() ? 0 : items.front().depth);
}

void RegisterMenuTemplate(UINT id, std::span<const SMenuTemplateItem> items)
{
    // The items are copied but their text pointers are not followed, so the strings must stay
    // valid until the menu is loaded.
    Templates()[id].assign(items.begin(), items.end());
}

CMenu* LoadMenu(UINT id)
{
    auto& instances = Instances();
    if (const auto found = instances.find(id); found != instances.end())
        return found->second.get();
    const auto table = Templates().find(id);
    // A miss is not remembered, so a later registration still takes effect.
    if (table == Templates().end())
        return nullptr;
    auto menu = std::make_unique<CMenu>();
    menu->Load(table->second);
    return instances.emplace(id, std::move(menu)).first->second.get();
}

void ResetMenus()
{
    // Pointers from LoadMenu dangle after this. Templates and strings stay, so the next LoadMenu
    // builds a fresh menu with its initial states.
    Instances().clear();
}

void RegisterString(UINT id, const char* text)
{
    Strings()[id] = text ? text : "";
}

CString LoadStringResource(UINT id)
{
    const auto found = Strings().find(id);
    return found != Strings().end() ? found->second : CString();
}

CString GetCommandPrompt(UINT id)
{
    const CString text = LoadStringResource(id);
    const int newline = text.Find('\n');
    // "Open a file\nOpen" has its newline at 11: the prompt is the first 11 characters, the tip
    // starts at 12. Without a newline the whole text is the prompt and the tip is empty.
    return newline < 0 ? text : text.Left(newline);
}

CString GetCommandTip(UINT id)
{
    const CString text = LoadStringResource(id);
    const int newline = text.Find('\n');
    return newline < 0 ? CString() : text.Mid(newline + 1);
}
