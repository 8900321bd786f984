// The data file, the workspace and the parameter file saved over a lab's shared files as an
// ordinary user: each keeps who may read and write it, as every save does.
#include "app/MainFrame.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "app/resources/CommandIds.h"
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
    RunSaveCases(writer);
}

// Workspace and parameter files go the same way: one's own file in a folder that takes no new
// file is saved in place, a new one there is refused and the folder named.
TEST_F(DataFileSharedSaveTest, SettingsFilesKeepWhoMayReadAndWriteThem)
{
    const struct
    {
        const char* fileName;
        void (TessaroApp::*name)(const CString&);
        UINT command;
        const char* section;
    } kinds[] = {{"setup.tqw", &TessaroApp::SetWorkspaceName, Cmd::WorkspaceSave, "[Workspace]\r\n"},
                 {"setup.tqs", &TessaroApp::SetParameterName, Cmd::ParametersSave, "[ScanConfig]\r\n"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.fileName);
        SSaveCasesWriter writer;
        writer.fileName = kind.fileName;
        writer.save = [&kind](const std::string& path) {
            (App().*kind.name)(CString(path));
            CMessageBoxResponder boxes;
            MainFrame()->SendMessage(WM_COMMAND, kind.command, 0);
            SSaveOutcome outcome;
            outcome.saved = boxes.GetCount() == 0;
            for (const CMessageBoxResponder::SRecord& box : boxes.GetRecords())
                outcome.message += box.text.Str() + "\n";
            return outcome;
        };
        writer.checkBytes = [&kind](const std::string& before, const std::string& after) {
            // What was there stays, and the file's own sections follow it.
            EXPECT_EQ(after.substr(0, before.size()), before);
            EXPECT_NE(after.find(kind.section, before.size()), std::string::npos);
        };
        RunSaveCases(writer);
    }
}
} // namespace
