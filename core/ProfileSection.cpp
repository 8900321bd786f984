#include "core/ProfileSection.h"

#include "platform/AtomicFile.h"
#include "platform/FileFailure.h"
#include "platform/IniText.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
// Cached keys compare with case.
uint64_t KeyHash(const CStringValue& key)
{
    return CNameIndex::Hash(key.GetCString().Str());
}

// Section names match without case (ASCII), as the file matches them.
std::string FoldedName(const CStringValue& section)
{
    std::string name = section.GetCString().Str();
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

CStringValue InitialSection(const CStringValue& filePath)
{
    const CString& path = filePath.GetCString();
    return path.GetLength() < 4 ? path : path.Left(path.GetLength() - 4);
}
} // namespace

CProfileSection::CProfileSection(const CStringValue& filePath, uint64_t maxFileBytes)
    : m_section(InitialSection(filePath)), m_filePath(filePath), m_store(filePath.GetCString(), maxFileBytes),
      m_maxFileBytes(maxFileBytes)
{
    LoadSection();
}

CProfileSection::CProfileSection(const CStringValue& filePath, CProfileStore::EInMemory inMemory, std::string text)
    : m_section(InitialSection(filePath)), m_filePath(filePath), m_store(filePath.GetCString(), inMemory, std::move(text))
{
    LoadSection();
}

CProfileSection::~CProfileSection()
{
    Flush();
}

CStringValue CProfileSection::GetLoadError() const
{
    switch (m_store.GetLoadFailure()) {
    case CProfileStore::ELoadFailure::TooLarge: {
        CString text;
        text.Format("File larger than %llu MiB - ", static_cast<unsigned long long>(m_maxFileBytes >> 20));
        return CStringValue(text + m_filePath.GetCString());
    }
    case CProfileStore::ELoadFailure::NoMemory:
        return NoMemoryText(m_filePath);
    case CProfileStore::ELoadFailure::None:
    case CProfileStore::ELoadFailure::Unreadable:
        break;
    }
    return CStringValue();
}

CStringValue CProfileSection::NoMemoryText(const CStringValue& filePath)
{
    return CStringValue("Not enough memory to load - " + filePath.GetCString());
}

BOOL CProfileSection::IsWritable() const
{
    return m_store.IsInMemory() || CProfileStore::IsWritable(m_store.GetPath());
}

CStringValue CProfileSection::GetWriteError() const
{
    return m_failure.GetCString().IsEmpty() ? StoreFailureText() : m_failure;
}

CStringValue CProfileSection::StoreFailureText() const
{
    int error = m_store.GetWriteError();
    // Nothing failed yet: why IsWritable is FALSE, if it is.
    if (error == 0 && !m_store.IsInMemory())
        error = WriteRefusalOf(m_store.GetPath());
    if (error != CProfileStore::kNotRead)
        return CStringValue(FileFailureText(WriteFailureOf(error), m_store.GetWriteFailurePath(m_filePath.GetCString())));
    const CStringValue load = GetLoadError();
    return load.GetCString().IsEmpty() ? CStringValue(FileFailureText(EFileFailure::Unreadable, m_filePath.GetCString()))
                                       : load;
}

void CProfileSection::SetSection(const CStringValue& name)
{
    if (m_section.GetCString().CompareNoCase(name) == 0)
        return;
    ParkCache();
    m_section = name;
    if (!UnparkCache())
        LoadSection();
}

CStringValue CProfileSection::GetValue(const CStringValue& key, const CStringValue& defaultValue) const
{
    const int index = FindCachedKey(key);
    return index >= 0 ? m_entries[static_cast<size_t>(index)].value : defaultValue;
}

std::vector<std::pair<WORD, CStringValue>> CProfileSection::GetNumberedValues(const char* prefix, WORD count) const
{
    std::vector<std::pair<WORD, CStringValue>> values;
    const CStringValue base(prefix);
    for (WORD i = 0; i < count; ++i) {
        CStringValue value = GetValue(base + CStringValue(i));
        if (!value.GetCString().IsEmpty())
            values.emplace_back(i, std::move(value));
    }
    return values;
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
        StoreFailed();
        return FALSE;
    }
    WrittenThrough();

    if (index < 0 || !empty) {
        CacheValue(index, fileKey, fileValue);
    }
    else {
        m_entries.erase(m_entries.begin() + index);
        IndexCache();
    }
    return TRUE;
}

void CProfileSection::CacheValue(int index, CStringValue key, CStringValue value)
{
    if (index >= 0) {
        m_entries[static_cast<size_t>(index)].value = std::move(value);
        return;
    }
    // Room first, so the index cannot be left behind the entries.
    m_keyIndex.MakeRoomForOne();
    m_entries.push_back({std::move(key), std::move(value)});
    IndexEntry(m_entries.size() - 1);
}

void CProfileSection::SetValues(const std::vector<std::pair<CStringValue, CStringValue>>& entries)
{
    // An empty value may drop a key from the cache, which decides for the keys after it: those
    // go one by one.
    for (const auto& entry : entries) {
        if (entry.second.GetCString().IsEmpty()) {
            for (const auto& [key, value] : entries)
                Write(key, value, FALSE);
            return;
        }
    }
    // The cache keeps the names and values as the file receives them.
    std::vector<std::pair<CString, CString>> cleaned;
    cleaned.reserve(entries.size());
    for (const auto& [key, value] : entries) {
        CString fileKey(CIniText::CleanKeyName(key.GetCString().Str()));
        // The store refuses a key empty after cleaning.
        if (fileKey.IsEmpty())
            m_writeError = TRUE;
        else
            cleaned.emplace_back(std::move(fileKey), CString(CIniText::CleanValue(value.GetCString().Str())));
    }
    if (cleaned.empty())
        return;
    if (!m_store.SetValues(m_section.GetCString(), cleaned)) {
        StoreFailed();
        return;
    }
    WrittenThrough();
    for (auto& [fileKey, fileValue] : cleaned) {
        CStringValue key(std::move(fileKey));
        const int index = FindCachedKey(key);
        CacheValue(index, std::move(key), CStringValue(std::move(fileValue)));
    }
}

CStringValue CProfileSection::GetKeyAt(WORD index) const
{
    return index < m_entries.size() ? m_entries[index].key : CStringValue();
}

CStringValue CProfileSection::GetValueAt(WORD index) const
{
    return index < m_entries.size() ? m_entries[index].value : CStringValue();
}

BOOL CProfileSection::Flush()
{
    // A write refused at once leaves nothing pending, so the store alone would report success.
    if (!m_store.Flush())
        StoreFailed();
    return m_writeError ? FALSE : TRUE;
}

void CProfileSection::StoreFailed()
{
    m_writeError = TRUE;
    // The store's error is that of its last write, which a later one that passes clears.
    if (m_failure.GetCString().IsEmpty())
        m_failure = StoreFailureText();
}

void CProfileSection::WrittenThrough()
{
    // The cache may now differ from what a read would give (a key written in another case), and
    // every kept one is of an older text.
    m_cacheGeneration = kNoGeneration;
    m_parked.clear();
}

void CProfileSection::ParkCache()
{
    // Small sections are read again: cheap, and keeping them would hold a copy of the whole file.
    if (m_entries.size() < kParkedMinEntries || m_cacheGeneration == kNoGeneration ||
        m_cacheGeneration != m_store.GetGeneration()) {
        return;
    }
    SParked& parked = m_parked[FoldedName(m_section)];
    parked.entries = std::move(m_entries);
    parked.keyIndex = std::move(m_keyIndex);
    parked.generation = m_cacheGeneration;
    ClearCache();
}

BOOL CProfileSection::UnparkCache()
{
    const auto found = m_parked.find(FoldedName(m_section));
    if (found == m_parked.end())
        return FALSE;
    SParked parked = std::move(found->second);
    m_parked.erase(found);
    if (parked.generation != m_store.GetGeneration())
        return FALSE;
    m_entries = std::move(parked.entries);
    m_keyIndex = std::move(parked.keyIndex);
    m_cacheGeneration = parked.generation;
    return TRUE;
}

void CProfileSection::LoadSection()
{
    ClearCache();
    m_cacheGeneration = kNoGeneration;
    std::vector<std::pair<CString, CString>> entries;
    if (!m_store.GetEntries(m_section.GetCString(), entries, &m_cacheGeneration))
        return;
    // All the room at once: the entries then move in without failing.
    m_entries.reserve(entries.size());
    for (auto& [name, value] : entries)
        m_entries.push_back({CStringValue::Bounded(std::move(name)), CStringValue::Bounded(std::move(value))});
    IndexCache();
}

void CProfileSection::ClearCache()
{
    m_entries.clear();
    m_keyIndex.Clear();
}

void CProfileSection::IndexCache()
{
    m_keyIndex.Clear();
    m_keyIndex.Reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i)
        IndexEntry(i);
}

void CProfileSection::IndexEntry(size_t index)
{
    const std::string& text = m_entries[index].key.GetCString().Str();
    m_keyIndex.Insert(KeyHash(m_entries[index].key), index,
                      [&](size_t held) { return m_entries[held].key.GetCString().Str() == text; });
}

int CProfileSection::FindCachedKey(const CStringValue& key) const
{
    const std::string& text = key.GetCString().Str();
    const size_t found = m_keyIndex.Find(KeyHash(key), [&](size_t i) { return m_entries[i].key.GetCString().Str() == text; });
    return found == CNameIndex::npos ? -1 : static_cast<int>(found);
}
