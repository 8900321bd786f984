#include "core/ProfileSection.h"

#include "platform/IniText.h"

#include <memory>
#include <vector>

namespace
{
CStringValue InitialSection(const CStringValue& filePath)
{
    const CString& path = filePath.GetCString();
    return path.GetLength() < 4 ? path : path.Left(path.GetLength() - 4);
}
} // namespace

CProfileSection::CProfileSection(const CStringValue& filePath)
    : m_section(InitialSection(filePath)), m_filePath(filePath), m_store(filePath.GetCString())
{
    LoadSection();
}

CProfileSection::CProfileSection(const CStringValue& filePath, CProfileStore::EInMemory inMemory)
    : m_section(InitialSection(filePath)), m_filePath(filePath), m_store(filePath.GetCString(), inMemory)
{
    LoadSection();
}

CProfileSection::~CProfileSection()
{
    Flush();
    ClearCache();
}

BOOL CProfileSection::IsWritable() const
{
    return m_store.IsInMemory() || CProfileStore::IsWritable(m_store.GetPath());
}

void CProfileSection::SetSection(const CStringValue& name)
{
    if (m_section.GetCString().CompareNoCase(name) == 0)
        return;
    m_section = name;
    LoadSection();
}

CStringValue CProfileSection::GetValue(const CStringValue& key, const CStringValue& defaultValue) const
{
    const int index = FindCachedKey(key);
    return index >= 0 ? *TextAt(m_values, index) : defaultValue;
}

BOOL CProfileSection::Write(const CStringValue& key, const CStringValue& value, BOOL keepEmpty)
{
    // The cache keeps the names and values as the file receives them.
    const CStringValue fileKey = CString(CIniText::CleanKeyName(key.GetCString().Str()));
    const CStringValue fileValue = CString(CIniText::CleanValue(value.GetCString().Str()));
    const bool empty = value.GetCString().IsEmpty() && !keepEmpty;
    const int index = FindCachedKey(fileKey);
    if (index < 0 && empty)
        return TRUE;

    if (!m_store.SetValue(m_section.GetCString(), fileKey.GetCString(), fileValue.GetCString())) {
        m_writeError = TRUE;
        return FALSE;
    }

    if (index < 0) {
        m_keys.Insert(new CStringValue(fileKey));
        m_values.Insert(new CStringValue(fileValue));
        m_keyIndex.emplace(fileKey.GetCString().Str(), m_keys.GetCount() - 1);
    }
    else if (!empty) {
        *TextAt(m_values, index) = fileValue;
    }
    else {
        delete static_cast<CStringValue*>(m_keys.RemoveAt(index));
        delete static_cast<CStringValue*>(m_values.RemoveAt(index));
        IndexCache();
    }
    return TRUE;
}

CStringValue CProfileSection::GetKeyAt(WORD index) const
{
    const CStringValue* key = TextAt(m_keys, index);
    return key ? *key : CStringValue();
}

CStringValue CProfileSection::GetValueAt(WORD index) const
{
    const CStringValue* value = TextAt(m_values, index);
    return value ? *value : CStringValue();
}

BOOL CProfileSection::Flush()
{
    // A write refused at once leaves nothing pending, so the store alone would report success.
    if (!m_store.Flush())
        m_writeError = TRUE;
    return m_writeError ? FALSE : TRUE;
}

void CProfileSection::LoadSection()
{
    ClearCache();
    std::vector<std::pair<CString, CString>> entries;
    if (!m_store.GetEntries(m_section.GetCString(), entries))
        return;
    for (const auto& [name, value] : entries) {
        // Key and value join their lists together or not at all.
        auto key = std::make_unique<CStringValue>(name);
        auto text = std::make_unique<CStringValue>(value);
        m_keys.Insert(key.get());
        try {
            m_values.Insert(text.get());
        }
        catch (...) {
            m_keys.RemoveAt(m_keys.GetCount() - 1);
            throw;
        }
        key.release();
        text.release();
    }
    IndexCache();
}

void CProfileSection::ClearCache()
{
    for (int i = 0; i < m_keys.GetCount(); ++i)
        delete TextAt(m_keys, i);
    for (int i = 0; i < m_values.GetCount(); ++i)
        delete TextAt(m_values, i);
    m_keys.RemoveAll();
    m_values.RemoveAll();
    std::unordered_map<std::string, int>().swap(m_keyIndex);   // clear() keeps a large section's buckets
}

void CProfileSection::IndexCache()
{
    std::unordered_map<std::string, int>().swap(m_keyIndex);   // clear() keeps a large section's buckets
    for (int i = 0; i < m_keys.GetCount(); ++i)
        m_keyIndex.emplace(TextAt(m_keys, i)->GetCString().Str(), i);
}

int CProfileSection::FindCachedKey(const CStringValue& key) const
{
    const auto found = m_keyIndex.find(key.GetCString().Str());
    return found == m_keyIndex.end() ? -1 : found->second;
}

CStringValue* CProfileSection::TextAt(const CPointerList& list, int index)
{
    return static_cast<CStringValue*>(list.GetAt(index));
}
