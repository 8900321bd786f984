// CRecentFileList: the most recently opened and saved files, newest first, kept in the
// registry store under a key as "File1", "File2", ... (written at every change). Shown in a
// menu as items of consecutive command ids: "&1 " + the path, "&" doubled, a path longer than
// the display limit as "/.../" + its longest tail of whole names that fits (at least the file
// name); an empty list is one disabled item with the placeholder text.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CMenu;

class CRecentFileList
{
public:
    static constexpr int kDisplayLength = 30;

    // keyPath: the registry key ("Software\...\Recent File List"); firstCommand: the first
    // item's id; placeholder: the empty list's text.
    CRecentFileList(const CString& keyPath, int size, UINT firstCommand, const char* placeholder);

    // Reads the list from the store (entries missing or empty are skipped).
    void ReadList();
    // The path first; a path already in the list moves there. Written at once.
    void Add(const CString& path);
    void Remove(int index);

    int GetSize() const { return m_size; }
    int GetCount() const { return static_cast<int>(m_paths.size()); }
    CString GetPath(int index) const;
    UINT GetFirstCommand() const { return m_firstCommand; }
    // The command's index in the list; -1 outside the list's ids.
    int IndexOfCommand(UINT id) const;

    // The menu text of the entry.
    CString GetMenuText(int index) const;
    // The entries in place of the list's items of the menu (or its placeholder); nothing when
    // the menu holds none of them.
    void UpdateMenu(CMenu* menu) const;
    // The path as the menu shows it, without number and "&" doubling.
    static CString Abbreviate(const CString& path, int maxLength = kDisplayLength);

private:
    void WriteList() const;

    CString m_keyPath;
    int m_size;
    UINT m_firstCommand;
    CString m_placeholder;
    std::vector<CString> m_paths;
};
