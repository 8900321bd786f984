// The menus by the keyboard after a measuring tool, on a display under a window manager, the
// keys and the mouse coming from the display server as an operator gives them: the tool started
// by its letters in the Tools menu, its marker drawn on an open image, right clicks ending it, a
// click on the main window or into the image, and then Alt+F must open File. The Tool Info and
// Result panels the tool shows ask the window manager for the activation, which may or may not
// grant it.
//
// Runs on an X display with a window manager (its test entry starts both) and the xdotool
// program, which hands the display server the keys and the mouse.
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "core/BaseWnd.h"
#include "platform/Cursor.h"
#include "platform/Wnd.h"
#include "tests/support/ChildProcess.h"
#include "tools/Tool.h"
#include "tests/support/FileBytes.h"
#include "tests/desktop/ImageSession.h"
#include "tests/support/app/AppSession.h"
#include "tests/support/app/TessaroTestApp.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/ViewArea.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kEventMs = 5000;     // what the display server was given shows within this
constexpr int kRuns = 10;
constexpr int kFilePopup = 0;
constexpr int kToolsPopup = 2;

CTessaroTestApp& Program()
{
    return *GetTessaroTestApp();
}

// Waits, handling messages, until the condition holds; a failure naming what did not.
bool Await(const std::function<bool()>& condition, const std::string& what)
{
    if (AppSession::PumpRealTime(condition, kEventMs))
        return true;
    ADD_FAILURE() << what << " did not come within " << kEventMs << " ms";
    return false;
}

// Hands the display server what xdotool's arguments say, the program handling its messages
// meanwhile.
bool Xdo(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    CChildProcess child("/usr/bin/xdotool", command);
    if (!child.Started() || !Await([&] { return child.HasEnded(); }, "xdotool's end"))
        return false;
    EXPECT_EQ(child.GetExitCode(), 0) << "xdotool could not give the input";
    return child.GetExitCode() == 0;
}

CPoint OnScreen(CWnd* wnd, CPoint client)
{
    wnd->ClientToScreen(&client);
    return client;
}

// The pointer moved to the screen point, once the program has seen it there: every input given
// before it has been handled by then. A window that comes under a pointer at rest (one still
// being mapped on a busy machine) is told of no move, so a move not seen within a second is
// given again, from a pixel aside.
bool MovePointer(CPoint at)
{
    const auto seenThere = [&] {
        CPoint seen;
        return GetCursorPos(&seen) && seen == at;
    };
    constexpr int kTries = kEventMs / 1000;
    for (int tries = 0; tries < kTries; ++tries) {
        if (tries > 0 && !Xdo({"mousemove", std::to_string(at.x + 1), std::to_string(at.y)}))
            return false;
        if (!Xdo({"mousemove", std::to_string(at.x), std::to_string(at.y)}))
            return false;
        if (AppSession::PumpRealTime(seenThere, 1000))
            return true;
    }
    ADD_FAILURE() << "the pointer at " << at.x << "," << at.y << " did not come within " << kEventMs << " ms";
    return false;
}

// A click of the button (1 left, 3 right) at the screen point.
bool ClickOnScreen(CPoint at, int button)
{
    return MovePointer(at) && Xdo({"click", std::to_string(button)});
}

// The title of the window that has the display's keyboard focus, as the display server tells it.
std::string SystemFocusTitle(const std::string& folder)
{
    const std::string file = folder + "/focus.txt";
    CChildProcess child("/bin/sh", {"sh", "-c", "xdotool getwindowfocus getwindowname >\"$0\"", file});
    if (!child.Started() || !Await([&] { return child.HasEnded(); }, "xdotool's end") || child.GetExitCode() != 0)
        return "(none)";
    const auto bytes = ReadFileBytes(file);
    std::string title = bytes ? *bytes : std::string();
    while (!title.empty() && title.back() == '\n')
        title.pop_back();
    return title;
}

// The program's active window is the one the display has focused: keys go where the operator
// sees them go.
bool ActiveAsOnTheDisplay(const std::string& folder, const char* when)
{
    std::string ours;
    std::string theirs;
    const bool same = AppSession::PumpRealTime(
        [&] {
            const CWnd* active = CWnd::GetActiveWindow();
            ours = active ? active->GetWindowText().GetString() : "(none)";
            theirs = SystemFocusTitle(folder);
            return ours == theirs;
        },
        kEventMs);
    EXPECT_TRUE(same) << when << ": the program's active window is \"" << ours << "\", the display's \"" << theirs << "\"";
    return same;
}

class ToolKeysOnDesktop : public ImageSession
{
protected:
    void SetUp() override
    {
        ImageSession::SetUp();
        if (HasFatalFailure())
            return;
        folder = Environment().GetWorkFolder().GetString();
        frame = Program().GetMainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(Program().GetDocumentCount(), 1);
        const TessaroDoc* document = Program().GetDocument(0);
        CDataSetView* set = document->GetView() ? document->GetView()->GetDataSetView() : nullptr;
        ASSERT_NE(set, nullptr);
        for (int i = 0; i < set->GetViewCount() && !area; ++i) {
            CDataView* view = set->GetViewAt(i)->GetView();
            if (view && view->GetArea() && view->GetArea()->SupportsTool(kAreaRoughness))
                area = view->GetArea();
        }
        ASSERT_NE(area, nullptr) << "the image shows no view that takes the tools";
        // A click on the image makes it the active view, which the tools work on.
        const CSize size = GetClientSize(area);
        ASSERT_TRUE(ClickOnScreen(OnScreen(area, CPoint(size.cx / 2, size.cy / 2)), 1));
        ASSERT_TRUE(MovePointer(OnStatusBar(0)));
    }

    // A point on the main window's status bar, a few pixels apart for each offset, so that a
    // move to it from another offset is seen.
    CPoint OnStatusBar(int offset) const
    {
        CRect rect;
        frame->GetWindowRect(&rect);
        return CPoint(rect.CenterPoint().x + offset, rect.bottom - 10);
    }

    // The tool chosen by Alt+T and its letter in the Tools menu.
    void ChooseTool(int tool, const char* letter)
    {
        ASSERT_TRUE(Xdo({"key", "--clearmodifiers", "alt+t"}));
        ASSERT_TRUE(Await([&] { return frame->GetShownMenuPopup() == kToolsPopup; }, "the Tools menu"));
        ASSERT_TRUE(Xdo({"key", letter}));
        ASSERT_TRUE(Await([&] { return area->GetTool() && area->GetTool()->GetType() == tool; }, "the tool"));
    }

    // The active window is the display's, Alt+F opens File, and two Escapes leave the menus.
    void ExpectAltFOpensFile()
    {
        ActiveAsOnTheDisplay(folder, "before Alt+F");
        ASSERT_TRUE(Xdo({"key", "--clearmodifiers", "alt+f"}));
        EXPECT_TRUE(Await([&] { return frame->GetShownMenuPopup() == kFilePopup; }, "the File menu by Alt+F"));
        ASSERT_TRUE(Xdo({"key", "Escape"}));
        ASSERT_TRUE(Xdo({"key", "Escape"}));
        ASSERT_TRUE(Await([&] { return frame->GetShownMenuPopup() < 0 && frame->GetSelectedMenuBarItem() < 0; },
                          "the menus left"));
    }

    // One run: the tool chosen by Alt+T and its letter, its marker drawn by a drag from one
    // client point of the image to another, right clicks on the marker's line and on its centre
    // grip, a click on the main window's status bar, then Alt+F must open File.
    void RunTool(int tool, const char* letter, CPoint from, CPoint to, CPoint onMarker, int run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_NO_FATAL_FAILURE(ChooseTool(tool, letter));
        ASSERT_TRUE(MovePointer(OnScreen(area, from)));
        ASSERT_TRUE(Xdo({"mousedown", "1"}));
        ASSERT_TRUE(MovePointer(OnScreen(area, to)));
        ASSERT_TRUE(Xdo({"mouseup", "1"}));
        ASSERT_TRUE(MovePointer(OnScreen(area, onMarker)));
        ActiveAsOnTheDisplay(folder, "the marker drawn");
        ASSERT_TRUE(ClickOnScreen(OnScreen(area, onMarker), 3));
        ASSERT_TRUE(Await([&] { return area->GetTool() == nullptr; }, "the tool's end"));
        const CPoint centre((from.x + to.x) / 2, (from.y + to.y) / 2);
        ASSERT_TRUE(ClickOnScreen(OnScreen(area, centre), 3));
        ASSERT_TRUE(ClickOnScreen(OnStatusBar(2 * run + 1), 1));
        ASSERT_TRUE(MovePointer(OnStatusBar(2 * run + 2)));
        ASSERT_NO_FATAL_FAILURE(ExpectAltFOpensFile());
    }

    // One run: the tool chosen by Alt+T and its letter, a click into the image it works on, then
    // Alt+F must open File; the tool ends by a right click on the image.
    void ClickIntoTheViewAfterTheTool(int tool, const char* letter, CPoint at, int run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_NO_FATAL_FAILURE(ChooseTool(tool, letter));
        ActiveAsOnTheDisplay(folder, "the tool chosen");
        ASSERT_TRUE(ClickOnScreen(OnScreen(area, at), 1));
        ASSERT_TRUE(MovePointer(OnScreen(area, at + CSize(1, 1))));
        EXPECT_TRUE(Await([&] { return CWnd::GetActiveWindow() == frame; }, "the main window active after the click"));
        ASSERT_NO_FATAL_FAILURE(ExpectAltFOpensFile());
        ASSERT_TRUE(ClickOnScreen(OnScreen(area, at), 3));
        ASSERT_TRUE(Await([&] { return area->GetTool() == nullptr; }, "the tool's end"));
    }

    static constexpr int kMeasureLength = 0;
    static constexpr int kAreaRoughness = 8;

    std::string folder;
    CMainFrame* frame = nullptr;
    CViewArea* area = nullptr;
};

TEST_F(ToolKeysOnDesktop, AltFOpensFileAfterAreaRoughnessEndedByARightClick)
{
    const CSize size = GetClientSize(area);
    const CPoint from(size.cx / 4, size.cy / 4);
    const CPoint to(size.cx * 3 / 4, size.cy * 3 / 4);
    for (int run = 0; run < kRuns && !HasFatalFailure(); ++run)
        RunTool(kAreaRoughness, "r", from, to, CPoint(from.x, size.cy / 2), run);
}

TEST_F(ToolKeysOnDesktop, AltFOpensFileAfterMeasureLengthEndedByARightClick)
{
    const CSize size = GetClientSize(area);
    const CPoint from(size.cx / 4, size.cy / 4);
    const CPoint to(size.cx * 3 / 4, size.cy * 3 / 4);
    for (int run = 0; run < kRuns && !HasFatalFailure(); ++run)
        RunTool(kMeasureLength, "l", from, to, CPoint(size.cx * 3 / 8, size.cy * 3 / 8), run);
}
TEST_F(ToolKeysOnDesktop, AltFOpensFileAfterAreaRoughnessAndAClickIntoTheView)
{
    const CSize size = GetClientSize(area);
    for (int run = 0; run < kRuns && !HasFatalFailure(); ++run)
        ClickIntoTheViewAfterTheTool(kAreaRoughness, "r", CPoint(size.cx / 3 + run, size.cy / 3 + run), run);
}
} // namespace
