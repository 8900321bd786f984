// Every file a document window writes (the printed PDF, the five exports of a view and the three
// of the whole window) on a disk that fails the write: the old file stays byte for byte, nothing
// else is left in its folder, and one message names the file and why. Through the platform's
// write-failure seam, and on a really full file system.
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "platform/AtomicFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileDialogResponder.h"
#include "tests/support/FullDisk.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/PrintDialogResponder.h"
#include "tests/support/app/PrintableDocument.h"
#include "tests/support/app/TessaroTest.h"
#include "tools/SetViewFilter.h"
#include "tools/ViewFilter.h"
#include "views/DataSetView.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
struct SKind
{
    const char* file;
    int format;          // of the view's or the window's filter; -1: printed
    bool window;         // the whole window's export
    const char* text;    // the message up to the path
};

const SKind kKinds[] = {
    {"view.bmp", CViewFilter::kBitmap, false, "Exporting view error: Writeerror while saveing Bitmap.\nDisk full - "},
    {"view.csv", CViewFilter::kZValues, false,
     "Exporting view error: Writeerror while saveing plotfile.\nDisk full - "},
    {"view.dat", CViewFilter::kData8Bit, false,
     "Exporting view error: Writeerror while saveing Datafile.\nDisk full - "},
    {"view.plt", CViewFilter::kPlot, false, "Exporting view error: Writeerror while saveing plotfile.\nDisk full - "},
    {"view.xyz", CViewFilter::kXyz, false, "Exporting view error: Writeerror while saveing file.\nDisk full - "},
    {"window.bmp", CSetViewFilter::kBitmap, true,
     "Exporting window error: Writeerror while saveing Bitmap.\nDisk full - "},
    {"window.dat", CSetViewFilter::kData8Bit, true,
     "Exporting window error: Writeerror while saveing Datafile.\nDisk full - "},
    {"window.plt", CSetViewFilter::kPlot, true,
     "Exporting window error: Writeerror while saveing plotfile.\nDisk full - "},
    {"Tessaro.pdf", -1, false, "Printing failed: Disk full - "},
};

const std::string kOld = "an earlier file, not to be lost";

class FilesWrittenWholeTest : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        m_view = App().NewDocumentView();
        ASSERT_NE(m_view, nullptr);
        m_top = FillPrintableDocument(m_view, 8, 6, 2);
        ASSERT_NE(m_top, nullptr);
        ASSERT_EQ(::mkdir(m_folder.c_str(), 0755), 0);
    }
    void TearDown() override
    {
        CAtomicFile::SetFault(std::nullopt);
        if (m_view) {
            m_view->GetDocument()->SetModifiedFlag(FALSE);
            m_view->GetParent()->DestroyWindow();
        }
        TessaroTest::TearDown();
    }

    std::string Path(const SKind& kind) const { return m_folder + "/" + kind.file; }

    // Writes the kind's file as the operator does; TRUE when it reports success.
    BOOL Write(const SKind& kind)
    {
        const CString path = Path(kind).c_str();
        if (kind.format < 0) {
            CPrintDialogResponder printer(path);
            return m_view->OnFilePrint();
        }
        CFileDialogResponder files;
        files.Choose(path, kind.format + 1);
        return kind.window ? m_view->ExportSetView(m_view->GetDataSetView(), "") : m_view->ExportView(m_top, "");
    }

    // The failed write: one message besides the save dialog's question whether to replace the
    // file, the old file as it was, nothing beside it.
    void ExpectFailedWhole(const SKind& kind, BOOL written, const std::vector<CMessageBoxResponder::SRecord>& boxes)
    {
        EXPECT_FALSE(written) << kind.file;
        const CString replace = Path(kind).c_str() + CString(" already exists.\nDo you want to replace it?");
        std::vector<CString> told;
        for (const CMessageBoxResponder::SRecord& box : boxes)
            if (box.text != replace)
                told.push_back(box.text);
        EXPECT_EQ(told, std::vector<CString>{kind.text + Path(kind)});
        EXPECT_EQ(ReadFileBytes(Path(kind)), kOld) << kind.file;
        EXPECT_EQ(FolderEntries(m_folder), std::vector<std::string>{kind.file});
    }

    TessaroView* m_view = nullptr;
    CBufferView* m_top = nullptr;
    const std::string m_folder = Environment().GetWorkFolder().Str() + "/disk";
};

TEST_F(FilesWrittenWholeTest, AWriteThatFailsKeepsTheOldFileAndSaysWhich)
{
    for (const SKind& kind : kKinds) {
        WriteFileBytes(Path(kind), kOld);
        CAtomicFile::SetFault(CAtomicFile::SFault{CAtomicFile::kWrite, 0});
        {
            CMessageBoxResponder box(IDYES);
            const BOOL written = Write(kind);
            ExpectFailedWhole(kind, written, box.GetRecords());
        }
        // With room again the same write replaces it.
        CAtomicFile::SetFault(std::nullopt);
        CMessageBoxResponder replace(IDYES);
        EXPECT_TRUE(Write(kind)) << kind.file;
        EXPECT_NE(ReadFileBytes(Path(kind)).value_or(kOld), kOld) << kind.file;
        EXPECT_EQ(FolderEntries(m_folder), std::vector<std::string>{kind.file});
        ::unlink(Path(kind).c_str());
    }
}

TEST_F(FilesWrittenWholeTest, AFullFileSystemKeepsTheOldFileAndSaysWhich)
{
    for (const SKind& kind : kKinds) {
        BOOL written = TRUE;
        std::vector<CMessageBoxResponder::SRecord> boxes;
        SFullDiskSteps steps;
        steps.prepare = [&] { WriteFileBytes(Path(kind), kOld); };
        steps.act = [&] {
            CMessageBoxResponder box(IDYES);
            written = Write(kind);
            boxes = box.GetRecords();
        };
        steps.verify = [&] {
            ExpectFailedWhole(kind, written, boxes);
            ::unlink(Path(kind).c_str());
        };
        std::string medium;
        EXPECT_TRUE(RunOnFullDisk(m_folder, steps, &medium)) << kind.file << " on a " << medium;
    }
}
} // namespace
