// The document framework: a document (CDocument) with its modified flag, path, title and
// the document windows that show it, and the template (CDocTemplate) that makes documents with
// their windows, names the untitled ones and keeps the list of open documents.
//
// Opening a file: an open document of the same file (same device and inode, whatever the
// path says) only activates its first window; otherwise the document reads the file before any
// window exists (a failure leaves nothing), then its window is made. The last window's close
// ends the document; a modified document asks "Save changes to <title>?" (Yes, No, Cancel)
// before its last window goes, and Cancel or a failed save keeps it. With several windows on
// one document they are titled "<title>:1", "<title>:2", ...
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <vector>

class CDocTemplate;
class CMDIChildWnd;

class CDocument
{
public:
    CDocument();
    virtual ~CDocument();
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // An empty document: DeleteContents, unmodified. FALSE refuses.
    virtual BOOL OnNewDocument();
    // Reads the file; FALSE: it did not (the reader has said why).
    virtual BOOL OnOpenDocument(const CString& path);
    // Writes the file; FALSE: it did not (the writer has said why).
    virtual BOOL OnSaveDocument(const CString& path);
    virtual void DeleteContents();
    // Save As: the base saves under the present path (untitled: nothing, FALSE). TRUE when
    // the document was written.
    virtual BOOL OnFileSaveAs();
    // TRUE while the document must not close (it is being read, for instance).
    virtual BOOL IsBusy() const { return FALSE; }

    BOOL IsModified() const { return m_modified; }
    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_modified = modified; }

    // The file, absolute; "" while untitled.
    const CString& GetPathName() const { return m_path; }
    // Sets the path and makes its file name the title; addToRecent puts it first in the
    // template's recent-file list.
    void SetPathName(const CString& path, BOOL addToRecent = TRUE);
    const CString& GetTitle() const { return m_title; }
    void SetTitle(const CString& title);

    // Save (57603): under the path, Save As when untitled. TRUE when written.
    BOOL DoFileSave();
    // Writes under the path and, with replace, makes it the document's path and title.
    BOOL DoSave(const CString& path, BOOL replace = TRUE);
    // Before the last window goes: TRUE when the document may close (unmodified, No, or Yes
    // and saved).
    virtual BOOL SaveModified();
    // TRUE when the frame may close: another window still shows the document, or SaveModified.
    BOOL CanCloseFrame(CMDIChildWnd* frame);
    // Closes every window of the document (which ends it), without a question.
    void OnCloseDocument();

    // The windows showing the document, oldest first; the template's frame factory adds
    // them, and each removes itself when it goes. The last one's removal deletes the document.
    const std::vector<CMDIChildWnd*>& GetFrames() const { return m_frames; }
    void AddFrame(CMDIChildWnd* frame);
    void RemoveFrame(CMDIChildWnd* frame);
    // The windows' titles from the document's title and their number.
    void UpdateFrameTitles();

    CDocTemplate* GetDocTemplate() const { return m_template; }

private:
    friend class CDocTemplate;

    CDocTemplate* m_template = nullptr;
    CString m_path;
    CString m_title;
    BOOL m_modified = FALSE;
    std::vector<CMDIChildWnd*> m_frames;
};

class CRecentFileList;

class CDocTemplate
{
public:
    // The fields of the template string, "\n" between them.
    enum EDocString
    {
        windowTitle = 0,
        docName = 1,
        fileNewName = 2,
        filterName = 3,
        filterExt = 4,
        regFileTypeId = 5,
        regFileTypeName = 6,
    };
    using DocumentFactory = std::function<CDocument*()>;
    // Makes a window (with its view and initial update) for the document and adds it to the
    // document's frames; NULL when it could not (nothing left behind).
    using FrameFactory = std::function<CMDIChildWnd*(CDocument*)>;

    CDocTemplate(const CString& templateString, DocumentFactory makeDocument, FrameFactory makeFrame);
    // Deletes the documents still open (their windows must be gone).
    ~CDocTemplate();
    CDocTemplate(const CDocTemplate&) = delete;
    CDocTemplate& operator=(const CDocTemplate&) = delete;

    CString GetDocString(EDocString index) const;

    // path empty: a new untitled document; else the file, as the header says. The document,
    // NULL on failure.
    CDocument* OpenDocumentFile(const CString& path);
    // Another window on the document (57648); NULL when it could not be made.
    CMDIChildWnd* CreateNewFrame(CDocument* document);

    int GetDocumentCount() const { return static_cast<int>(m_documents.size()); }
    CDocument* GetDocument(int index) const;
    // The open document of the file (same device and inode); NULL when none.
    CDocument* FindOpenDocument(const CString& path) const;

    // SaveModified for every document; FALSE at the first that refuses.
    BOOL SaveAllModified();
    // Every document closes, without a question.
    void CloseAllDocuments();
    // TRUE while a document is busy.
    BOOL AnyDocumentBusy() const;

    // The list that opened and saved files go to (not owned; NULL: none).
    void SetRecentFileList(CRecentFileList* list) { m_recent = list; }
    CRecentFileList* GetRecentFileList() const { return m_recent; }

private:
    friend class CDocument;
    void RemoveDocument(CDocument* document);

    std::vector<CString> m_strings;
    DocumentFactory m_makeDocument;
    FrameFactory m_makeFrame;
    std::vector<CDocument*> m_documents;
    int m_untitledCount = 0;
    CRecentFileList* m_recent = nullptr;
};
