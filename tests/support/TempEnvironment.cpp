#include "tests/support/TempEnvironment.h"

#include "platform/Folders.h"
#include "platform/ProfileStore.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Removes a tree without following links; folders a test made read-only are opened up first.
void RemoveTree(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        if (DIR* dir = ::opendir(path.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    RemoveTree(path + "/" + entry->d_name);
            }
            ::closedir(dir);
        }
        ::rmdir(path.c_str());
    }
    else {
        ::unlink(path.c_str());
    }
}

void MakeFolder(const CString& folder)
{
    if (!CreateFolderPath(folder))
        throw std::runtime_error("cannot create test folder " + folder.Str() + ": " + std::strerror(errno));
}
} // namespace

CTempEnvironment::CTempEnvironment()
{
    std::string cwd(PATH_MAX, '\0');
    if (::getcwd(cwd.data(), cwd.size()))
        m_savedDirectory = cwd.c_str();

    // The platform's temporary folder: the member of the same name is still empty here.
    const std::string temp = ::GetTempFolder().Str();
    std::string name = temp + "/tessaro-test-XXXXXX";
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("cannot create a temporary folder in " + temp);
    // Resolved, so paths the system builds compare equal to these (TMPDIR may be a link).
    if (char* resolved = ::realpath(name.c_str(), nullptr)) {
        name = resolved;
        std::free(resolved);
    }
    m_root = CString(name);
    m_home = m_root + "/home";
    m_configHome = m_home + "/.config";
    m_dataHome = m_home + "/.local/share";
    m_machineConfig = m_root + "/xdg";
    m_workFolder = m_root + "/work";
    m_tempFolder = m_root + "/tmp";
    m_runtimeFolder = m_root + "/run";
    try {
        for (const CString* folder : {&m_configHome, &m_dataHome, &m_machineConfig, &m_workFolder, &m_tempFolder,
                                      &m_runtimeFolder})
            MakeFolder(*folder);
        // The runtime folder is the user's alone, as the session's is.
        ::chmod(m_runtimeFolder.GetString(), 0700);
        if (::chdir(m_workFolder.GetString()) != 0)
            throw std::runtime_error("cannot enter " + m_workFolder.Str());
    }
    catch (...) {
        RemoveTree(m_root.Str());
        throw;
    }

    CProfileStore::DiscardAll();
    Point("HOME", m_home);
    Point("XDG_CONFIG_HOME", m_configHome);
    Point("XDG_DATA_HOME", m_dataHome);
    Point("XDG_STATE_HOME", m_home + "/.local/state");
    Point("XDG_CONFIG_DIRS", m_machineConfig);
    Point("TMPDIR", m_tempFolder);
    Point("XDG_RUNTIME_DIR", m_runtimeFolder);
}

CTempEnvironment::~CTempEnvironment()
{
    // Images of files in this folder must not reach a later test (or be written after it).
    CProfileStore::DiscardAll();
    if (m_savedDirectory.empty() || ::chdir(m_savedDirectory.c_str()) != 0)
        (void)::chdir("/");
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->wasSet)
            ::setenv(it->name.c_str(), it->value.c_str(), 1);
        else
            ::unsetenv(it->name.c_str());
    }
    RemoveTree(m_root.Str());
}

void CTempEnvironment::Point(const char* name, const CString& value)
{
    SSavedVariable saved;
    saved.name = name;
    if (const char* old = std::getenv(name)) {
        saved.wasSet = true;
        saved.value = old;
    }
    m_saved.push_back(std::move(saved));
    ::setenv(name, value.GetString(), 1);
}
