// AppSession: the fixture of tests that run the whole program in-process as an operator would
// use it: the per-test start is shut down and the real start-up runs with the given arguments;
// the session then drives it by commands, keys, mouse and dialogs, and checks texts and pixels.
//
// Every test gets its own home, temporary and runtime folders and an empty work folder (the
// PlatformTest environment), the manual clock, the local time fixed at 17 May 2024 10:30:00 and
// the session's settings: the simulator, tracing on, no head calibration panel, no default
// workspace or parameter file, and the built default calibration "uncal.tqh" in the user's
// data folder. A message box, file dialog, print dialog or modal dialog the session does not
// expect fails the running test (the test main's responders); the helpers below answer the
// expected ones.
//
// Every method that looks for something fails the running test (ADD_FAILURE) with a message
// naming what was missing, and returns FALSE, NULL or an empty value, so a step can go on to its
// next check or stop.
#pragma once

#include "platform/CmdTarget.h"
#include "platform/LocalTime.h"
#include "platform/ModalLoop.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "tests/support/FileDialogResponder.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/PrintDialogResponder.h"
#include "tests/support/app/TessaroTest.h"

#include <cstddef>
#include <functional>
#include <vector>

class CWnd;

// The settings and the workspace `make run` starts with, seeded as it seeds them: the keys of
// app/run/registry.ini (the simulator, the main window's placement) written into the registry,
// and app/run/Default_DFM.tqw copied into the user's data folder and registered as the default
// workspace of the "DFM" system. The copy's path; empty (and a failure) when either could not be
// had.
CString SeedRunStart();

class AppSession : public TessaroTest
{
public:
    // The local time of every session.
    static constexpr SLocalTime kSessionTime{17, 5, 2024, 10, 30, 0};
    // Long enough for the start on the simulator to reach ready.
    static constexpr int kStartMs = 20000;

    // Runs the program's own InitInstance with these arguments (the first is the program's
    // name); its result.
    BOOL Start(std::vector<CString> arguments);
    // The start has finished: its progress window has come and gone and the network is ready.
    static bool IsReady();

    // -- time: the manual clock in 10 ms steps, messages handled after each (VirtualTime.h)
    static void RunFor(int ms);
    // FALSE (and a failure naming what) when the condition does not hold within maxMs.
    static bool RunUntil(const std::function<bool()>& condition, int maxMs, const char* what = "the condition");

    // -- commands through the main frame's route, as the menu or a key gives them
    // The update state of the command now.
    static CCmdUI CommandState(UINT id);
    // Carries the command out when its update rule enables it; a disabled command fails the
    // test and does nothing.
    static bool Command(UINT id);

    // -- windows by title: top-level windows first, then the windows inside them (document
    // frames), the visible one before a hidden one of the same title
    static CWnd* FindWindow(const CString& title);
    // The window with the title, failing when there is none.
    static CWnd* Window(const CString& title);
    // The control id in the window with the title.
    static CWnd* Control(const CString& title, int id);
    static CString Text(const CString& title, int id);
    static int Check(const CString& title, int id);
    static BOOL Enabled(const CString& title, int id);
    static BOOL Visible(const CString& title, int id);
    // The top-level windows that show now, topmost first.
    static std::vector<CWnd*> VisibleTopLevelWindows();

    // -- input as the user gives it (InputSimulation.h)
    // A left click at the control's centre; the control must show and be enabled.
    static bool Click(const CString& title, int id);
    // A key to the focus window, with FSHIFT, FCONTROL, FALT.
    static bool Key(UINT vk, BYTE modifiers = 0);
    static bool Type(const char* utf8);
    // Focuses the edit control, selects all of its text and types the new text over it.
    static bool TypeInto(const CString& title, int id, const char* utf8);
    // Chooses the item of a drop-down list as a user does with the keyboard: the list takes the
    // focus and the arrow keys move its selection to the item.
    static bool Choose(const CString& title, int id, const char* item);
    // Focuses the control as a click into it would, without the click.
    static bool Focus(const CString& title, int id);
    // Mouse presses, moves and releases at client points of the window; button: MK_LBUTTON or
    // MK_RBUTTON.
    static bool Press(CWnd* wnd, CPoint point, UINT button = MK_LBUTTON, UINT keys = 0);
    static bool Move(CWnd* wnd, CPoint point, UINT buttonsHeld = MK_LBUTTON, UINT keys = 0);
    static bool Release(CWnd* wnd, CPoint point, UINT button = MK_LBUTTON, UINT keys = 0);
    static bool ClickAt(CWnd* wnd, CPoint point, UINT button = MK_LBUTTON);
    // The colour the window shows at the client point (GetWindowPixel).
    static COLORREF Pixel(CWnd* wnd, CPoint point);

    // -- boxes and dialogs
    // Runs the action answering the message boxes it shows in turn with the answers; fails
    // when it shows more or fewer. The boxes as asked.
    static std::vector<CMessageBoxResponder::SRecord> AnswerBoxes(const std::vector<int>& answers,
                                                                  const std::function<void()>& action);
    // Runs the action with the modal dialogs it opens acted in by the scripts in turn (each
    // gets the dialog and its loop, as CModalScriptScope's script); fails when it opens more
    // (those are ended) or fewer. The captions of the dialogs as they opened.
    static std::vector<CString> RunDialogs(std::vector<ModalScript> scripts, const std::function<void()>& action);

    // -- recorders
    // The trace lines given while tracing was on, from the start of the test (mark: from the
    // count TraceCount gave).
    size_t TraceCount() const { return m_trace.size(); }
    std::vector<CString> TraceLines(size_t from = 0) const;
    // The last trace line from `from` on that begins with the prefix; empty when none.
    CString LastTraceLine(const char* prefix, size_t from = 0) const;
    // The beeps since the start of the test (or the last clear), oldest first.
    static const std::vector<UINT>& Beeps();
    static void ClearBeeps();

    // -- the program's parts
    // Status-bar pane text.
    static CString Pane(int index);
    // The item texts of the menu bar's popup with that text ("&Options"), opened as the user
    // opens it (its pruning and update rules run), "-" for a separator; empty when the menu has
    // no such popup.
    static std::vector<CString> MenuItems(const char* popupText);

    // -- added for steps 7 to 9 (measure, roughness, export)
    // Runs the action answering the one file dialog it shows with the path and the format whose
    // description begins with the text; fails when it shows none or more, or lacks the format.
    static bool AnswerFileDialog(const CString& path, const CString& format, const std::function<void()>& action);
    // The lines of the list box with the control id in the window with the title.
    static std::vector<CString> ListLines(const CString& title, int id);
    // The item with that text in the menu bar's popup of popupText or in a submenu of it, as the
    // user sees it on opening the popup; id 0 (and a failure) when there is none.
    struct SMenuEntry
    {
        UINT id = 0;
        bool enabled = false;
        bool checked = false;
    };
    static SMenuEntry MenuEntry(const char* popupText, const char* itemText);

    // -- from the desktop, exit
    // Handles messages as they come while real time passes, until the condition holds (it is
    // looked at every few milliseconds) or ms have passed; FALSE then. For what only real
    // time brings about: another process, as a second start from the desktop.
    static bool PumpRealTime(const std::function<bool()>& condition, int ms);

protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::vector<CString> m_trace;
};
