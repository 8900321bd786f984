/*
 * Keeps a most-recent-first list of paths in memory, stores it as registry values File1, File2 and
 * so on, and shows it as a run of menu commands. Add and Remove write the registry at once, while
 * the menu changes only when UpdateMenu is called. Index i stands for the same entry throughout:
 * value File(i + 1), command m_firstCommand + i and menu number i + 1.
 */
#include "platform/RecentFileList.h"

#include "platform/Menu.h"
#include "platform/RegistryStore.h"
#include "platform/TextCodec.h"

#include <algorithm>

// A size below 1 becomes 1, so the command range always has an id for the placeholder. Nothing is
// loaded until ReadList.
CRecentFileList::CRecentFileList(const CString& keyPath, int size, UINT firstCommand, const char* placeholder)
    : m_keyPath(keyPath), m_size(std::max(1, size)), m_firstCommand(firstCommand), m_placeholder(placeholder)
{
}

void CRecentFileList::ReadList()
{
    m_paths.clear();
    for (int i = 1; i <= m_size; ++i) {
        CString name;
        name.Format("File%d", i);
        CString path;
        // Missing, empty and repeated values are skipped and later ones move up: File1 and File3
        // alone become indexes 0 and 1.
        if (CRegistryStore::ReadValue(m_keyPath, name, path) && !path.IsEmpty() &&
            std::find(m_paths.begin(), m_paths.end(), path) == m_paths.end())
            m_paths.push_back(path);
    }
}

void CRecentFileList::WriteList() const
{
    CRegistryStore store(CRegistryStore::User);
    for (int i = 1; i <= m_size; ++i) {
        CString name;
        name.Format("File%d", i);
        // Values past the end are deleted, or a removed path would return with the next ReadList.
        if (i <= GetCount())
            store.SetValue(m_keyPath, name, m_paths[static_cast<size_t>(i - 1)]);
        else if (store.ValueExists(m_keyPath, name))
            store.DeleteValue(m_keyPath, name);
    }
}

void CRecentFileList::Add(const CString& path)
{
    if (path.IsEmpty())
        return;
    // A path already listed moves to the front instead of appearing twice.
    std::erase(m_paths, path);
    m_paths.insert(m_paths.begin(), path);
    if (GetCount() > m_size)
        m_paths.resize(static_cast<size_t>(m_size));
    WriteList();
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    m_paths.erase(m_paths.begin() + index);
    WriteList();
}

CString CRecentFileList::GetPath(int index) const
{
    return index >= 0 && index < GetCount() ? m_paths[static_cast<size_t>(index)] : CString();
}

int CRecentFileList::IndexOfCommand(UINT id) const
{
    // Tests against the capacity, not the current count, so the placeholder's id matches too;
    // GetPath then returns an empty string.
    if (id < m_firstCommand || id >= m_firstCommand + static_cast<UINT>(m_size))
        return -1;
    return static_cast<int>(id - m_firstCommand);
}

CString CRecentFileList::Abbreviate(const CString& path, int maxLength)
{
    if (path.GetLength() <= maxLength)
        return path;
    static constexpr const char* kEllipsis = "/.../";
    const std::string& text = path.Str();
    const size_t nameStart = text.find_last_of('/') == std::string::npos ? 0 : text.find_last_of('/') + 1;
    // The longest tail of whole names that fits; the name alone when none does.
    for (size_t slash = text.find('/', 1); slash != std::string::npos && slash < nameStart; slash = text.find('/', slash + 1)) {
        const std::string tail = text.substr(slash + 1);
        // The 5 is the length of "/.../". With maxLength 16, "/home/user/docs/a.txt" fails at
        // "user/docs/a.txt" (15 + 5) and becomes "/.../docs/a.txt" (10 + 5).
        if (static_cast<int>(tail.size() + 5) <= maxLength)
            return CString(kEllipsis + tail);
    }
    // The name is never cut, so this result can exceed maxLength.
    return CString(kEllipsis + text.substr(nameStart));
}

CString CRecentFileList::GetMenuText(int index) const
{
    std::string shown;
    const CString abbreviated = FileNameText(Abbreviate(GetPath(index)));
    for (char c : abbreviated.Str()) {
        shown += c;
        // A single & would mark a mnemonic in the menu; doubled, it shows as itself.
        if (c == '&')
            shown += '&';
    }
    CString text;
    text.Format("&%d ", index + 1);
    return text + CString(shown);
}

void CRecentFileList::UpdateMenu(CMenu* menu) const
{
    if (!menu)
        return;
    CMenu* holder = nullptr;
    for (int i = 0; i < m_size && !holder; ++i)
        menu->FindItem(m_firstCommand + static_cast<UINT>(i), MF_BYCOMMAND, &holder);
    if (!holder)
        return;
    // Must be found before the deletions below, which remove the items that mark the place.
    int position = -1;
    for (int i = 0; i < holder->GetMenuItemCount(); ++i) {
        if (IndexOfCommand(holder->GetMenuItemID(i)) >= 0) {
            position = i;
            break;
        }
    }
    for (int i = 0; i < m_size; ++i) {
        while (holder->DeleteMenu(m_firstCommand + static_cast<UINT>(i), MF_BYCOMMAND)) {
        }
    }
    if (m_paths.empty()) {
        // The placeholder takes the first command id, so the next update can find this place
        // again.
        holder->InsertMenu(position, MF_GRAYED, m_firstCommand, m_placeholder.GetString());
        return;
    }
    for (int i = 0; i < GetCount(); ++i)
        holder->InsertMenu(position + i, MF_ENABLED, m_firstCommand + static_cast<UINT>(i), GetMenuText(i).GetString());
}
