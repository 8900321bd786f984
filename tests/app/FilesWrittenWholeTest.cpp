// Every file a document window writes (the printed PDF, the five exports of a view and the three
// of the whole window) on a disk that fails the write: the old file stays byte for byte, nothing
// else is left in its folder, and one message names the file and why. Through the platform's
// write-failure seam, and on a really full file system. And every file the program writes over
// one the operator may not write (read-only, or another user's): refused, kept with its bytes,
// owner and mode, and told.
#include "app/MainFrame.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "app/resources/CommandIds.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "core/RegistrySettings.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "tests/support/AsUser.h"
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

#include <algorithm>
#include <optional>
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

    // The messages besides the save dialog's question whether to replace the file.
    static std::vector<CString> Told(const CString& path, const std::vector<CMessageBoxResponder::SRecord>& boxes)
    {
        const CString replace = path + CString(" already exists.\nDo you want to replace it?");
        std::vector<CString> told;
        for (const CMessageBoxResponder::SRecord& box : boxes)
            if (box.text != replace)
                told.push_back(box.text);
        return told;
    }

    // The failed write: one message besides the save dialog's question whether to replace the
    // file, the old file as it was, nothing beside it.
    void ExpectFailedWhole(const SKind& kind, BOOL written, const std::vector<CMessageBoxResponder::SRecord>& boxes)
    {
        EXPECT_FALSE(written) << kind.file;
        EXPECT_EQ(Told(Path(kind).c_str(), boxes), std::vector<CString>{kind.text + Path(kind)});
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
// How a file of each kind is written, and what the operator is told when it may not be
// ("<path>" stands for the file).
enum class EWriter
{
    View,
    Window,
    Print,
    DataFile,
    Workspace,
    Parameters,
    Calibration,
    Registry,
};

struct SReadOnlyKind
{
    const char* file;
    EWriter writer;
    int format;   // of the view's or the window's filter
    const char* text;
};

const SReadOnlyKind kReadOnlyKinds[] = {
    {"view.bmp", EWriter::View, CViewFilter::kBitmap,
     "Exporting view error: Writeerror while saveing Bitmap.\nAccess denied - <path>"},
    {"view.csv", EWriter::View, CViewFilter::kZValues, "Exporting view error: File access error: <path>\nAccess denied - <path>"},
    {"view.dat", EWriter::View, CViewFilter::kData8Bit, "Exporting view error: File access error: <path>\nAccess denied - <path>"},
    {"view.plt", EWriter::View, CViewFilter::kPlot, "Exporting view error: File access error: <path>\nAccess denied - <path>"},
    {"view.xyz", EWriter::View, CViewFilter::kXyz, "Exporting view error: File access error: <path>\nAccess denied - <path>"},
    {"window.bmp", EWriter::Window, CSetViewFilter::kBitmap,
     "Exporting window error: Writeerror while saveing Bitmap.\nAccess denied - <path>"},
    {"window.dat", EWriter::Window, CSetViewFilter::kData8Bit,
     "Exporting window error: File access error: <path>\nAccess denied - <path>"},
    {"window.plt", EWriter::Window, CSetViewFilter::kPlot,
     "Exporting window error: File access error: <path>\nAccess denied - <path>"},
    {"Tessaro.pdf", EWriter::Print, 0, "Printing failed: Access denied - <path>"},
    {"scan.tqd", EWriter::DataFile, 0, "Error while writing!\nAccess denied - <path>"},
    {"setup.tqw", EWriter::Workspace, 0,
     "Error: Could not save workspace file.\n\nPossible reasons:\n-Drive or file is write protected.\n-No disk space."
     "\n\nAccess denied - <path>"},
    {"setup.tqs", EWriter::Parameters, 0,
     "Error: Could not save parameter file.\n\nPossible reasons:\n-Drive or file is write protected.\n-No disk space."
     "\n\nAccess denied - <path>"},
    {"head.tqh", EWriter::Calibration, 0,
     "Error: Could not save calibration file:\n<path>\n\nPossible reasons:\n-Drive or file is write protected.\n"
     "-No disk space.\n\nAccess denied - <path>"},
    {"registry.ini", EWriter::Registry, 0, "Access denied - <path>"},
};

class ReadOnlyTargetsTest : public FilesWrittenWholeTest
{
protected:
    CString Target(const SReadOnlyKind& kind) const
    {
        if (kind.writer == EWriter::Registry)
            return CRegistryStore(CRegistryStore::User).GetFilePath();
        return (m_folder + "/" + kind.file).c_str();
    }

    // Writes the kind's file as the operator does, each message shown as it would be.
    void Write(const SReadOnlyKind& kind, const CString& path, int round)
    {
        switch (kind.writer) {
        case EWriter::View:
        case EWriter::Window:
        case EWriter::Print:
            FilesWrittenWholeTest::Write(
                SKind{kind.file, kind.writer == EWriter::Print ? -1 : kind.format, kind.writer == EWriter::Window, ""});
            break;
        case EWriter::DataFile:
            m_view->GetDocument()->OnSaveDocument(path);
            break;
        case EWriter::Workspace:
            App().SetWorkspaceName(path);
            MainFrame()->SendMessage(WM_COMMAND, Cmd::WorkspaceSave, 0);
            break;
        case EWriter::Parameters:
            App().SetParameterName(path);
            MainFrame()->SendMessage(WM_COMMAND, Cmd::ParametersSave, 0);
            break;
        case EWriter::Calibration: {
            CScanHeadCalibration calibration;
            CString cause;
            if (!CMeassureSystem::SaveCalibration(calibration, path, &cause))
                CMeassureSystem::ShowSaveError(path, cause);
            break;
        }
        case EWriter::Registry:
            CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct).SetInt("ReadOnlyTest", "Round", round);
            break;
        }
    }

    // The kind's write as the saver, a user of the machine, in a child of its own: what it was
    // told. The settings store is open to the saver meanwhile (its own file in a folder it may
    // not add to), so the writes a save makes there tell nothing of their own.
    std::vector<CString> WrittenByTheSaver(const SReadOnlyKind& kind, const CString& path, int round)
    {
        static constexpr char kSeparator = '\x1e';   // between the messages of the report
        const CString settings = CRegistryStore(CRegistryStore::User).GetFilePath();
        const bool openSettings = kind.writer != EWriter::Registry;
        EXPECT_TRUE(OpenWayTo(path.Str()) && OpenWayTo(settings.Str()));
        struct stat settingsBefore{};
        if (openSettings) {
            EXPECT_EQ(::stat(settings.GetString(), &settingsBefore), 0);
            EXPECT_EQ(::chmod(settings.GetString(), 0666), 0);
        }
        const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string& report) {
            CMessageBoxResponder box(IDYES);
            Write(kind, path, round);
            for (const CString& text : Told(path, box.GetRecords()))
                report += text.Str() + kSeparator;
        });
        if (openSettings) {
            EXPECT_EQ(::chmod(settings.GetString(), settingsBefore.st_mode & 07777), 0);
        }
        EXPECT_TRUE(run.Passed());
        std::vector<CString> told;
        for (size_t at = 0; at < run.report.size();) {
            const size_t end = run.report.find(kSeparator, at);
            told.emplace_back(run.report.substr(at, end - at));
            at = end + 1;
        }
        return told;
    }

    struct SState
    {
        std::optional<std::string> bytes;
        struct stat st{};
        std::vector<std::string> entries;
    };
    static SState StateOf(const CString& path)
    {
        SState state;
        state.bytes = ReadFileBytes(path.Str());
        ::stat(path.GetString(), &state.st);
        state.entries = FolderEntries(GetFolderOfPath(path).Str());
        return state;
    }
};

// Every file kind over a target the operator may not write: a read-only file (root too) and
// another user's, written by a user of the machine (kSaverUser) over a file of a colleague's.
// The write is refused, the file keeps its bytes, inode, owner and mode, nothing is left beside
// it, and one message names it and why; made writable again, the same write replaces it.
TEST_F(ReadOnlyTargetsTest, AFileTheOperatorMayNotWriteIsKeptAndTheWriteSaysWhy)
{
    const std::optional<STestUser> colleague = FindTestUser(kColleagueUser);
    ASSERT_TRUE(colleague);
    const struct
    {
        const char* name;
        mode_t mode;
        bool otherUser;
    } targets[] = {{"read-only", 0444, false}, {"another user's", 0644, true}};
    int round = 0;
    for (const auto& target : targets) {
        for (const SReadOnlyKind& kind : kReadOnlyKinds) {
            SCOPED_TRACE(std::string(kind.file) + ", " + target.name);
            const CString path = Target(kind);
            // Every file but the registry is an older one of its kind; the registry holds what
            // was written before.
            if (kind.writer == EWriter::Registry)
                Write(kind, path, ++round);
            else
                WriteFileBytes(path.Str(), kOld);
            ASSERT_EQ(::chmod(path.GetString(), target.mode), 0);
            if (target.otherUser) {
                ASSERT_EQ(::chown(path.GetString(), colleague->uid, colleague->gid), 0);
            }
            const SState before = StateOf(path);
            ASSERT_TRUE(before.bytes.has_value());
            std::vector<CString> told;
            if (target.otherUser) {
                told = WrittenByTheSaver(kind, path, ++round);
            }
            else {
                CMessageBoxResponder box(IDYES);
                Write(kind, path, ++round);
                told = Told(path, box.GetRecords());
            }
            CString expected = kind.text;
            expected.Replace("<path>", path);
            EXPECT_EQ(told, std::vector<CString>{expected});
            const SState after = StateOf(path);
            EXPECT_EQ(after.bytes, before.bytes);
            EXPECT_EQ(after.st.st_ino, before.st.st_ino);
            EXPECT_EQ(after.st.st_mode, before.st.st_mode);
            EXPECT_EQ(after.st.st_uid, before.st.st_uid);
            EXPECT_EQ(after.entries, before.entries);

            ASSERT_EQ(::chmod(path.GetString(), 0644), 0);
            {
                CMessageBoxResponder replace(IDYES);
                Write(kind, path, ++round);
                EXPECT_EQ(Told(path, replace.GetRecords()), std::vector<CString>{});
            }
            EXPECT_NE(ReadFileBytes(path.Str()), before.bytes);
            if (kind.writer != EWriter::Registry)
                ::unlink(path.GetString());
        }
    }
}

// Every file kind but the settings store (whose folder is the session's) as a new file in a
// folder that takes none, written by a user of the machine: refused, nothing made, and the
// message names the folder as what refused it, the file where the writer's own text names it.
TEST_F(ReadOnlyTargetsTest, ANewFileInAFolderThatTakesNoneNamesTheFolder)
{
    const std::optional<STestUser> saver = FindTestUser(kSaverUser);
    ASSERT_TRUE(saver);
    ASSERT_EQ(::chown(m_folder.c_str(), saver->uid, saver->gid), 0);
    ASSERT_EQ(::chmod(m_folder.c_str(), 0555), 0);
    int round = 0;
    // The store is there, so the saves' own settings are written in place.
    Write(SReadOnlyKind{"registry.ini", EWriter::Registry, 0, ""}, CString(), ++round);
    for (const SReadOnlyKind& kind : kReadOnlyKinds) {
        if (kind.writer == EWriter::Registry)
            continue;
        SCOPED_TRACE(kind.file);
        const CString path = Target(kind);
        CString expected = kind.text;
        const int cause = std::max(0, expected.ReverseFind('\n'));
        CString named = expected.Mid(cause);
        named.Replace("<path>", m_folder.c_str());
        expected = expected.Left(cause) + named;
        expected.Replace("<path>", path);
        EXPECT_EQ(WrittenByTheSaver(kind, path, ++round), std::vector<CString>{expected});
        EXPECT_TRUE(FolderEntries(m_folder).empty());
    }
    ::chmod(m_folder.c_str(), 0755);
}
} // namespace
