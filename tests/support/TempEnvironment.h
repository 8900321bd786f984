// CTempEnvironment: a fresh temporary folder that stands in for the user's home for as long as
// the object lives. HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME, XDG_CONFIG_DIRS (the machine's
// configuration, so a test can place a machine registry store), TMPDIR and XDG_RUNTIME_DIR
// point into it and the current directory is its work folder. The destructor forgets the profile images, restores the
// variables and the current directory, and removes the folder with everything in it.
#pragma once

#include "platform/String.h"

#include <string>
#include <vector>

class CTempEnvironment
{
public:
    CTempEnvironment();
    ~CTempEnvironment();

    CTempEnvironment(const CTempEnvironment&) = delete;
    CTempEnvironment& operator=(const CTempEnvironment&) = delete;

    const CString& GetRoot() const { return m_root; }
    const CString& GetHome() const { return m_home; }                   // <root>/home
    const CString& GetConfigHome() const { return m_configHome; }       // <root>/home/.config
    const CString& GetDataHome() const { return m_dataHome; }           // <root>/home/.local/share
    const CString& GetMachineConfig() const { return m_machineConfig; } // <root>/xdg
    const CString& GetWorkFolder() const { return m_workFolder; }       // <root>/work, the current directory
    const CString& GetTempFolder() const { return m_tempFolder; }       // <root>/tmp, TMPDIR
    const CString& GetRuntimeFolder() const { return m_runtimeFolder; } // <root>/run, XDG_RUNTIME_DIR

private:
    struct SSavedVariable
    {
        std::string name;
        bool wasSet = false;
        std::string value;
    };

    void Point(const char* name, const CString& value);

    CString m_root, m_home, m_configHome, m_dataHome, m_machineConfig, m_workFolder, m_tempFolder, m_runtimeFolder;
    std::string m_savedDirectory;
    std::vector<SSavedVariable> m_saved;
};
