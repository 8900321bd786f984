/*
 * Creates, names, saves and closes documents, and ties each one's life to the windows that show
 * it. OpenDocumentFile gets a document from one factory, lists it, has it load, then gets its
 * window from the other. RemoveFrame deletes the document with its last window, and the destructor
 * takes it off the template's list. Closing or asking to save can therefore shrink that list, so
 * loops that do so walk a copy and check each pointer against the live list before using it.
 */
#include "platform/Document.h"

#include "platform/Folders.h"
#include "platform/MdiWnd.h"
#include "platform/MessageBox.h"
#include "platform/RecentFileList.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <sys/stat.h>

CDocument::CDocument() = default;

CDocument::~CDocument()
{
    if (m_template)
        m_template->RemoveDocument(this);
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    // Cleared last, so that an override of DeleteContents that marks the document modified does
    // not leave a new one that way.
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const CString&)
{
    return FALSE;
}

BOOL CDocument::OnSaveDocument(const CString&)
{
    return FALSE;
}

void CDocument::DeleteContents() {}

BOOL CDocument::OnFileSaveAs()
{
    return m_path.IsEmpty() ? FALSE : DoSave(m_path, TRUE);
}

void CDocument::SetPathName(const CString& path, BOOL addToRecent)
{
    // Made absolute so that FindOpenDocument still reaches the file after a change of working
    // directory.
    m_path = GetAbsolutePath(path);
    // The title shows the name as the system does; the path keeps its bytes.
    SetTitle(FileNameText(GetFileNameOfPath(m_path)));
    if (addToRecent && m_template && m_template->GetRecentFileList())
        m_template->GetRecentFileList()->Add(m_path);
}

void CDocument::SetTitle(const CString& title)
{
    m_title = title;
    UpdateFrameTitles();
}

BOOL CDocument::DoFileSave()
{
    // The base OnFileSaveAs gives FALSE for an empty path, so answering Yes for an untitled
    // document keeps it open unless a derived class supplies a path.
    if (m_path.IsEmpty())
        return OnFileSaveAs();
    return DoSave(m_path, TRUE);
}

BOOL CDocument::DoSave(const CString& path, BOOL replace)
{
    // The path changes only after a successful write, so a failed save keeps the old name. The
    // modified flag is not touched here: OnSaveDocument has to clear it, or SaveModified asks
    // again.
    if (path.IsEmpty() || !OnSaveDocument(path))
        return FALSE;
    if (replace)
        SetPathName(path, TRUE);
    return TRUE;
}

BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    switch (AppMessageBox("Save changes to " + m_title + "?", MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDNO:
        return TRUE;
    case IDYES:
        return DoFileSave();
    default:
        return FALSE;
    }
}

BOOL CDocument::CanCloseFrame(CMDIChildWnd* frame)
{
    if (IsBusy())
        return FALSE;
    // With windows A and B, closing A finds B and asks nothing; closing B afterwards reaches
    // SaveModified.
    for (CMDIChildWnd* other : m_frames) {
        if (other != frame)
            return TRUE;
    }
    return SaveModified();
}

void CDocument::OnCloseDocument()
{
    // The last window's going deletes this document: work on a copy, by handle.
    std::vector<HWND> windows;
    for (CMDIChildWnd* frame : m_frames)
        windows.push_back(frame->GetSafeHwnd());
    for (HWND hwnd : windows) {
        // Destroying one window may take others along, so each handle is looked up afresh. No
        // member may be used from here on.
        if (CWnd* wnd = CWnd::FromHandle(hwnd); wnd && IsWindow(hwnd))
            wnd->DestroyWindow();
    }
}

void CDocument::AddFrame(CMDIChildWnd* frame)
{
    if (frame && std::find(m_frames.begin(), m_frames.end(), frame) == m_frames.end())
        m_frames.push_back(frame);
    UpdateFrameTitles();
}

void CDocument::RemoveFrame(CMDIChildWnd* frame)
{
    // A frame not in the list must end here: with no frames added yet, the empty list below would
    // otherwise delete the document.
    if (std::erase(m_frames, frame) == 0)
        return;
    if (m_frames.empty()) {
        // Callers must not use the document after RemoveFrame returns, since it may be gone.
        delete this;
        return;
    }
    UpdateFrameTitles();
}

void CDocument::UpdateFrameTitles()
{
    const size_t count = m_frames.size();
    for (size_t i = 0; i < count; ++i) {
        // A frame without a window yet is skipped but keeps its number.
        if (!m_frames[i]->GetSafeHwnd())
            continue;
        CString title = m_title;
        // One window shows "Report"; a second makes them "Report:1" and "Report:2"; when either
        // goes, the other is "Report" again.
        if (count > 1) {
            CString number;
            number.Format(":%d", static_cast<int>(i + 1));
            title += number;
        }
        m_frames[i]->SetWindowText(title);
    }
}

// The template

CDocTemplate::CDocTemplate(const CString& templateString, DocumentFactory makeDocument, FrameFactory makeFrame)
    : m_makeDocument(std::move(makeDocument)), m_makeFrame(std::move(makeFrame))
{
    // Empty fields are kept so that positions match EDocString: "App\nDoc\n\nText" gives an empty
    // fileNewName and "Text" as filterName.
    const std::string& text = templateString.Str();
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        m_strings.emplace_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

CDocTemplate::~CDocTemplate()
{
    // The loop ends because each document's destructor removes it from m_documents through
    // RemoveDocument.
    while (!m_documents.empty())
        delete m_documents.back();
}

CString CDocTemplate::GetDocString(EDocString index) const
{
    const size_t i = static_cast<size_t>(index);
    return i < m_strings.size() ? m_strings[i] : CString();
}

CDocument* CDocTemplate::GetDocument(int index) const
{
    return index >= 0 && index < GetDocumentCount() ? m_documents[static_cast<size_t>(index)] : nullptr;
}

CDocument* CDocTemplate::FindOpenDocument(const CString& path) const
{
    struct stat wanted;
    if (path.IsEmpty() || ::stat(path.GetString(), &wanted) != 0)
        return nullptr;
    for (CDocument* document : m_documents) {
        struct stat st;
        // Both paths are looked up now, so a file replaced under the same path still matches.
        // Untitled documents and those whose file is gone are passed over.
        if (!document->GetPathName().IsEmpty() && ::stat(document->GetPathName().GetString(), &st) == 0 &&
            st.st_dev == wanted.st_dev && st.st_ino == wanted.st_ino)
            return document;
    }
    return nullptr;
}

CDocument* CDocTemplate::OpenDocumentFile(const CString& path)
{
    if (!path.IsEmpty()) {
        if (CDocument* open = FindOpenDocument(path)) {
            if (!open->GetFrames().empty()) {
                CMDIChildWnd* frame = open->GetFrames().front();
                if (frame->IsMinimized())
                    frame->Restore();
                frame->MDIActivate();
            }
            return open;
        }
    }
    if (!m_makeDocument || !m_makeFrame)
        return nullptr;
    CDocument* document = m_makeDocument();
    if (!document)
        return nullptr;
    // Set and listed before loading, so that AnyDocumentBusy sees a document being read and
    // deleting it on failure also unlists it.
    document->m_template = this;
    m_documents.push_back(document);
    if (path.IsEmpty()) {
        if (!document->OnNewDocument()) {
            delete document;
            return nullptr;
        }
        CString title;
        // Numbers are not reused: with the name "Doc", closing Doc1 while Doc2 is open makes the
        // next one Doc3.
        title.Format("%s%d", GetDocString(docName).GetString(), ++m_untitledCount);
        document->SetTitle(title);
    } else {
        if (!document->OnOpenDocument(path)) {
            delete document;
            return nullptr;
        }
        // Reached only after a successful read, so an unreadable file does not enter the recent
        // list.
        document->SetPathName(path, TRUE);
    }
    if (!CreateNewFrame(document)) {
        // A document whose window came up and went has deleted itself with it.
        if (std::find(m_documents.begin(), m_documents.end(), document) != m_documents.end())
            delete document;
        return nullptr;
    }
    return document;
}

CMDIChildWnd* CDocTemplate::CreateNewFrame(CDocument* document)
{
    if (!document || !m_makeFrame)
        return nullptr;
    CMDIChildWnd* frame = m_makeFrame(document);
    // Titles set while the frame had no window yet would have missed it, so they are set again.
    if (frame)
        document->UpdateFrameTitles();
    return frame;
}

BOOL CDocTemplate::SaveAllModified()
{
    const std::vector<CDocument*> documents = m_documents;
    for (CDocument* document : documents) {
        if (std::find(m_documents.begin(), m_documents.end(), document) == m_documents.end())
            continue;
        // A busy document refuses without a question. Documents saved before the refusal stay
        // saved.
        if (document->IsBusy() || !document->SaveModified())
            return FALSE;
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments()
{
    const std::vector<CDocument*> documents = m_documents;
    for (CDocument* document : documents) {
        // Busy documents are closed too. One that has no window stays listed until the template is
        // destroyed.
        if (std::find(m_documents.begin(), m_documents.end(), document) != m_documents.end())
            document->OnCloseDocument();
    }
}

BOOL CDocTemplate::AnyDocumentBusy() const
{
    return std::any_of(m_documents.begin(), m_documents.end(), [](const CDocument* d) { return d->IsBusy(); });
}

void CDocTemplate::RemoveDocument(CDocument* document)
{
    // Only unlists; the document's own destructor calls this, so deleting it here would destroy it
    // twice.
    std::erase(m_documents, document);
}
