#include "platform/RegistryStore.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/IniText.h"
#include "platform/MessageBox.h"
#include "platform/ProfileStore.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace
{
constexpr const char* kStorePath = "/Veltrion/Tessaro DFM/registry.ini";

struct SParsedStore
{
    CIniText text;
    bool loaded = false;
    CIniText::ELoad load = CIniText::ELoad::Missing;
    // The last write failed and the operator was told: told once until a write succeeds.
    bool failureTold = false;
};

bool WasRead(CIniText::ELoad load)
{
    return load == CIniText::ELoad::Loaded || load == CIniText::ELoad::Missing;
}

// The text as the file holds it now: kept while the file's stamp is the one of the last read or
// write, else read again.
void Refresh(SParsedStore& store, const std::string& path)
{
    if (!store.loaded || store.text.IsStale(path)) {
        store.load = store.text.ReadFile(path, CProfileStore::kMaxFileBytes);
        store.loaded = true;
    }
}

// The stores as last read, by path (tests move the stores between calls).
struct SStoreCache
{
    std::mutex mutex;
    std::map<std::string, SParsedStore> stores;
};

SStoreCache& StoreCache()
{
    static SStoreCache* cache = new SStoreCache;
    return *cache;
}

bool IsKeyOrSubkey(std::string_view section, std::string_view keyPath)
{
    if (CIniText::NamesEqual(section, keyPath))
        return true;
    return section.size() > keyPath.size() && section[keyPath.size()] == '\\'
           && CIniText::NamesEqual(section.substr(0, keyPath.size()), keyPath);
}

// Holds the store's advisory lock for its lifetime.
class CStoreLock
{
public:
    explicit CStoreLock(const std::string& storePath)
    {
        m_fd = ::open((storePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
            }
        }
    }
    ~CStoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CStoreLock(const CStoreLock&) = delete;
    CStoreLock& operator=(const CStoreLock&) = delete;

    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
} // namespace

CString CRegistryStore::GetFilePath() const
{
    return (m_store == User ? GetUserConfigFolder() : GetMachineConfigFolder()) + kStorePath;
}

template <typename Query>
BOOL CRegistryStore::Read(const Query& query) const
{
    const std::string path = GetFilePath().Str();
    SStoreCache& cache = StoreCache();
    std::lock_guard lock(cache.mutex);
    // Only a user's and a machine's store are in use at a time; tests move them per test.
    if (cache.stores.size() > 8 && cache.stores.find(path) == cache.stores.end())
        cache.stores.clear();
    SParsedStore& store = cache.stores[path];
    Refresh(store, path);
    return query(store.text) ? TRUE : FALSE;
}

template <typename Edit>
BOOL CRegistryStore::Modify(const Edit& edit)
{
    if (m_store != User)
        return FALSE;
    const std::string path = GetFilePath().Str();
    if (!CreateFolderPath(GetFolderOfPath(CString(path))))
        return FALSE;

    // Told without a lock held: the box's own loop may write values too.
    const auto tell = [&path](int error) {
        AppMessageBox(FileFailureText(WriteFailureOf(error), CString(path)), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    };
    int failure = 0;
    {
        SStoreCache& cache = StoreCache();
        std::lock_guard lock(cache.mutex);
        SParsedStore& store = cache.stores[path];
        // A read-only store is told as a failed write is, once until a write goes through.
        if (const int refusal = WriteRefusalOf(CString(path)); refusal != 0) {
            if (store.failureTold)
                return FALSE;
            store.failureTold = true;
            failure = refusal;
        }
    }
    if (failure != 0)
        return tell(failure);
    {
        SStoreCache& cache = StoreCache();
        std::lock_guard lock(cache.mutex);
        CStoreLock storeLock(path);
        if (!storeLock.IsHeld())
            return FALSE;
        // Under the lock the file is what it is now: kept as parsed while another program has not
        // written it since, so a value written meanwhile is kept and one write costs no parse.
        SParsedStore& store = cache.stores[path];
        Refresh(store, path);
        if (!WasRead(store.load)) {
            // A file that could not be read is not written over; the next call reads it again.
            store.loaded = false;
            return FALSE;
        }
        bool changed = false;
        try {
            changed = edit(store.text);
        }
        catch (...) {
            // The text may hold part of the edit: read again next time.
            store.loaded = false;
            throw;
        }
        if (!changed || store.text.WriteFile(path)) {
            store.failureTold = store.failureTold && !changed;
            return TRUE;
        }
        failure = errno;
        // The text holds the edit, the file does not.
        store.loaded = false;
        if (store.failureTold)
            return FALSE;
        store.failureTold = true;
    }
    return tell(failure);
}

BOOL CRegistryStore::KeyExists(const CString& keyPath) const
{
    return Read([&](const CIniText& text) { return text.HasSectionPath(keyPath.Str()); });
}

BOOL CRegistryStore::ValueExists(const CString& keyPath, const CString& name) const
{
    CString ignored;
    return QueryValue(keyPath, name, ignored);
}

BOOL CRegistryStore::QueryValue(const CString& keyPath, const CString& name, CString& value) const
{
    std::string found;
    if (!Read([&](const CIniText& text) { return text.GetValue(keyPath.Str(), name.Str(), found); }))
        return FALSE;
    value = CString(std::move(found));
    return TRUE;
}

BOOL CRegistryStore::SetValue(const CString& keyPath, const CString& name, const CString& value)
{
    if (CIniText::IsEmptyKeyName(name.Str()))
        return FALSE;
    return Modify([&](CIniText& text) { return text.SetValue(keyPath.Str(), name.Str(), value.Str()); });
}

BOOL CRegistryStore::DeleteValue(const CString& keyPath, const CString& name)
{
    return Modify([&](CIniText& text) { return text.DeleteKey(keyPath.Str(), name.Str()); });
}

BOOL CRegistryStore::DeleteKey(const CString& keyPath)
{
    const std::string key = CIniText::CleanSectionName(keyPath.Str());
    return Modify([&](CIniText& text) {
        bool changed = false;
        for (const std::string& section : text.GetSectionNames()) {
            if (IsKeyOrSubkey(section, key))
                changed = text.DeleteSection(section) || changed;
        }
        return changed;
    });
}

BOOL CRegistryStore::ReadValue(const CString& keyPath, const CString& name, CString& value)
{
    return CRegistryStore(User).QueryValue(keyPath, name, value)
           || CRegistryStore(Machine).QueryValue(keyPath, name, value);
}
