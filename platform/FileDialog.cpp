/*
 * Asks for a file to open or save and returns only a choice that passed its checks. DoModal gets
 * an answer from the installed responder or from RunQtDialog, takes over the filter index, splits
 * a multiple choice into paths and runs Accept on them; a refusal starts another round in the
 * folder of the refused path. The request in m_request is both the input of each round and its
 * memory between rounds. The results in m_paths and m_path change only when the whole choice is
 * accepted.
 */
#include "platform/FileDialog.h"

#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/ModalLoop.h"
#include "platform/ProfileStore.h"
#include "platform/QtText_p.h"
#include "platform/WinApp.h"
#include "platform/Wnd_p.h"

#include <QFileDialog>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include <utility>

namespace
{
FileDialogResponder g_responder;

// A failing stat, for whatever reason, counts as no folder here and as no file in IsFile. Links
// are followed.
bool IsFolder(const CString& path)
{
    struct stat info = {};
    return ::stat(path.GetString(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Anything that exists and is not a folder counts, a device too.
bool IsFile(const CString& path)
{
    struct stat info = {};
    return ::stat(path.GetString(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::vector<SFileDialogRequest::SFilter> ParseFilter(const char* filter)
{
    std::vector<SFileDialogRequest::SFilter> filters;
    if (!filter)
        return filters;
    std::vector<CString> fields(1);
    for (const char* at = filter; *at; ++at) {
        if (*at == '|')
            fields.emplace_back();
        else
            fields.back() += *at;
    }
    // "Text|*.txt||" splits into "Text", "*.txt", "" and "": the first pair becomes a filter and
    // the empty pair ends the list. A last name without a pattern is dropped.
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].IsEmpty() && fields[i + 1].IsEmpty())
            break;
        filters.push_back({fields[i], fields[i + 1]});
    }
    return filters;
}

std::vector<SFileDialogRequest::SFilter> ParseFilterList(const char* list)
{
    std::vector<SFileDialogRequest::SFilter> filters;
    if (!list)
        return filters;
    const char* at = list;
    while (*at) {
        SFileDialogRequest::SFilter filter;
        filter.name = at;
        at += std::strlen(at) + 1;
        filter.pattern = at;
        // With a missing pattern this already stands on the NUL that ends the list; stepping over
        // it would read past the end.
        if (*at)
            at += std::strlen(at) + 1;
        filters.push_back(filter);
    }
    return filters;
}

// The operator's dialog: Qt's widget dialog, in the modal loop; FALSE for Cancel.
BOOL RunQtDialog(CWnd* parent, const SFileDialogRequest& request, CString* chosen, int* filterIndex)
{
    QWidget* owner = parent ? WidgetOfWindow(parent->GetSafeHwnd()) : nullptr;
    QFileDialog dialog(owner ? owner->window() : nullptr, ToQString(request.title), PathToQString(request.initialDir));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The system checks the choice itself, with its own questions.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    const bool multiple = request.open && (request.flags & OFN_ALLOWMULTISELECT);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters;
    for (const SFileDialogRequest::SFilter& filter : request.filters) {
        CString patterns = filter.pattern;
        // Qt wants the patterns in parentheses with spaces between them: "Tables" with
        // "*.csv;*.txt" becomes "Tables (*.csv *.txt)".
        patterns.Replace(";", " ");
        // Most of the system's filter names already show their patterns ("... (*.lut)").
        const QString name = ToQString(filter.name);
        const QString shown = "(" + ToQString(patterns) + ")";
        filters << (name.contains(shown) ? name : name + " " + shown);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(request.filterIndex));
    }
    // A wildcard is left out of the name field; the constructor has already used its folder as the
    // starting one.
    if (!request.fileName.IsEmpty() && !CFileDialog::IsWildcard(request.fileName))
        dialog.selectFile(PathToQString(GetFileNameOfPath(request.fileName)));
    dialog.setWindowModality(Qt::ApplicationModal);
    CModalLoop loop(parent);
    // show does not wait, so the loop does: Run lasts until the dialog's finished signal ends it,
    // for OK and Cancel alike.
    QObject::connect(&dialog, &QDialog::finished, [&loop](int) { loop.End(); });
    dialog.show();
    loop.Run();
    dialog.hide();
    if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return FALSE;
    *chosen = CString();
    // Several paths are joined with "\n", which DoModal splits again.
    for (const QString& file : dialog.selectedFiles()) {
        if (!chosen->IsEmpty())
            *chosen += "\n";
        *chosen += PathFromQString(file);
        if (!multiple)
            break;
    }
    // Found by its shown text, so of two equal filters the first is reported. Without a match the
    // caller's index stays.
    const int selected = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (selected >= 0)
        *filterIndex = selected + 1;
    return TRUE;
}
} // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : m_parent(parent)
{
    m_request.open = openFileDialog;
    m_request.title = openFileDialog ? "Open" : "Save As";
    m_request.filters = ParseFilter(filter);
    m_request.fileName = fileName ? fileName : "";
    if (IsWildcard(m_request.fileName))
        m_request.initialDir = GetFolderOfPath(m_request.fileName);
    m_request.defaultExt = defaultExt ? defaultExt : "";
    m_request.flags = flags;
}

void CFileDialog::SetFilterList(const char* list)
{
    m_request.filters = ParseFilterList(list);
    m_request.filterIndex = 0;
}

BOOL CFileDialog::IsWildcard(const CString& fileName)
{
    const CString name = GetFileNameOfPath(fileName);
    return name.Find('*') >= 0 || name.Find('?') >= 0 ? TRUE : FALSE;
}

void CFileDialog::SetFilterIndex(int index)
{
    // With two filters, 2 is stored as 1, while 0 or 3 select the first. The filters must be set
    // before the index, as the range is checked against them and SetFilterList resets it.
    m_request.filterIndex = index >= 1 && index <= static_cast<int>(m_request.filters.size()) ? index - 1 : 0;
}

CString CFileDialog::GetFileName() const
{
    return GetFileNameOfPath(m_path);
}

CString CFileDialog::GetFileExt() const
{
    // "a.tar.gz" gives "gz"; a name without a dot, or ending in one, gives an empty text.
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

// The path is changed in place, so the caller stores the completed name. Completion has to come
// first because all later checks must look at the name that will really be used.
BOOL CFileDialog::Accept(CString& path)
{
    if (path.IsEmpty())
        return FALSE;
    // Any dot in the name counts as an extension: "table" becomes "table.csv" under a "*.csv"
    // filter, while "run.1" stays.
    if (!m_request.defaultExt.IsEmpty() && GetFileNameOfPath(path).Find('.') < 0)
        path += "." + GetCompletingExtension();
    const DWORD flags = m_request.flags;
    // A bare name has no folder part and is checked against the current directory.
    CString folder = GetFolderOfPath(path);
    if (folder.IsEmpty())
        folder = ".";
    if ((!m_request.open || (flags & OFN_PATHMUSTEXIST)) && !IsFolder(folder)) {
        ShowMessageBox(m_parent, FileNameText(path) + "\nThe folder does not exist.\nCheck the path and try again.",
                       m_request.title, MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    if (m_request.open) {
        if ((flags & OFN_FILEMUSTEXIST) && !IsFile(path)) {
            ShowMessageBox(m_parent, FileNameText(path) + "\nFile not found.\nCheck the file name and try again.", m_request.title,
                           MB_OK | MB_ICONWARNING);
            return FALSE;
        }
        return TRUE;
    }
    // Refused without a message box; the dialog just opens again.
    if (IsFolder(path))
        return FALSE;
    if (!IsFile(path))
        return TRUE;
    // Comes before the overwrite question, so the operator is not asked to replace a file that
    // would then be refused.
    if ((flags & OFN_NOREADONLYRETURN) && !CProfileStore::IsWritable(path)) {
        ShowMessageBox(m_parent, FileNameText(path) + "\nThis file is read-only.\nTry again with a different file name.",
                       m_request.title, MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    if (flags & OFN_OVERWRITEPROMPT)
        return ShowMessageBox(m_parent, FileNameText(path) + " already exists.\nDo you want to replace it?", m_request.title,
                              MB_YESNO | MB_ICONWARNING) == IDYES;
    return TRUE;
}

// "*.csv;*.txt" gives "csv". Without filters, or where the first pattern has no dot as in "*", the
// default extension is used.
CString CFileDialog::GetCompletingExtension() const
{
    const auto& filters = m_request.filters;
    const size_t index = static_cast<size_t>(m_request.filterIndex);
    if (index >= filters.size())
        return m_request.defaultExt;
    const CString& patterns = filters[index].pattern;
    const int end = patterns.Find(';');
    const CString first = end < 0 ? patterns : patterns.Left(end);
    const int dot = first.ReverseFind('.');
    const CString extension = dot < 0 ? CString() : first.Mid(dot + 1);
    // "*.*", "*" and the like name no one extension.
    if (extension.IsEmpty() || extension.Find('*') >= 0 || extension.Find('?') >= 0 || extension.Find('/') >= 0)
        return m_request.defaultExt;
    return extension;
}

CString CFileDialog::GetFolderOfPathText(const CString& path)
{
    return GetFolderOfPath(path);
}

INT_PTR CFileDialog::DoModal()
{
    CWnd* parent = m_parent ? m_parent : GetMainWnd();
    // Stays null when the parent has no window; the message boxes in Accept use the same parent.
    m_parent = parent && parent->GetSafeHwnd() ? parent : nullptr;
    for (;;) {
        CString chosen;
        // Copied: the responder may install another one while it answers.
        const FileDialogResponder responder = g_responder;
        BOOL answered = FALSE;
        int filterIndex = m_request.filterIndex + 1;
        if (responder) {
            // The responder runs inside a modal loop too, as the Qt dialog does.
            CModalLoop loop(m_parent);
            loop.Begin();
            answered = responder(m_request, &chosen, &filterIndex);
        } else {
            answered = RunQtDialog(m_parent, m_request, &chosen, &filterIndex);
        }
        if (!answered)
            return IDCANCEL;
        // Must come before Accept, as the completing extension depends on the filter just chosen.
        // It also keeps that filter selected if the dialog opens again.
        SetFilterIndex(filterIndex);
        std::vector<CString> paths;
        if (m_request.open && (m_request.flags & OFN_ALLOWMULTISELECT)) {
            size_t start = 0;
            const std::string& text = chosen.Str();
            // "/a/x\n/a/y" is cut at 4 and at its end, 9; start then becomes 10 and the loop ends.
            // Empty pieces are skipped, so an empty answer gives no paths and is refused.
            while (start <= text.size()) {
                const size_t end = std::min(text.find('\n', start), text.size());
                if (end > start)
                    paths.emplace_back(text.substr(start, end - start));
                start = end + 1;
            }
        } else {
            paths.push_back(chosen);
        }
        bool accepted = !paths.empty();
        for (CString& path : paths) {
            // After the first refusal the other paths are not checked, so at most one refusal is
            // shown per round. chosen becomes that single path, from which the next starting
            // folder is taken.
            if (accepted && !Accept(path)) {
                accepted = false;
                chosen = path;
            }
        }
        if (accepted) {
            m_paths = paths;
            m_path = paths.front();
            return IDOK;
        }
        // Refused: the dialog stays open on the operator's folder.
        m_request.initialDir = GetFolderOfPath(chosen);
    }
}

// Hands back the previous responder so that the caller can restore it; an empty one brings the Qt
// dialog back.
FileDialogResponder SetFileDialogResponder(FileDialogResponder responder)
{
    return std::exchange(g_responder, std::move(responder));
}
