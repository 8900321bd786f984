// The document framework: the template's fields, untitled names, opens that fail, one
// document per file, window titles, the save question and the last window's close.
#include "platform/Document.h"
#include "platform/MdiWnd.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/PlatformTest.h"

#include <string>
#include <unistd.h>

namespace
{
// Runs documents and their child windows through a template whose two factories make the test
// classes below. Opening a path goes through the template, which creates the document, lets it
// read the file and then asks for a window. Closing goes the other way: the window asks its
// document for permission, and on destruction takes itself off the document's list. The save
// counter is global because it is still read after the document it counted for has closed; SetUp
// resets it for each test.
int g_saves = 0;

class CTestDocument : public CDocument
{
public:
    // Only whether the file can be read matters; the bytes are dropped. A missing file thus makes
    // the open fail.
    BOOL OnOpenDocument(const CString& path) override { return ReadFileBytes(path.Str()).has_value(); }
    BOOL OnSaveDocument(const CString& path) override
    {
        // Counts attempts, not successes: the file is written and the count raised even when
        // saveResult makes the save report failure.
        ++g_saves;
        WriteFileBytes(path.Str(), "saved");
        return saveResult;
    }
    // Replaces the file dialog for documents without a path. An empty saveAsPath acts like a
    // cancelled dialog; otherwise the save goes through DoSave and ends in OnSaveDocument.
    BOOL OnFileSaveAs() override { return saveAsPath.IsEmpty() ? FALSE : DoSave(saveAsPath, TRUE); }

    BOOL saveResult = TRUE;
    CString saveAsPath;
};

// A document window that leaves its document when it goes.
class CTestFrame : public CMDIChildWnd
{
public:
    explicit CTestFrame(CDocument* document) : m_document(document) {}

protected:
    void OnClose() override
    {
        // CanCloseFrame may put the save question. On a refusal the base class is not called, so
        // the window stays.
        if (m_document->CanCloseFrame(this))
            CMDIChildWnd::OnClose();
    }
    void OnNcDestroy() override
    {
        // Must come before the base call, which leads on to PostNcDestroy, where this object gives
        // itself up for deletion.
        m_document->RemoveFrame(this);
        CMDIChildWnd::OnNcDestroy();
    }
    // The template's factory makes frames with new and no test deletes them, so each frame
    // disposes of itself.
    void PostNcDestroy() override { DeleteWhenSafe(); }

private:
    CDocument* m_document;
};

class DocumentTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        g_saves = 0;
        // The main window comes first, since each document window is created as its child.
        ASSERT_TRUE(m_frame.Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 640, 480), nullptr, 0));
        m_template = std::make_unique<CDocTemplate>(
            "\ntqData\nTessaro\nTessaro Files (*.tqd)\n.tqd\nTessaro.Document\nTessaro Document",
            [] { return new CTestDocument; },
            [this](CDocument* document) -> CMDIChildWnd* {
                // Read at each call through the captured fixture, so a test can start refusing
                // windows halfway through.
                if (m_refuseFrames)
                    return nullptr;
                auto* frame = new CTestFrame(document);
                if (!frame->CreateChild(document->GetTitle().GetString(), &m_frame))
                    return nullptr;
                document->AddFrame(frame);
                return frame;
            });
    }
    void TearDown() override
    {
        // Destroying the main window takes the child windows with it, and they call RemoveFrame on
        // their documents, so the template goes only afterwards.
        m_frame.DestroyWindow();
        m_template.reset();
        PlatformTest::TearDown();
    }

    CTestDocument* Open(const CString& path)
    {
        // The cast holds because the template's factory makes nothing but CTestDocument; a failed
        // open stays null. An empty path asks for a new untitled document.
        return static_cast<CTestDocument*>(m_template->OpenDocumentFile(path));
    }

    CMDIFrameWnd m_frame;
    std::unique_ptr<CDocTemplate> m_template;
    bool m_refuseFrames = false;
};

TEST_F(DocumentTest, TheTemplateNamesNewDocumentsAndKeepsOnePerFile)
{
    // The template string begins with a newline, so its first field is empty and the document name
    // is the second.
    EXPECT_EQ(m_template->GetDocString(CDocTemplate::docName), "tqData");
    EXPECT_EQ(m_template->GetDocString(CDocTemplate::filterName), "Tessaro Files (*.tqd)");
    EXPECT_EQ(m_template->GetDocString(CDocTemplate::filterExt), ".tqd");
    EXPECT_EQ(m_template->GetDocString(CDocTemplate::regFileTypeName), "Tessaro Document");

    CTestDocument* first = Open("");
    CTestDocument* second = Open("");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetTitle(), "tqData1");
    EXPECT_EQ(second->GetTitle(), "tqData2");
    // The main window shows its own title followed by that of the active child, here the one
    // opened last.
    EXPECT_EQ(m_frame.GetWindowText(), "Frame - tqData2");

    // A file: titled by its name; the same file by another path is the same document.
    const CString path = Environment().GetWorkFolder() + "/scan.tqd";
    WriteFileBytes(path.Str(), "x");
    CTestDocument* scan = Open(path);
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->GetTitle(), "scan.tqd");
    EXPECT_EQ(scan->GetPathName(), path);
    // A hard link gives the file a second name that no clean-up of the path could turn into the
    // first, so the match has to be made on the file itself.
    ASSERT_EQ(::link(path.GetString(), (Environment().GetWorkFolder() + "/hard.tqd").GetString()), 0);
    // Moves the activation away, so the check below proves that opening an open file brings its
    // window to the front.
    m_frame.MDIActivate(first->GetFrames().front());
    EXPECT_EQ(Open("hard.tqd"), scan);
    EXPECT_EQ(Open("./scan.tqd"), scan);
    EXPECT_EQ(m_frame.MDIGetActive(), scan->GetFrames().front());
    EXPECT_EQ(m_template->GetDocumentCount(), 3);

    // A file that does not open, or a window that cannot be made, leaves nothing.
    EXPECT_EQ(Open("missing.tqd"), nullptr);
    m_refuseFrames = true;
    EXPECT_EQ(Open(""), nullptr);
    EXPECT_EQ(m_template->GetDocumentCount(), 3);
    EXPECT_EQ(m_frame.GetChildren().size(), 3u);
}

// A file whose name is not UTF-8 opens by its bytes and is titled as the system shows its name,
// not as Windows-1252 letters; a UTF-8 name is titled as it is.
TEST_F(DocumentTest, TitlesShowFileNamesAsTheSystemDoes)
{
    struct SCase
    {
        const char* name;
        const char* shown;
    };
    const SCase cases[] = {{"\xFF\xFE.tqd", "\uFFFD\uFFFD.tqd"}, {"caf\xC3\xA9.tqd", "caf\u00E9.tqd"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.shown);
        const CString path = Environment().GetWorkFolder() + "/" + c.name;
        WriteFileBytes(path.Str(), "x");
        CTestDocument* document = Open(path);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->GetPathName(), path);
        EXPECT_EQ(ToDisplayUtf8(document->GetTitle().Str()), c.shown);
        EXPECT_EQ(ToDisplayUtf8(m_frame.GetWindowText().Str()), std::string("Frame - ") + c.shown);
        EXPECT_EQ(Open(path), document);     // the same bytes, the same document
    }
    // One document for each case: the repeated opens added none.
    EXPECT_EQ(m_template->GetDocumentCount(), 2);
}

TEST_F(DocumentTest, WindowsAreNumberedAndTheLastOneAsks)
{
    CTestDocument* doc = Open("");
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(m_template->CreateNewFrame(doc), nullptr);
    EXPECT_EQ(doc->GetFrames()[0]->GetWindowText(), "tqData1:1");
    EXPECT_EQ(doc->GetFrames()[1]->GetWindowText(), "tqData1:2");
    doc->SetModifiedFlag(TRUE);
    // No answer is prepared for a message box here: the document still has another window, so
    // closing this one asks nothing even though it is modified.
    doc->GetFrames()[0]->SendMessage(WM_CLOSE);
    ASSERT_EQ(doc->GetFrames().size(), 1u);
    EXPECT_EQ(doc->GetFrames()[0]->GetWindowText(), "tqData1");

    struct SAnswer
    {
        int answer;
        BOOL saveResult;
        bool closes;
        // A running total over the answers, not a count for each: 0 after Cancel, 1 after the
        // failed save, 2 after the good one.
        int saves;
    };
    // Cancel keeps; Yes with a failed save keeps; Yes with a good one closes.
    for (const SAnswer& a : {SAnswer{IDCANCEL, TRUE, false, 0}, SAnswer{IDYES, FALSE, false, 1}, SAnswer{IDYES, TRUE, true, 2}}) {
        doc->saveResult = a.saveResult;
        doc->saveAsPath = Environment().GetWorkFolder() + "/out.tqd";
        CMessageBoxResponder box(a.answer);
        // The handle is kept because the frame object may be gone after the close, while IsWindow
        // can still be asked about the handle.
        const HWND frame = doc->GetFrames()[0]->GetSafeHwnd();
        ::SendMessage(frame, WM_CLOSE, 0, 0);
        ASSERT_EQ(box.GetCount(), 1);
        // The document has no path yet, so saving goes through OnFileSaveAs. The third round still
        // expects tqData1, so the failed save before it must not have renamed the document.
        EXPECT_EQ(box.GetRecords()[0].text, "Save changes to tqData1?");
        EXPECT_EQ(IsWindow(frame) == FALSE, a.closes);
        EXPECT_EQ(g_saves, a.saves);
        if (a.closes)
            break;
        EXPECT_TRUE(doc->IsModified());
    }
    EXPECT_EQ(m_template->GetDocumentCount(), 0);

    // No closes unsaved; SaveAllModified stops at a Cancel.
    CTestDocument* first = Open("");
    CTestDocument* second = Open("");
    first->SetModifiedFlag(TRUE);
    second->SetModifiedFlag(TRUE);
    {
        CMessageBoxResponder box(IDCANCEL);
        EXPECT_FALSE(m_template->SaveAllModified());
        // One box for two modified documents: after Cancel the second is not asked about.
        EXPECT_EQ(box.GetCount(), 1);
    }
    CMessageBoxResponder box(IDNO);
    EXPECT_TRUE(m_template->SaveAllModified());
    EXPECT_EQ(box.GetCount(), 2);
    m_template->CloseAllDocuments();
    EXPECT_EQ(m_template->GetDocumentCount(), 0);
    // Still the two saves from the loop above; answering No wrote nothing.
    EXPECT_EQ(g_saves, 2);
}
} // namespace
