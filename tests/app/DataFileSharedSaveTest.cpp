// The data file saved over a lab's shared files as an ordinary user: each keeps who may read
// and write it, as every save does.
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/SaveCases.h"
#include "tests/support/app/PrintableDocument.h"
#include "tests/support/app/TessaroTest.h"

#include <string>

namespace
{
class DataFileSharedSaveTest : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        m_view = App().NewDocumentView();
        ASSERT_NE(m_view, nullptr);
        ASSERT_NE(FillPrintableDocument(m_view, 8, 6, 2), nullptr);
    }
    void TearDown() override
    {
        if (m_view) {
            m_view->GetDocument()->SetModifiedFlag(FALSE);
            m_view->GetParent()->DestroyWindow();
        }
        TessaroTest::TearDown();
    }

    TessaroView* m_view = nullptr;
};

TEST_F(DataFileSharedSaveTest, SharedFilesKeepWhoMayReadAndWriteThem)
{
    TessaroDoc* doc = m_view->GetDocument();
    // What the save writes, wherever it goes.
    const CString reference = Environment().GetWorkFolder() + "/reference.tqd";
    ASSERT_TRUE(doc->OnSaveDocument(reference));
    const std::string expected = ReadFileBytes(reference.Str()).value_or(std::string());
    ASSERT_FALSE(expected.empty());

    SSaveCasesWriter writer;
    writer.save = [doc](const std::string& path) {
        CMessageBoxResponder boxes;
        SSaveOutcome outcome;
        outcome.saved = doc->OnSaveDocument(CString(path)) != FALSE;
        for (const CMessageBoxResponder::SRecord& box : boxes.GetRecords())
            outcome.message += box.text.Str() + "\n";
        return outcome;
    };
    writer.checkBytes = [&expected](const std::string&, const std::string& after) { EXPECT_TRUE(after == expected); };
    // The document's save names the file it could not write.
    writer.refusalNamesFolder = false;
    RunSaveCases(writer);
}
} // namespace
