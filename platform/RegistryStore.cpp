#include "platform/RegistryStore.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/IniText.h"
#include "platform/MessageBox.h"
#include "platform/ProfileStore.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// Opens a lock file for flock, made where it is missing; one the user may not write is opened
// for reading, which locks as well. -1 with errno set when it cannot be had; folderRefused:
// it is not there and the folder takes no new file.
int OpenLockFile(const std::string& path, bool& folderRefused)
{
    folderRefused = false;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        const int error = errno;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            folderRefused = errno == ENOENT;
            errno = error;
        }
    }
    return fd;
}

// Holds the store's advisory locks for its lifetime. Every program that writes the store takes
// the lock in its user's runtime folder, named by the store's folder (so every spelling of it
// meets one lock), and then "registry.ini.lock" beside the store where it is or can be made, in
// that order: a settings folder that takes no new file still has a lock, a folder that takes
// one again meets the programs that locked without it, and programs of other users or runtime
// folders meet beside the store.
class CStoreLock
{
public:
    explicit CStoreLock(const std::string& storePath)
    {
        struct stat folder;
        if (::stat(GetFolderOfPath(CString(storePath)).GetString(), &folder) == 0) {
            if (const std::string runtime = GetUserRuntimeFolder().Str(); !runtime.empty()) {
                m_runtimeFd = Take(runtime + "/tessaro-settings-" + std::to_string(folder.st_dev) + "-"
                                   + std::to_string(folder.st_ino) + ".lock");
            }
        }
        m_besideFd = Take(storePath + ".lock", &m_folderRefused);
        m_error = m_besideFd >= 0 || m_runtimeFd >= 0 ? 0 : errno != 0 ? errno : EIO;
    }
    ~CStoreLock()
    {
        for (const int fd : {m_besideFd, m_runtimeFd}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    CStoreLock(const CStoreLock&) = delete;
    CStoreLock& operator=(const CStoreLock&) = delete;

    bool IsHeld() const { return m_besideFd >= 0 || m_runtimeFd >= 0; }
    // Why no lock could be had: the system's error of the one beside the store.
    int GetError() const { return m_error; }
    // The store's folder refused the lock beside the store.
    bool IsFolderRefused() const { return !IsHeld() && m_folderRefused; }

private:
    static int Take(const std::string& path, bool* folderRefused = nullptr)
    {
        bool refused = false;
        const int fd = OpenLockFile(path, refused);
        if (folderRefused)
            *folderRefused = refused;
        while (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(fd);
                errno = error;
                return -1;
            }
        }
        return fd;
    }

    int m_runtimeFd = -1;
    int m_besideFd = -1;
    int m_error = 0;
    bool m_folderRefused = false;
};

// Applies the edit to the store and writes it; why not, in the operator's words, and what the
// failure names (named: the store, or its folder where the folder refused the file). wrote:
// the edit changed the text and the file took it.
template <typename Edit>
EFileFailure SaveStore(const std::string& path, SParsedStore& store, const Edit& edit, bool& wrote, std::string& named)
{
    wrote = false;
    named = path;
    errno = 0;
    if (!CreateFolderPath(GetFolderOfPath(CString(path))))
        return WriteFailureOf(errno != 0 && errno != EEXIST ? errno : ENOTDIR);
    // A read-only store is refused as the plain write would be.
    if (const int refusal = WriteRefusalOf(CString(path)); refusal != 0)
        return WriteFailureOf(refusal);
    CStoreLock storeLock(path);
    if (!storeLock.IsHeld()) {
        if (storeLock.IsFolderRefused())
            named = GetFolderOfPath(CString(path)).Str();
        return WriteFailureOf(storeLock.GetError());
    }
    // Under the lock the file is what it is now: kept as parsed while another program has not
    // written it since, so a value written meanwhile is kept and one write costs no parse.
    Refresh(store, path);
    if (!WasRead(store.load)) {
        // A file that could not be read is not written over; the next call reads it again.
        store.loaded = false;
        return ::access(path.c_str(), R_OK) != 0 ? ReadFailureOf(errno) : EFileFailure::Unreadable;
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
    if (!changed)
        return EFileFailure::None;
    if (store.text.WriteFile(path, &named)) {
        wrote = true;
        return EFileFailure::None;
    }
    const int error = errno;
    // The text holds the edit, the file does not.
    store.loaded = false;
    // A failure without the system's word for it is still one.
    return error != 0 ? WriteFailureOf(error) : EFileFailure::Unwritable;
}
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
    EFileFailure failure = EFileFailure::None;
    std::string named;
    {
        SStoreCache& cache = StoreCache();
        std::lock_guard lock(cache.mutex);
        SParsedStore& store = cache.stores[path];
        bool wrote = false;
        failure = SaveStore(path, store, edit, wrote, named);
        if (failure == EFileFailure::None) {
            store.failureTold = store.failureTold && !wrote;
            return TRUE;
        }
        // Told once until a write goes through.
        if (store.failureTold)
            return FALSE;
        store.failureTold = true;
    }
    // Told without a lock held: the box's own loop may write values too.
    AppMessageBox(FileFailureText(failure, CString(named)), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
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

BOOL CRegistryStore::SetValues(const CString& keyPath, const std::vector<std::pair<CString, CString>>& values)
{
    bool refused = false;
    const CIniText::Edits edits = CIniText::EditsOf(values, refused);
    if (!edits.empty() && !Modify([&](CIniText& text) { return text.SetValues(keyPath.Str(), edits); }))
        return FALSE;
    return refused ? FALSE : TRUE;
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
