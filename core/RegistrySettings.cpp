/*
 * Keeps one program's settings as text values under a key path built from company, product and
 * section. Reads try the current user's store and fall back to the machine's, under rules that
 * differ between numbers and strings. Integers are written as decimal text and parsed back by
 * CStringValue, so a number and its text share one stored form. No store is held between calls:
 * each access makes its own CRegistryStore.
 */
#include "core/RegistrySettings.h"

#include "core/StringValue.h"
#include "platform/RegistryStore.h"

namespace
{
int ToNumber(const CString& text)
{
    return CStringValue(text).ToInt();
}
} // namespace

CRegistrySettings::CRegistrySettings(const CString& company, const CString& product)
    : m_company(company), m_product(product)
{
}

CRegistrySettings::~CRegistrySettings() = default;

CString CRegistrySettings::GetKeyPath(const CString& section) const
{
    return "Software\\" + m_company + "\\" + m_product + "\\" + section;
}

BOOL CRegistrySettings::Exists(const CString& section, const CString& key) const
{
    return CRegistryStore(CRegistryStore::User).ValueExists(GetKeyPath(section), key);
}

int CRegistrySettings::GetInt(const CString& section, const CString& key, int defaultValue) const
{
    const CString keyPath = GetKeyPath(section);
    CString text;
    // A value found here wins even when its text is no number: a stored "abc" reads as 0, not as
    // defaultValue.
    if (CRegistryStore(CRegistryStore::User).QueryValue(keyPath, key, text))
        return ToNumber(text);
    // Whether the user's key exists matters only for a value the machine has: asked only then,
    // as in a large store it costs a look at every key's path the first time.
    if (!CRegistryStore(CRegistryStore::Machine).QueryValue(keyPath, key, text)
        || CRegistryStore(CRegistryStore::User).KeyExists(keyPath))
        return defaultValue;
    return ToNumber(text);
}

CString CRegistrySettings::GetString(const CString& section, const CString& key, const CString& defaultValue) const
{
    const CString keyPath = GetKeyPath(section);
    CString text;
    // An empty text stored for the user is returned as it is, so it hides a machine value; an
    // empty machine value counts as missing and gives the default.
    if (CRegistryStore(CRegistryStore::User).QueryValue(keyPath, key, text))
        return text;
    if (CRegistryStore(CRegistryStore::Machine).QueryValue(keyPath, key, text) && !text.IsEmpty())
        return text;
    return defaultValue;
}

BOOL CRegistrySettings::SetInt(const CString& section, const CString& key, int value)
{
    return SetString(section, key, CStringValue(value).GetCString());
}

BOOL CRegistrySettings::SetString(const CString& section, const CString& key, const CString& value)
{
    return CRegistryStore(CRegistryStore::User).SetValue(GetKeyPath(section), key, value);
}

BOOL CRegistrySettings::SetInts(const CString& section, const std::vector<std::pair<CString, int>>& values)
{
    std::vector<std::pair<CString, CString>> texts;
    texts.reserve(values.size());
    for (const auto& [key, value] : values)
        texts.emplace_back(key, CStringValue(value).GetCString());
    return CRegistryStore(CRegistryStore::User).SetValues(GetKeyPath(section), texts);
}
