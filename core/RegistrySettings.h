// CRegistrySettings: the per-user settings of the system in the registry, under the key
// "Software\" + company + "\" + product + "\" + section. Every value is stored as text; reads
// try the current user, then the machine; writes go to the current user.
#pragma once

#include "platform/String.h"

#include <utility>
#include <vector>

class CRegistrySettings
{
public:
    CRegistrySettings(const CString& company, const CString& product);
    virtual ~CRegistrySettings();

    // TRUE when the value can be read under the current user (the machine is not consulted).
    BOOL Exists(const CString& section, const CString& key) const;

    // The text read as a decimal number (0 when it does not begin with one). The machine is
    // consulted only when the current user's section key does not exist at all, so a value
    // missing from an existing user section gives the default.
    int GetInt(const CString& section, const CString& key, int defaultValue) const;
    // The current user's value, else the machine's when it is not empty, else the default.
    CString GetString(const CString& section, const CString& key, const CString& defaultValue) const;

    // Write under the current user, creating the key as needed; TRUE only when the value was
    // stored. Integers are stored as their "%d" text.
    BOOL SetInt(const CString& section, const CString& key, int value);
    BOOL SetString(const CString& section, const CString& key, const CString& value);
    // SetInt of every value of one section in one write of the store.
    BOOL SetInts(const CString& section, const std::vector<std::pair<CString, int>>& values);

private:
    CString GetKeyPath(const CString& section) const;

    CString m_company;
    CString m_product;
};
