// CFileDialog: the modal open and save file dialogs, on Qt's widget file dialog run in the
// modal loop. The filter is the system's form "Name|*.ext|Name|*.ext||"; the first filter is
// selected unless another index (1-based) is set. The save form is titled "Save As" unless a
// title is given.
//
// The filter may also come as the common dialog's list (SetFilterList): "Name\0*.ext\0" per
// filter, ended by one more NUL. An initial file text whose name is a wildcard ("./*.*")
// opens the dialog in its folder with an empty name.
//
// The operator's choice is checked before the dialog closes, and a refused choice leaves it
// open: an open dialog with OFN_FILEMUSTEXIST wants an existing file, OFN_PATHMUSTEXIST an
// existing folder (always for the save form); a save dialog with OFN_NOREADONLYRETURN refuses
// a read-only file (CProfileStore::IsWritable FALSE) and with OFN_OVERWRITEPROMPT asks before
// an existing file is replaced (Yes/No). Refusals and the question are message boxes. Where a
// default extension is set, a name without an extension first gets the chosen filter's one
// (its first pattern's: "*.csv" gives ".csv"), the default extension for a filter such as "*.*";
// the checks then look at the completed name. Tests install a responder, which answers each
// attempt in place of the operator.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <vector>

class CWnd;

// Flags
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;   // open form: several files, "\n" between them
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_LONGNAMES = 0x00200000;

// What a file dialog asks: its form, title, filters, selection and start.
struct SFileDialogRequest
{
    struct SFilter
    {
        CString name;       // "Scan head calibration (*.tqh)"
        CString pattern;    // "*.tqh"
    };

    BOOL open = TRUE;
    CString title;
    std::vector<SFilter> filters;
    int filterIndex = 0;    // 0-based: the selected filter
    CString initialDir;     // also the folder of a wildcard initial text
    CString fileName;       // the initial file text, as given
    CString defaultExt;     // without the dot
    DWORD flags = 0;
};

class CFileDialog
{
public:
    CFileDialog(BOOL openFileDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);

    // IDOK with a checked choice, IDCANCEL when the operator gave up.
    INT_PTR DoModal();

    void SetTitle(const char* title) { m_request.title = title; }
    void SetInitialDir(const char* folder) { m_request.initialDir = folder; }
    // Replaces the filters by the common dialog's list: pairs of NUL-ended texts, the whole
    // ended by one more NUL. The selection goes back to the first filter.
    void SetFilterList(const char* list);
    // A file name whose name part holds '*' or '?'.
    static BOOL IsWildcard(const CString& fileName);
    // 1-based, as the system counts filters; out of range keeps the first.
    void SetFilterIndex(int index);
    const SFileDialogRequest& GetRequest() const { return m_request; }

    // The chosen file: its full path, its name with and without the folder, its extension.
    CString GetPathName() const { return m_path; }
    // With OFN_ALLOWMULTISELECT every chosen file (else the one), and their folder.
    const std::vector<CString>& GetPathNames() const { return m_paths; }
    CString GetFolderPath() const { return GetFolderOfPathText(m_path); }
    CString GetFileName() const;
    CString GetFileExt() const;
    // The 1-based index of the filter the choice was made with.
    int GetFilterIndex() const { return m_request.filterIndex + 1; }

private:
    // Checks the operator's choice (a name without an extension completed first); FALSE keeps
    // the dialog open.
    BOOL Accept(CString& path);
    // What completes a typed name: the chosen filter's first pattern's extension, the default
    // extension where that pattern names none ("*.*").
    CString GetCompletingExtension() const;

    static CString GetFolderOfPathText(const CString& path);

    CWnd* m_parent;
    SFileDialogRequest m_request;
    CString m_path;
    std::vector<CString> m_paths;
};

// Answers one attempt of the operator in place of the dialog: the chosen path and the 1-based
// filter it was chosen with (offered: the request's selection), or FALSE for Cancel. Called
// again while the choice is refused. Empty: the dialog is shown. Returns the previous responder.
using FileDialogResponder =
    std::function<BOOL(const SFileDialogRequest& request, CString* chosen, int* filterIndex)>;
FileDialogResponder SetFileDialogResponder(FileDialogResponder responder);
