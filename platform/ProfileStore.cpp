#include "platform/ProfileStore.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/IniText.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// What the write check depends on for one path: its identity, type, mode and owners, and its
// change time (any chmod, chown, ACL change or replacement moves it).
struct SNodeStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    int64_t changedNs = 0;
    int error = 0;   // errno of a stat that failed
    bool operator==(const SNodeStamp&) const = default;
};

// The stamps of folder and file, and the process's identity, when the write check last passed.
struct SWriteCheck
{
    bool passed = false;
    SNodeStamp folder, file;
    uid_t user = 0;
    gid_t userGroup = 0;
    bool operator==(const SWriteCheck&) const = default;
};
} // namespace

struct CProfileStore::SImage
{
    std::string path;     // the file as read and written
    std::string folder;   // its folder
    CIniText text;
    CIniText::ELoad load = CIniText::ELoad::Missing;
    uint64_t maxBytes = CProfileStore::kMaxFileBytes;   // the largest of the handles' limits
    bool dirty = false;      // changes not yet on disk
    bool detached = false;   // dropped by DiscardAll: never written
    bool inMemory = false;   // never read from or written to the disk
    int users = 0;
    SWriteCheck lastCheck;
    int checkHolds = 0;        // HoldWriteCheck depth
    bool heldPassed = false;   // a check passed since the outermost hold began
    uint64_t generation = 0;   // counts every change of text: a reload from disk or an edit
    int writeError = 0;        // why the last write or flush failed (GetWriteError)
    std::string failureFolder; // the folder that refused it; "" when the failure is the file's
};

namespace
{
struct SCache
{
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<CProfileStore::SImage>> images;
    ULONG writes = 0;
};

// Never destroyed, so handles living in static objects can still let go at program end; the
// images still open then are written by the exit handler.
SCache& Cache()
{
    static SCache* cache = [] {
        auto* created = new SCache;
        std::atexit([] { CProfileStore::FlushAll(); });
        return created;
    }();
    return *cache;
}

// One image per file: the folder is resolved (symbolic links, "..") when it exists, so two
// spellings of one path share an image.
std::string ImageKey(const CString& absolutePath)
{
    const std::string& path = absolutePath.Str();
    const size_t slash = path.rfind('/');
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(folder.c_str(), nullptr), std::free);
    if (!resolved)
        return path;
    std::string key(resolved.get());
    if (key == "/")
        key.clear();
    return key + path.substr(slash);
}

void Refresh(CProfileStore::SImage& image)
{
    if (!image.inMemory && !image.dirty && image.text.IsStale(image.path)) {
        image.load = image.text.ReadFile(image.path, image.maxBytes);
        ++image.generation;
    }
}

// Anything but a text read from the file, or no file, would lose the file's content on a
// rewrite.
bool WasRead(const CProfileStore::SImage& image)
{
    return image.load == CIniText::ELoad::Loaded || image.load == CIniText::ELoad::Missing;
}

SNodeStamp StampOf(const struct stat& st)
{
    SNodeStamp stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.mode = st.st_mode;
    stamp.owner = st.st_uid;
    stamp.group = st.st_gid;
    stamp.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

// Whether a flush could write the file: it was readable (or absent), an existing file may be
// written (WriteRefusalOf: the atomic write then finds its own way, in place where the folder
// takes no new file), and the folder of a file not there yet takes new files. Every write
// asks, so the access checks are skipped while folder and file show the same stamps as at the
// last check that passed; a folder that went away or cannot be reached any more fails its
// stat. The image's writeError says why it refused, 0 when it did not.
bool CanWrite(CProfileStore::SImage& image)
{
    if (image.inMemory)
        return true;
    // The last write fails or passes here, whatever an earlier one said.
    image.writeError = 0;
    image.failureFolder.clear();
    if (!WasRead(image)) {
        image.writeError = CProfileStore::kNotRead;
        return false;
    }
    if (image.checkHolds > 0 && image.heldPassed)
        return true;
    SWriteCheck check;
    struct stat st;
    if (const int folderResult = ::stat(image.folder.c_str(), &st); folderResult != 0 || !S_ISDIR(st.st_mode)) {
        image.writeError = folderResult != 0 ? errno : ENOTDIR;
        image.lastCheck = SWriteCheck();
        return false;
    }
    check.folder = StampOf(st);
    const int fileResult = ::stat(image.path.c_str(), &st);
    if (fileResult == 0)
        check.file = StampOf(st);
    check.file.error = fileResult == 0 ? 0 : errno;
    check.user = ::geteuid();
    check.userGroup = ::getegid();
    check.passed = true;
    int refusal = 0;
    if (!(image.lastCheck == check)) {
        const bool there = check.file.error != ENOENT && check.file.error != ENOTDIR;
        refusal = WriteRefusalOf(CString(image.path));
        if (refusal == 0 && !there && ::faccessat(AT_FDCWD, image.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
            refusal = errno;
            image.failureFolder = image.folder;
        }
    }
    const bool writable = refusal == 0;
    if (!writable)
        image.writeError = refusal;
    image.lastCheck = writable ? check : SWriteCheck();
    image.heldPassed = writable && image.checkHolds > 0;
    return writable;
}

bool FlushImage(SCache& cache, CProfileStore::SImage& image)
{
    if (!image.dirty || image.detached)
        return true;
    std::string failurePath;
    if (!image.text.WriteFile(image.path, &failurePath)) {
        image.writeError = errno;
        image.failureFolder = failurePath == image.path ? std::string() : failurePath;
        return false;
    }
    image.writeError = 0;
    image.failureFolder.clear();
    image.dirty = false;
    image.load = CIniText::ELoad::Loaded;
    ++cache.writes;
    return true;
}
} // namespace

CProfileStore::CProfileStore(const CString& path, uint64_t maxFileBytes) : m_path(GetAbsolutePath(path))
{
    SCache& cache = Cache();
    const std::string key = ImageKey(m_path);
    std::lock_guard lock(cache.mutex);
    auto found = cache.images.find(key);
    if (found == cache.images.end()) {
        // Complete before the cache holds it: memory running out on the way leaves no image
        // half made for the next user.
        auto image = std::make_shared<SImage>();
        image->path = key;
        image->folder = GetFolderOfPath(CString(key)).Str();
        image->maxBytes = maxFileBytes;
        image->load = image->text.ReadFile(key, maxFileBytes);
        found = cache.images.emplace(key, std::move(image)).first;
    }
    else if (SImage& image = *found->second; maxFileBytes > image.maxBytes) {
        image.maxBytes = maxFileBytes;
        if (image.load == CIniText::ELoad::TooLarge && !image.dirty) {
            image.load = image.text.ReadFile(image.path, maxFileBytes);
            ++image.generation;
        }
    }
    ++found->second->users;
    m_image = found->second;
}

CProfileStore::CProfileStore(const CString& path, EInMemory, std::string bytes) : m_path(GetAbsolutePath(path))
{
    // Shared with no other handle and never flushed: detached from the start.
    m_image = std::make_shared<SImage>();
    m_image->path = m_path.Str();
    m_image->folder = GetFolderOfPath(m_path).Str();
    m_image->inMemory = true;
    m_image->detached = true;
    m_image->users = 1;
    m_image->text.Adopt(std::move(bytes));
}

CProfileStore::~CProfileStore()
{
    SCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    if (--m_image->users > 0 || m_image->detached)
        return;
    // A failed write cannot be reported from here; callers that care flush first.
    FlushImage(cache, *m_image);
    cache.images.erase(m_image->path);
}

BOOL CProfileStore::IsInMemory() const
{
    return m_image->inMemory ? TRUE : FALSE;
}

CProfileStore::ELoadFailure CProfileStore::GetLoadFailure() const
{
    std::lock_guard lock(Cache().mutex);
    Refresh(*m_image);
    switch (m_image->load) {
    case CIniText::ELoad::Loaded:
    case CIniText::ELoad::Missing:
        return ELoadFailure::None;
    case CIniText::ELoad::TooLarge:
        return ELoadFailure::TooLarge;
    case CIniText::ELoad::NoMemory:
        return ELoadFailure::NoMemory;
    case CIniText::ELoad::Failed:
        break;
    }
    return ELoadFailure::Unreadable;
}

std::string CProfileStore::GetText() const
{
    std::lock_guard lock(Cache().mutex);
    return m_image->text.ToBytes();
}

BOOL CProfileStore::HasSection(const CString& section) const
{
    std::lock_guard lock(Cache().mutex);
    Refresh(*m_image);
    return m_image->text.HasSection(section.Str()) ? TRUE : FALSE;
}

BOOL CProfileStore::GetKeyNames(const CString& section, std::vector<CString>& names) const
{
    std::vector<std::string> found;
    {
        std::lock_guard lock(Cache().mutex);
        Refresh(*m_image);
        names.clear();
        if (!m_image->text.GetKeyNames(section.Str(), found))
            return FALSE;
    }
    names.reserve(found.size());
    for (std::string& name : found)
        names.emplace_back(std::move(name));
    return TRUE;
}

BOOL CProfileStore::FindValue(const CString& section, const CString& key, CString& value) const
{
    std::lock_guard lock(Cache().mutex);
    Refresh(*m_image);
    std::string found;
    if (!m_image->text.GetValue(section.Str(), key.Str(), found))
        return FALSE;
    value = CString(std::move(found));
    return TRUE;
}

uint64_t CProfileStore::GetGeneration() const
{
    std::lock_guard lock(Cache().mutex);
    Refresh(*m_image);
    return m_image->generation;
}

BOOL CProfileStore::GetEntries(const CString& section, std::vector<std::pair<CString, CString>>& entries,
                               uint64_t* generation) const
{
    std::vector<std::pair<std::string, std::string>> found;
    {
        std::lock_guard lock(Cache().mutex);
        Refresh(*m_image);
        if (generation)
            *generation = m_image->generation;
        entries.clear();
        if (!m_image->text.GetEntries(section.Str(), found))
            return FALSE;
    }
    entries.reserve(found.size());
    for (auto& [key, value] : found)
        entries.emplace_back(CString(std::move(key)), CString(std::move(value)));
    return TRUE;
}

CString CProfileStore::GetValue(const CString& section, const CString& key, const CString& defaultValue) const
{
    CString value;
    return FindValue(section, key, value) ? value : defaultValue;
}

BOOL CProfileStore::Write(const std::function<bool(CIniText&)>& edit)
{
    std::lock_guard lock(Cache().mutex);
    Refresh(*m_image);
    if (!CanWrite(*m_image))
        return FALSE;
    bool changed = false;
    try {
        changed = edit(m_image->text);
    }
    catch (...) {
        // Memory ran out partway (an edit of several keys): the text may hold part of it, so
        // what was read from it before is no longer known to hold, and the file takes it.
        m_image->dirty = true;
        ++m_image->generation;
        throw;
    }
    if (changed) {
        m_image->dirty = true;
        ++m_image->generation;
    }
    return TRUE;
}

BOOL CProfileStore::SetValue(const CString& section, const CString& key, const CString& value)
{
    if (CIniText::IsEmptyKeyName(key.Str()))
        return FALSE;
    return Write([&](CIniText& text) { return text.SetValue(section.Str(), key.Str(), value.Str()); });
}

BOOL CProfileStore::SetValues(const CString& section, const std::vector<std::pair<CString, CString>>& entries)
{
    bool refused = false;
    const CIniText::Edits edits = CIniText::EditsOf(entries, refused);
    if (!edits.empty() && !Write([&](CIniText& text) { return text.SetValues(section.Str(), edits); }))
        return FALSE;
    return refused ? FALSE : TRUE;
}

BOOL CProfileStore::DeleteKey(const CString& section, const CString& key)
{
    return Write([&](CIniText& text) { return text.DeleteKey(section.Str(), key.Str()); });
}

BOOL CProfileStore::DeleteSection(const CString& section)
{
    return Write([&](CIniText& text) { return text.DeleteSection(section.Str()); });
}

void CProfileStore::HoldWriteCheck(BOOL hold)
{
    std::lock_guard lock(Cache().mutex);
    if (hold) {
        // Only a check of this burst answers for it.
        if (m_image->checkHolds++ == 0)
            m_image->heldPassed = false;
    }
    else if (m_image->checkHolds > 0) {
        --m_image->checkHolds;
    }
}

BOOL CProfileStore::Flush()
{
    SCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    return FlushImage(cache, *m_image) ? TRUE : FALSE;
}

BOOL CProfileStore::HasUnflushedChanges() const
{
    std::lock_guard lock(Cache().mutex);
    return m_image->dirty ? TRUE : FALSE;
}

BOOL CProfileStore::IsWritable(const CString& path)
{
    return WriteRefusalOf(path) == 0 ? TRUE : FALSE;
}

int CProfileStore::GetWriteError() const
{
    std::lock_guard lock(Cache().mutex);
    return m_image->writeError;
}

CString CProfileStore::GetWriteFailurePath(const CString& path) const
{
    std::lock_guard lock(Cache().mutex);
    return m_image->failureFolder.empty() ? path : CString(m_image->failureFolder);
}

BOOL CProfileStore::FlushAll()
{
    SCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    bool ok = true;
    for (auto& [key, image] : cache.images)
        ok = FlushImage(cache, *image) && ok;
    return ok ? TRUE : FALSE;
}

void CProfileStore::DiscardAll()
{
    SCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    for (auto& [key, image] : cache.images) {
        image->detached = true;
        image->dirty = false;
    }
    cache.images.clear();
}

ULONG CProfileStore::GetFileWriteCount()
{
    SCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    return cache.writes;
}
