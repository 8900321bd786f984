// CFileFilter: an exporter's list of file formats with its save dialog. It remembers the last
// file and the last chosen format in the registry ("Directories", name + "_LastFile" and
// name + "_LastFilter") from one run to the next.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <string>
#include <vector>

class CFileFormat;
class CWnd;

class CFileFilter
{
public:
    // The section of the remembered values, and the default extension of every format.
    static constexpr const char* kRegistrySection = "Directories";
    static constexpr const char* kDefaultExt = "dat";
    // The start when nothing is remembered: the working folder.
    static constexpr const char* kDefaultFile = "./";
    // The size of the dialog's file buffer, with its NUL.
    static constexpr int kFileBufferSize = 26000;

    CFileFilter() = default;
    virtual ~CFileFilter() = default;
    CFileFilter(const CFileFilter&) = delete;
    CFileFilter& operator=(const CFileFilter&) = delete;

    virtual CString GetName() const = 0;
    // The file dialog, owned by owner (NULL: the main window), for opening or saving; TRUE with
    // the file and format chosen, FALSE (nothing changed) when cancelled.
    virtual BOOL ChooseFile(CWnd* owner, BOOL open);
    virtual void AddFormat(const CString& description, const CString& mask);

    void SetFile(const CString& path) { m_lastFile = path; }
    CString GetFile() const { return m_lastFile; }
    int GetFormatIndex() const { return m_formatIndex; }
    int GetFormatCount() const { return static_cast<int>(m_descriptions.size()); }

    // "Description (mask)\0mask\0" per format, ended by one more NUL.
    std::string GetFilterText() const;
    // The dialog's first text: the last file, with "*.*" when it names only a folder.
    CString GetInitialText() const;

    // A stored format index outside the list becomes 0.
    void LoadLast();
    // Failures are ignored.
    void SaveLast() const;

private:
    std::vector<CString> m_descriptions;
    std::vector<CString> m_masks;
    CString m_lastFile;
    int m_formatIndex = 0;
};
