// TessaroApp: documents, the command line and the hand-over of a file from a second start.
#include "app/TessaroApp.h"
#include "app/TessaroAppShared.h"

#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/TessaroDoc.h"
#include "core/RegistrySettings.h"
#include "platform/Document.h"
#include "platform/FileDialog.h"
#include "platform/Folders.h"
#include "platform/InstanceChannel.h"
#include "platform/RecentFileList.h"

#include <cstdio>

using namespace TessaroAppShared;

// Decides at start-up whether this process goes on or hands its file to one already running; the
// rest opens, creates and remembers documents. Paths reach OpenDocumentFile from the file dialog,
// the recent list and the queue m_handedOver, which OnFileReceived fills and OpenHandedOver
// empties outside nested loops. m_instanceServer links the steps: it stays set here when this
// process is to serve, HoldHandOvers pauses or resumes it, and EndHandOvers drops it once no file
// is waiting. A TRUE result means that this start ends with the value put in exitCode.
BOOL TessaroApp::ForwardToRunningInstance(int* exitCode)
{
    const std::vector<CString> arguments = m_commandLineSet ? m_commandLine : GetArguments();
    CString file;
    // Quietly: a start that goes on parses them again and says what it ignores then.
    ParseCommandLine(arguments, &file, false);
    // ParseCommandLine has already put the name through GetAbsolutePath, so a missing leading
    // slash means that no absolute path could be made. An empty name passes, because a start
    // without a file also takes part in the election.
    if (!file.IsEmpty() && file[0] != '/') {
        // Handed over, the name would be taken in the other program's working folder.
        std::fprintf(stderr, "Tessaro: cannot find the working folder for %s\n", file.GetString());
        if (exitCode)
            *exitCode = 1;
        return TRUE;
    }
    if (exitCode)
        *exitCode = 0;
    CString refused;
    // An empty folder together with a filled refused means a folder was found but rejected. This
    // only warns: the election below still runs and decides whether the start goes on.
    if (CInstanceServer::GetRuntimeFolder(&refused).IsEmpty() && !refused.IsEmpty())
        std::fprintf(stderr, "Tessaro: %s is not a private folder of this user: no file is handed to a running program\n",
                     refused.GetString());
    CString tooLong;
    const CString socket = CInstanceServer::GetSocketPath(&tooLong);
    // tooLong alone does not mean failure. With an empty socket there is no path to use, while a
    // filled socket is a shorter replacement and only the change is reported.
    if (!tooLong.IsEmpty() && socket.IsEmpty())
        std::fprintf(stderr, "Tessaro: the socket path %s is too long for a socket address: no file is handed to a running program\n",
                     tooLong.GetString());
    else if (!tooLong.IsEmpty())
        std::fprintf(stderr, "Tessaro: the socket path %s is too long for a socket address: %s is used instead\n",
                     tooLong.GetString(), socket.GetString());
    m_instanceServer = std::make_unique<CInstanceServer>();
    // Only the Server result keeps m_instanceServer. The other results reset it, and a null
    // pointer is what later tells HoldHandOvers and EndHandOvers that there is nothing to hold or
    // close.
    switch (m_instanceServer->Elect(socket, file)) {
    case CInstanceServer::EElection::Server:
        // Starts of the same moment wait until this one serves, at the end of its start-up.
        return FALSE;
    case CInstanceServer::EElection::Alone:
        m_instanceServer.reset();
        return FALSE;
    case CInstanceServer::EElection::HandedOver:
        break;
    }
    m_instanceServer.reset();
    // This start ends here, so it says now what it ignored.
    ParseCommandLine(arguments, nullptr);
    return TRUE;
}

void TessaroApp::HoldHandOvers(BOOL hold)
{
    if (!m_instanceServer)
        return;
    if (hold)
        m_instanceServer->Hold();
    else
        m_instanceServer->Release();
}

// Returns TRUE when the program may finish closing and FALSE when a handed-over file still has to
// be opened. After FALSE the server is still there, so the caller has to keep the program running.
BOOL TessaroApp::EndHandOvers()
{
    // A start told its file was taken has ended: the file opens here, whatever the close said.
    if (!m_handedOver.empty()) {
        // The close may have put the hand-overs on hold, so they are released before the program
        // carries on.
        HoldHandOvers(FALSE);
        return FALSE;
    }
    // CloseUnlessTaken can refuse even though the queue above was empty, namely when a file was
    // taken but has not yet come through OnFileReceived.
    if (m_instanceServer && !m_instanceServer->CloseUnlessTaken())
        return FALSE;
    m_instanceServer.reset();
    return TRUE;
}

// The path is queued before anything is opened, so that EndHandOvers sees it even when
// OpenHandedOver has to put the work off.
void TessaroApp::OnFileReceived(const CString& path)
{
    m_handedOver.push_back(path);
    OpenHandedOver();
}

void TessaroApp::OpenHandedOver()
{
    // A file arriving under a modal dialog or a pump would load under it.
    if (IsInNestedLoop()) {
        // The flag keeps one deferred call outstanding however many files arrive. Three files
        // under one dialog queue three paths but a single call, whose loop then opens all three.
        if (!m_handedOverDeferred) {
            m_handedOverDeferred = true;
            DeferToTopLevel([this] {
                // Cleared before the retry, so that the retry can defer itself again if it still
                // finds a nested loop.
                m_handedOverDeferred = false;
                OpenHandedOver();
            });
        }
        return;
    }
    while (!m_handedOver.empty()) {
        // The path is copied and taken off the queue before it is opened. A call that re-enters
        // while the document loads then cannot open the same entry twice, and the erase does not
        // invalidate the name in use.
        const CString path = m_handedOver.front();
        m_handedOver.erase(m_handedOver.begin());
        OpenDocumentFile(path);
        if (CMainFrame* frame = GetMainFrame()) {
            if (!frame->IsWindowVisible())
                frame->ShowWindow(SW_SHOW);
            frame->BringWindowToTop();
        }
    }
}

// Finds the first non-empty argument that is not a switch and returns FileOpen for it, or FileNew
// when there is none. For "-q", "--", "-a.dat", "b.dat" the first is ignored, the second ends the
// switches, "-a.dat" becomes the file and "b.dat" is passed over without a message. A null file
// pointer is allowed when only the result or the messages matter.
int TessaroApp::ParseCommandLine(const std::vector<CString>& arguments, CString* file, bool reportIgnored)
{
    CString named;
    bool switches = true;
    for (const CString& argument : arguments) {
        if (switches && argument == "--") {
            switches = false;
            continue;
        }
        if (switches && argument.GetLength() > 0 && argument[0] == '-') {
            if (reportIgnored)
                std::fprintf(stderr, "Tessaro: the switch %s is ignored\n", argument.GetString());
            continue;
        }
        if (named.IsEmpty() && !argument.IsEmpty())
            named = GetAbsolutePath(argument);
    }
    if (file)
        *file = named;
    return named.IsEmpty() ? FileNew : FileOpen;
}

TessaroView* TessaroApp::NewDocumentView()
{
    return CChildFrame::OpenDocument(GetMainFrame());
}

int TessaroApp::GetDocumentCount() const
{
    return m_docTemplate ? m_docTemplate->GetDocumentCount() : 0;
}

TessaroDoc* TessaroApp::GetDocument(int index) const
{
    return m_docTemplate ? dynamic_cast<TessaroDoc*>(m_docTemplate->GetDocument(index)) : nullptr;
}

// Returns null when the template or the main frame is missing, so callers need no check of their
// own. An empty path goes on unchanged, since that is how OnFileNew asks for a new document; a
// path made absolute would no longer be empty.
CDocument* TessaroApp::OpenDocumentFile(const CString& path)
{
    if (!m_docTemplate || !GetMainFrame())
        return nullptr;
    return m_docTemplate->OpenDocumentFile(path.IsEmpty() ? path : GetAbsolutePath(path));
}

void TessaroApp::OnFileNew()
{
    OpenDocumentFile(CString());
}

void TessaroApp::OnFileOpen()
{
    if (!m_docTemplate)
        return;
    const CString extension = m_docTemplate->GetDocString(CDocTemplate::filterExt);
    std::string filters = m_docTemplate->GetDocString(CDocTemplate::filterName).Str();
    // The filter list is made of pairs of strings, each ended by a null, with one more null at the
    // end. The two nulls are added by hand and c_str() supplies the closing one, so the text must
    // stay in a std::string that keeps embedded nulls.
    filters += '\0';
    filters += "*" + extension.Str();
    filters += '\0';
    // The dialog takes the default extension without its dot: ".abc" becomes "abc", while the
    // pattern above keeps the dot and reads "*.abc".
    const CString defaultExtension = extension.GetLength() > 0 && extension[0] == '.' ? extension.Mid(1) : extension;
    const CString start = m_folders[FileOpenFolder] + "*" + extension;
    CFileDialog dialog(TRUE, defaultExtension.GetString(), start.GetString(),
                       OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, nullptr, GetMainWnd());
    dialog.SetFilterList(filters.c_str());
    if (dialog.DoModal() != IDOK)
        return;
    const std::vector<CString> paths = dialog.GetPathNames();
    for (const CString& path : paths)
        OpenDocumentFile(path);
    const CString folder = GetFolderOfPath(GetAbsolutePath(paths.size() == 1 ? paths.front() : dialog.GetPathName()));
    // Remembered folders end in a slash because the start pattern is appended to them directly.
    // "/data" is stored as "/data/", while the root stays "/" and does not become "//".
    SetRememberedFolder(FileOpenFolder, folder == "/" ? folder : folder + "/");
}

BOOL TessaroApp::OpenRecentFile(int index)
{
    if (!m_recentFiles || index < 0 || index >= m_recentFiles->GetCount())
        return FALSE;
    // Held as a copy, because opening can change the list and the check after a failure has to
    // compare against the original name.
    const CString path = m_recentFiles->GetPath(index);
    if (OpenDocumentFile(path))
        return TRUE;
    // The reader has said why; the entry goes unless the list moved meanwhile.
    if (m_recentFiles && m_recentFiles->GetPath(index) == path)
        m_recentFiles->Remove(index);
    return FALSE;
}

void TessaroApp::SetRememberedFolder(ERememberedFolder folder, const CString& path)
{
    // The value indexes both m_folders and kFolderKeys, so one outside the range is dropped before
    // either is touched.
    if (folder < 0 || folder >= kRememberedFolders)
        return;
    m_folders[folder] = path;
    m_registry->SetString(kDirectoriesSection, kFolderKeys[folder], path);
}
