// The open and save file dialogs as a responder answers them: filters, checks of the choice,
// and the questions that keep a refused dialog open.
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileDialogResponder.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/PlatformTest.h"

#include <sys/stat.h>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>

namespace
{
class FileDialogTest : public PlatformTest
{
protected:
    // Name and pattern alternate, parted by bars, and a double bar ends the list. These four parts
    // make two filters.
    static constexpr const char* kFilters = "Scan head calibration (*.tqh)|*.tqh|Old Signal Mapping (*.map)|*.map||";
};

TEST_F(FileDialogTest, OpenFormOffersEveryFilterAndWantsAnExistingFile)
{
    // The file lies in the work folder itself, and no "cal" folder is made. The proposed name and
    // the initial folder need not exist: they reach the request as given, and only the answer is
    // checked.
    WriteFileBytes("SN1234.map", "[Mapping-STM]\r\n");
    CFileDialog dialog(TRUE, "tqh", "cal/SN1234.map", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kFilters);
    dialog.SetInitialDir("cal/");
    CFileDialogResponder files;
    // Answers queue up, and each showing of the dialog takes the next one. OFN_FILEMUSTEXIST
    // refuses the first, so the second showing ends the dialog.
    files.Choose("missing.tqh");
    files.Choose("SN1234.map");
    CMessageBoxResponder boxes;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), "SN1234.map");
    EXPECT_EQ(dialog.GetFileName(), "SN1234.map");
    EXPECT_EQ(dialog.GetFileExt(), "map");
    ASSERT_EQ(files.GetCount(), 2);                   // the missing file kept it open
    ASSERT_EQ(boxes.GetCount(), 1);
    // Find gives -1 when the text is not there, so this asks that the box names the refused file.
    EXPECT_NE(boxes.GetRecords()[0].text.Find("missing.tqh"), -1);
    const SFileDialogRequest& request = files.GetRequests()[0];
    EXPECT_TRUE(request.open);
    EXPECT_EQ(request.title, "Open");
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0].name, "Scan head calibration (*.tqh)");
    EXPECT_EQ(request.filters[0].pattern, "*.tqh");
    EXPECT_EQ(request.filters[1].name, "Old Signal Mapping (*.map)");
    EXPECT_EQ(request.filters[1].pattern, "*.map");
    // The request counts filters from 0, while SetFilterIndex and GetFilterIndex count from 1.
    // With no index set, the first filter is offered.
    EXPECT_EQ(request.filterIndex, 0);
    EXPECT_EQ(request.defaultExt, "tqh");
    EXPECT_EQ(request.initialDir, "cal/");
    EXPECT_EQ(request.fileName, "cal/SN1234.map");

    // Neither a default extension nor a proposed name is given, so the empty path after Cancel
    // cannot come from the dialog's own arguments.
    CFileDialog cancelled(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, kFilters);
    files.Cancel();
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.GetPathName(), "");
}

TEST_F(FileDialogTest, MultipleSelectionTakesEveryFileOrNone)
{
    WriteFileBytes("a.tqd", "a");
    WriteFileBytes("b.tqd", "b");
    CFileDialog dialog(TRUE, "tqd", nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, "Data (*.tqd)|*.tqd||");
    CFileDialogResponder files;
    // "a.tqd" exists, yet nothing of this answer is kept: the final list holds just the names of
    // the second answer.
    files.ChooseFiles({"a.tqd", "missing.tqd"});   // one missing: refused, the dialog stays
    files.ChooseFiles({"a.tqd", "b"});             // the default extension completes a name
    CMessageBoxResponder boxes;
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(files.GetCount(), 2);
    EXPECT_EQ(boxes.GetCount(), 1);
    // "b" is completed before the check for existence; the work folder has "b.tqd" but no "b", so
    // the uncompleted name would have been refused.
    EXPECT_EQ(dialog.GetPathNames(), (std::vector<CString>{"a.tqd", "b.tqd"}));
    // With several files chosen, the single path is the first of them, and the folder is empty
    // because the names carry none.
    EXPECT_EQ(dialog.GetPathName(), "a.tqd");
    EXPECT_EQ(dialog.GetFolderPath(), "");

    // Without the flag one file is all.
    CFileDialog single(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, "Data (*.tqd)|*.tqd||");
    files.Choose("b.tqd");
    ASSERT_EQ(single.DoModal(), IDOK);
    EXPECT_EQ(single.GetPathNames(), std::vector<CString>{"b.tqd"});
}

TEST_F(FileDialogTest, SaveFormChecksFolderReadOnlyAndOverwrite)
{
    WriteFileBytes("old.tqh", "old");
    WriteFileBytes("locked.tqh", "locked");
    // Mode 0444 clears the write bits for owner, group and others, which makes this the read-only
    // file that the second answer runs into.
    ASSERT_EQ(::chmod("locked.tqh", 0444), 0);
    CFileDialog dialog(FALSE, "tqh", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN,
                       "Scan Head Calibration (*.tqh)|*.tqh||");
    CFileDialogResponder files;
    files.Choose("no-such-folder/new");   // the folder must exist
    files.Choose("locked");               // read-only: refused
    files.Choose("old");                  // exists: asked, No
    files.Choose("old.tqh");              // asked again, Yes
    CMessageBoxResponder boxes;
    int asked = 0;
    // Runs for each box while it is up, when its record is already the last one. MB_TYPEMASK cuts
    // the button set out of the type, so icon flags do not disturb the comparison. Only yes/no
    // questions advance the counter: the first gets No, later ones Yes, and plain notices get OK.
    boxes.SetWhileShown([&] {
        if ((boxes.GetRecords().back().type & MB_TYPEMASK) == MB_YESNO)
            boxes.SetAnswer(++asked == 1 ? IDNO : IDYES);
        else
            boxes.SetAnswer(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), "old.tqh");
    // Four answers give four boxes in the same order: missing folder, read-only, and twice the
    // overwrite question. "old" and "old.tqh" both end as "old.tqh", so both are asked about.
    ASSERT_EQ(files.GetCount(), 4);
    EXPECT_EQ(files.GetRequests()[0].title, "Save As");
    EXPECT_FALSE(files.GetRequests()[0].open);
    ASSERT_EQ(boxes.GetCount(), 4);
    // The notice already shows the extension, so the name was completed before its folder was
    // checked.
    EXPECT_NE(boxes.GetRecords()[0].text.Find("no-such-folder/new.tqh"), -1);
    EXPECT_NE(boxes.GetRecords()[1].text.Find("read-only"), -1);
    EXPECT_EQ(boxes.GetRecords()[2].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(ReadFileBytes("locked.tqh").value_or(""), "locked");

    // A new file in an existing folder needs no question.
    CFileDialog fresh(FALSE, "tqh", nullptr, OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN, nullptr);
    // There is no filter list here; the default extension alone completes the name.
    files.Choose("fresh");
    EXPECT_EQ(fresh.DoModal(), IDOK);
    EXPECT_EQ(fresh.GetPathName(), "fresh.tqh");
    // The responder is shared with the first dialog, so an unchanged count means that this one
    // showed no box.
    EXPECT_EQ(boxes.GetCount(), 4);
}

TEST_F(FileDialogTest, FilterListIndexesAndWildcardStart)
{
    // Each name and pattern ends in a null, and the literal's own closing null after the last one
    // forms the double null that ends the list. Dropping the final \0 would take that end mark
    // away.
    static constexpr char kList[] = "Windows Bitmap (*.bmp)\0*.bmp\0Datafile 8Bit (*.dat)\0*.dat\0"
                                    "Plotfile ASCII (*.plt)\0*.plt\0";
    CFileDialog dialog(FALSE, "dat", "./*.*", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
    dialog.SetFilterList(kList);
    dialog.SetFilterIndex(2);
    CFileDialogResponder files;
    // The answer switches from the offered second filter to the third. Its extension then beats
    // the default one: "out" becomes "out.plt", not "out.dat".
    files.Choose("out", 3);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), "out.plt");
    EXPECT_EQ(dialog.GetFilterIndex(), 3);
    ASSERT_EQ(files.GetCount(), 1);
    const SFileDialogRequest& request = files.GetRequests()[0];
    ASSERT_EQ(request.filters.size(), 3u);
    EXPECT_EQ(request.filters[0].name, "Windows Bitmap (*.bmp)");
    EXPECT_EQ(request.filters[2].pattern, "*.plt");
    // Filter 2 of SetFilterIndex is entry 1 of the request.
    EXPECT_EQ(request.filterIndex, 1);
    EXPECT_EQ(request.fileName, "./*.*");
    EXPECT_EQ(request.initialDir, ".");
    // Only the last part of a path counts: the "?" stands in the file name, the "*" of the second
    // path in a folder name.
    EXPECT_TRUE(CFileDialog::IsWildcard("a/b?.dat"));
    EXPECT_FALSE(CFileDialog::IsWildcard("a*b/c.dat"));

    // The offered filter stays when the answer names none; Cancel changes nothing.
    CFileDialog again(FALSE, "dat", "keep.plt");
    again.SetFilterList(kList);
    again.SetFilterIndex(2);
    files.Choose("keep.plt");
    EXPECT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(again.GetFilterIndex(), 2);
    // "keep.plt" has no folder part and is no wildcard, so no start folder follows from it.
    EXPECT_EQ(files.GetRequests()[1].initialDir, "");
    files.Cancel();
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_EQ(again.GetFilterIndex(), 2);
}

// A typed name without an extension takes the chosen filter's: the filters of the view export
// and ones that name no one extension ("*.*", "*", "*.t?d"), whose completion is the default
// extension.
TEST_F(FileDialogTest, ATypedNameGetsTheChosenFiltersExtension)
{
    static constexpr char kList[] = "Windows Bitmap (*.bmp)\0*.bmp\0Comma separated z values (*.csv)\0*.csv\0"
                                    "Datafile 8Bit (*.dat)\0*.dat\0Plotfile ASCII (*.plt)\0*.plt\0"
                                    "(X,Y,Z)-Points (*.csv)\0*.csv\0All files (*.*)\0*.*\0"
                                    "Images (*.tqd;*.tqf)\0*.tqd;*.tqf\0Anything (*)\0*\0"
                                    "Any letter (*.t?d)\0*.t?d\0";
    struct SCase
    {
        // The name as typed, the chosen filter counted from 1, and the path that DoModal must
        // leave.
        const char* typed;
        int filter;
        const char* chosen;
    };
    // Filter 7 has two patterns, and the first gives the extension, ".tqd". Filters 6, 8 and 9
    // fall back to "dat". "view2.txt" keeps its own extension against filter 2, and the dot in
    // "out.d" is not taken for an extension of "view2".
    static const SCase kCases[] = {
        {"view2", 1, "view2.bmp"},  {"view2", 2, "view2.csv"},     {"view2", 3, "view2.dat"},
        {"view2", 4, "view2.plt"},  {"view2", 5, "view2.csv"},     {"view2", 6, "view2.dat"},
        {"view2", 7, "view2.tqd"},  {"view2", 8, "view2.dat"},     {"view2.txt", 2, "view2.txt"},
        {"view2", 9, "view2.dat"},  {"out.d/view2", 4, "out.d/view2.plt"},
    };
    ::mkdir("out.d", 0777);
    // The folder made just before is needed by the "out.d/view2" case, because OFN_PATHMUSTEXIST
    // refuses a name in a missing folder. The completed names are all new files, so no overwrite
    // question comes up and no message box responder is needed.
    for (const SCase& test : kCases) {
        SCOPED_TRACE(std::string(test.typed) + " with filter " + std::to_string(test.filter));
        CFileDialog dialog(FALSE, "dat", "./*.*", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
        dialog.SetFilterList(kList);
        CFileDialogResponder files;
        files.Choose(test.typed, test.filter);
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.GetPathName(), test.chosen);
        EXPECT_EQ(dialog.GetFilterIndex(), test.filter);
    }

    // Without a default extension a typed name stays as it is.
    CFileDialog bare(FALSE, nullptr, nullptr, OFN_OVERWRITEPROMPT);
    // Filter 2 is "*.csv", yet nothing is added: a null default extension turns completion off,
    // whatever filter is chosen.
    bare.SetFilterList(kList);
    CFileDialogResponder files;
    files.Choose("view2", 2);
    ASSERT_EQ(bare.DoModal(), IDOK);
    EXPECT_EQ(bare.GetPathName(), "view2");
}

// The overwrite question and the read-only refusal name the completed file, not another one
// that the default extension would have made.
TEST_F(FileDialogTest, TheChecksLookAtTheCompletedName)
{
    // This file is the decoy: a check of the default extension's name would ask about it when
    // "view2" is chosen with the "*.plt" filter.
    WriteFileBytes("view2.dat", "other format");
    WriteFileBytes("view2.csv", "old");
    WriteFileBytes("locked.plt", "locked");
    ASSERT_EQ(::chmod("locked.plt", 0444), 0);
    static constexpr const char* kFilters = "Datafile 8Bit (*.dat)|*.dat|Comma separated z values (*.csv)|*.csv|"
                                            "Plotfile ASCII (*.plt)|*.plt||";
    CFileDialog dialog(FALSE, "dat", nullptr, OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN, kFilters);
    CFileDialogResponder files;
    files.Choose("locked", 3);   // locked.plt is read-only: refused
    files.Choose("view2", 2);    // view2.csv exists: asked, No
    files.Choose("view2", 3);    // view2.plt is new: no question, although view2.dat exists
    CMessageBoxResponder boxes;
    // Every question is answered No. If the third answer were checked as "view2.dat", it would be
    // refused too, and the dialog would find no further answer.
    boxes.SetWhileShown([&] {
        boxes.SetAnswer((boxes.GetRecords().back().type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), "view2.plt");
    EXPECT_EQ(dialog.GetFilterIndex(), 3);
    ASSERT_EQ(boxes.GetCount(), 2);
    EXPECT_EQ(boxes.GetRecords()[0].text, "locked.plt\nThis file is read-only.\nTry again with a different file name.");
    EXPECT_EQ(boxes.GetRecords()[1].text, "view2.csv already exists.\nDo you want to replace it?");
    EXPECT_EQ(ReadFileBytes("view2.csv").value_or(""), "old");

    // A name that is not UTF-8 is named as the system shows it; the choice keeps its bytes.
    WriteFileBytes("\xFF\xFE.plt", "old");
    CFileDialog other(FALSE, "dat", nullptr, OFN_OVERWRITEPROMPT, kFilters);
    files.Choose("\xFF\xFE", 3);
    // This replaces the callback that says No, so that the existing file can be accepted.
    boxes.SetWhileShown([&] { boxes.SetAnswer(IDYES); });
    ASSERT_EQ(other.DoModal(), IDOK);
    EXPECT_EQ(other.GetPathName(), "\xFF\xFE.plt");
    ASSERT_EQ(boxes.GetCount(), 3);
    // Neither byte is valid in UTF-8, and each becomes one replacement character, so two bytes
    // give two marks. The path checked above still holds the two raw bytes.
    EXPECT_EQ(ToDisplayUtf8(boxes.GetRecords()[2].text.Str()), "\uFFFD\uFFFD.plt already exists.\nDo you want to replace it?");
}

// Runs a dialog that nobody has an answer for and hands back what DoModal returned, so that the
// test can watch both the failure and the result.
INT_PTR RunUnanswered()
{
    CFileDialog dialog(TRUE, nullptr, nullptr, 0, "All (*.*)|*.*||");
    return dialog.DoModal();
}

TEST_F(FileDialogTest, AnUnansweredDialogFailsTheTest)
{
    // Starting from IDOK shows that the IDCANCEL checked below came from the dialog.
    static INT_PTR result = IDOK;
    // No responder exists at this point. The macro passes only if exactly one non-fatal failure
    // with this text is reported; that failure is then not counted against this test.
    EXPECT_NONFATAL_FAILURE(result = RunUnanswered(), "unexpected file dialog");
    EXPECT_EQ(result, IDCANCEL);
    // A responder with an empty queue is the other way to have no answer, and it has its own
    // failure text.
    CFileDialogResponder files;
    // Set back, since the IDCANCEL of the first run would otherwise let the last check pass
    // unearned.
    result = IDOK;
    EXPECT_NONFATAL_FAILURE(result = RunUnanswered(), "no answer left");
    EXPECT_EQ(result, IDCANCEL);
}
} // namespace
