// CRegistryStore: the registry of the system, kept in profile files (see IniText.h).
//
// The current user's store is $XDG_CONFIG_HOME/Veltrion/Tessaro DFM/registry.ini (default
// ~/.config), the machine's store the same path under the first folder of $XDG_CONFIG_DIRS
// (default /etc/xdg) and read only. A registry key is the section named by its path
// ("Software\Veltrion\Tessaro DFM\Serial"); a value is a key line of that section; values are
// text without a length limit. Key and value names are matched without regard to case. A key
// exists when its section does or when a section of one of its subkeys does.
//
// The environment is read at every call. Reads and writes keep the parsed file and read it again
// when it changed on disk (its stamp tells). Every write takes an advisory lock (flock on a
// lock in the user's runtime folder named by the store's folder, and on "registry.ini.lock"
// beside the store where that is or can be made: a settings folder that takes no new file is
// still locked), reads the file again if another program changed it, applies the change and
// replaces the store as a whole (CAtomicFile), so what another program wrote meanwhile survives
// and readers never see half a file. A write that fails at any step (the folder, a read-only
// store, the lock, a store that cannot be read, the file's write) leaves the file as it was and
// tells the operator which file and why (the folder, where the folder refused the file), once
// until a write succeeds again.
#pragma once

#include "platform/String.h"

#include <utility>
#include <vector>

class CIniText;

class CRegistryStore
{
public:
    enum EStore
    {
        User,
        Machine,
    };

    explicit CRegistryStore(EStore store) : m_store(store) {}

    EStore GetStore() const { return m_store; }
    CString GetFilePath() const;

    BOOL KeyExists(const CString& keyPath) const;
    BOOL ValueExists(const CString& keyPath, const CString& name) const;
    // FALSE (value untouched) when the key or the value is absent.
    BOOL QueryValue(const CString& keyPath, const CString& name, CString& value) const;

    // Writes go to the user's store only; on the machine's store they return FALSE. Creates the
    // store's folder, the file and the key as needed. CR and LF in a value become blanks, and a
    // value reads back without surrounding blanks.
    BOOL SetValue(const CString& keyPath, const CString& name, const CString& value);
    // SetValue of every value of one key in one write of the store, so the values go in
    // together and a large store is replaced once: FALSE when the write failed (nothing
    // written) or when a name is empty after cleaning (the others are written).
    BOOL SetValues(const CString& keyPath, const std::vector<std::pair<CString, CString>>& values);
    BOOL DeleteValue(const CString& keyPath, const CString& name);
    BOOL DeleteKey(const CString& keyPath);   // with its subkeys

    // The user's value, else the machine's.
    static BOOL ReadValue(const CString& keyPath, const CString& name, CString& value);

private:
    template <typename Edit>
    BOOL Modify(const Edit& edit);
    template <typename Query>
    BOOL Read(const Query& query) const;

    EStore m_store;
};
