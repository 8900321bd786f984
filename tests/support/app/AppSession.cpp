/*
 * Drives the application from a test as a user would, on the manual clock: windows are found by
 * title and controls by id, input is simulated, and message boxes, modal dialogs and file dialogs
 * get prepared answers. SetUp writes the settings and starts the trace record but leaves the
 * launch to Start, so a test can still change settings in between. The lookups build on one
 * another, from FindWindow through Window and Control to the input methods. A window or control
 * that Window or Control cannot find is recorded as a test failure and returned as null, and the
 * test itself runs on.
 */
#include "tests/support/app/AppSession.h"

#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "control/FxNet.h"
#include "core/RegistrySettings.h"
#include "platform/Button.h"
#include "platform/ComboBox.h"
#include "platform/Edit.h"
#include "platform/Folders.h"
#include "platform/FrameWnd.h"
#include "platform/IniText.h"
#include "platform/InputSimulation.h"
#include "platform/ListBox.h"
#include "platform/Menu.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/RegistryStore.h"
#include "platform/StatusBar.h"
#include "platform/Wnd.h"
#include "tests/support/FileBytes.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>

namespace
{
std::string Quoted(const CString& text)
{
    return "\"" + std::string(text.GetString()) + "\"";
}

// The windows in the stacking order below the first one, and each one's children after all of
// its level: top-level windows first.
template <typename Visit>
CWnd* Search(Visit visit)
{
    CWnd* main = GetMainWnd();
    if (!main)
        return nullptr;
    // The queue makes the search go level by level: with top-level windows A and B and a child a
    // of A, the order is A, B, a.
    std::deque<CWnd*> level;
    for (CWnd* wnd = main->GetWindow(GW_HWNDFIRST); wnd; wnd = wnd->GetNextWindow())
        level.push_back(wnd);
    while (!level.empty()) {
        CWnd* wnd = level.front();
        level.pop_front();
        if (visit(wnd))
            return wnd;
        for (CWnd* child = wnd->GetTopWindow(); child; child = child->GetNextWindow())
            level.push_back(child);
    }
    return nullptr;
}
} // namespace

// Writes the run's settings to the user's registry store, copies the seed workspace into the user
// data folder and registers that copy as the default. Returns the copy's path, or an empty string
// when a seed file cannot be read or the folder cannot be made. The settings are written before
// that check, so an empty result can still leave them in the store.
CString SeedRunStart()
{
    const auto settings = ReadFileBytes(TESSARO_RUN_SETTINGS);
    EXPECT_TRUE(settings.has_value()) << "no " << TESSARO_RUN_SETTINGS;
    const CIniText seeded(settings.value_or(std::string()));
    CRegistryStore store(CRegistryStore::User);
    for (const std::string& key : seeded.GetSectionNames()) {
        std::vector<std::pair<std::string, std::string>> values;
        seeded.GetEntries(key, values);
        for (const auto& [name, value] : values)
            EXPECT_TRUE(store.SetValue(key.c_str(), name.c_str(), value.c_str())) << key << "\\" << name;
    }
    const auto seed = ReadFileBytes(TESSARO_RUN_WORKSPACE);
    EXPECT_TRUE(seed.has_value()) << "no " << TESSARO_RUN_WORKSPACE;
    const CString folder = GetTessaroTestApp()->GetUserDataFolder();
    if (!settings || !seed || !CreateFolderPath(folder))
        return CString();
    const CString copy = folder + "/Default_DFM.tqw";
    WriteFileBytes(copy.GetString(), *seed);
    // The setting names the copy, so the program is pointed at a file of the test's own and not at
    // the seed.
    CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct).SetString("DefaultWorkspace", "DFM", copy);
    return copy;
}

void AppSession::SetUp()
{
    TessaroTest::SetUp();
    // The application is taken down before the settings are written, so that they are in place
    // when Start runs InitInstance.
    ShutDownApplication();
    SetFixedLocalTime(&kSessionTime);
    CRegistrySettings registry(TessaroApp::kCompany, TessaroApp::kProduct);
    registry.SetInt("Application", "SimulateTarget", 1);
    registry.SetInt("Application", "Tracing", 1);
    registry.SetInt("Application", "ShowCalibPanel", 0);
    // The installation puts the default calibration beside the program; here the user's data
    // folder, where a bare name is looked for first, stands in for it.
    const auto calibration = ReadFileBytes(TESSARO_BUILT_CALIBRATION);
    // A failed ASSERT leaves SetUp at once, so the dereference further down is reached only with a
    // value.
    ASSERT_TRUE(calibration.has_value()) << "the build made no " << TESSARO_BUILT_CALIBRATION;
    const CString folder = App().GetUserDataFolder();
    ASSERT_TRUE(CreateFolderPath(folder)) << folder.GetString();
    WriteFileBytes((folder + "/uncal.tqh").GetString(), *calibration);
    ClearBeepLog();
    // The handler holds this fixture's address, which is why TearDown has to take it out again.
    // Each call adds one entry, so the size of m_trace at some moment can serve as the starting
    // index for TraceLines and LastTraceLine.
    App().SetTraceHandler([this](const CString& text, UINT) { m_trace.push_back(text); });
}

void AppSession::TearDown()
{
    // The handlers go before the base class's teardown, so that nothing it sets off calls into
    // objects of the test.
    App().SetTraceHandler(nullptr);
    App().SetCommandLine({});
    App().SetIdleHandler(nullptr);
    App().SetPumpHandler(nullptr);
    TessaroTest::TearDown();
}

// Returns what InitInstance returns. A list of program, a, b reaches the application as a, b; an
// empty list is passed on as it is.
BOOL AppSession::Start(std::vector<CString> arguments)
{
    // The program's name is not part of what the command line hands on.
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    App().SetCommandLine(std::move(arguments));
    return App().InitInstance();
}

// Both conditions are needed: no progress window is left, and the net exists and reports itself
// ready. The null test lets a caller poll this before the net has been made.
bool AppSession::IsReady()
{
    const CFxNet* net = App().GetFxNet();
    return App().GetProgressWindow() == nullptr && net && net->IsReady();
}

// ---------------------------------------------------------------------------------------------
// Time

void AppSession::RunFor(int ms)
{
    ::RunFor(ms);
}

bool AppSession::RunUntil(const std::function<bool()>& condition, int maxMs, const char* what)
{
    // The leading :: picks the free function; without it the lookup would find this member of the
    // same name.
    if (::RunUntil(condition, maxMs))
        return true;
    ADD_FAILURE() << what << " did not come within " << maxMs << " ms";
    return false;
}

// ---------------------------------------------------------------------------------------------
// Commands

CCmdUI AppSession::CommandState(UINT id)
{
    // The frame is asked anew at each call, so the result is a snapshot. Without a main frame the
    // command counts as disabled.
    CCmdUI ui(id);
    if (CMainFrame* frame = MainFrame())
        frame->UpdateCommand(ui);
    else
        ui.Enable(FALSE);
    return ui;
}

bool AppSession::Command(UINT id)
{
    CMainFrame* frame = MainFrame();
    if (!frame) {
        ADD_FAILURE() << "command " << id << " without a main frame";
        return false;
    }
    // A sent message would reach the frame even for a disabled command, so the state that would
    // stop a user is checked here first.
    if (!CommandState(id).IsEnabled()) {
        ADD_FAILURE() << "command " << id << " is disabled";
        return false;
    }
    // SendMessage returns only after the command is handled, so a command that opens a box or a
    // modal dialog belongs inside AnswerBoxes or RunDialogs. The true below says that the command
    // was sent, not that it succeeded.
    frame->SendMessage(WM_COMMAND, id, 0);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Windows

CWnd* AppSession::FindWindow(const CString& title)
{
    // A visible match ends the search, while the first hidden one is only remembered for the case
    // that no visible one turns up. Child windows are searched too, so a visible control with this
    // text is preferred to a hidden top-level window with the same title.
    CWnd* hidden = nullptr;
    CWnd* shown = Search([&](CWnd* wnd) {
        if (wnd->GetWindowText() != title)
            return false;
        if (wnd->IsWindowVisible())
            return true;
        if (!hidden)
            hidden = wnd;
        return false;
    });
    return shown ? shown : hidden;
}

CWnd* AppSession::Window(const CString& title)
{
    CWnd* wnd = FindWindow(title);
    if (!wnd)
        ADD_FAILURE() << "no window " << Quoted(title);
    return wnd;
}

// A missing window and a missing control each add one failure with its own text, so callers only
// need to test for null.
CWnd* AppSession::Control(const CString& title, int id)
{
    CWnd* wnd = Window(title);
    if (!wnd)
        return nullptr;
    CWnd* control = wnd->GetDlgItem(id);
    if (!control)
        ADD_FAILURE() << "no control " << id << " in " << Quoted(title);
    return control;
}

CString AppSession::Text(const CString& title, int id)
{
    CWnd* control = Control(title, id);
    return control ? control->GetWindowText() : CString();
}

// The -1 for a missing control keeps it apart from an unchecked button, which answers 0.
int AppSession::Check(const CString& title, int id)
{
    CWnd* control = Control(title, id);
    return control ? static_cast<int>(control->SendMessage(BM_GETCHECK)) : -1;
}

BOOL AppSession::Enabled(const CString& title, int id)
{
    CWnd* control = Control(title, id);
    // A missing control reads as disabled, but Control has then recorded a failure, so a test that
    // expects FALSE does not pass on a wrong title or id.
    return control && control->IsWindowEnabled();
}

BOOL AppSession::Visible(const CString& title, int id)
{
    CWnd* control = Control(title, id);
    return control && control->IsWindowVisible();
}

// Lists the windows from the top of the stacking order down; the list is empty when there is no
// main window.
std::vector<CWnd*> AppSession::VisibleTopLevelWindows()
{
    std::vector<CWnd*> windows;
    if (CWnd* main = GetMainWnd()) {
        for (CWnd* wnd = main->GetWindow(GW_HWNDFIRST); wnd; wnd = wnd->GetNextWindow())
            if (wnd->IsWindowVisible())
                windows.push_back(wnd);
    }
    return windows;
}

// ---------------------------------------------------------------------------------------------
// Input

bool AppSession::Click(const CString& title, int id)
{
    CWnd* control = Control(title, id);
    if (!control)
        return false;
    // Tested before the click so that the failure can name the reason. A control that is both
    // hidden and disabled is reported as hidden.
    if (!control->IsWindowVisible() || !control->IsWindowEnabled()) {
        ADD_FAILURE() << "control " << id << " in " << Quoted(title) << " is "
                      << (control->IsWindowVisible() ? "disabled" : "hidden");
        return false;
    }
    if (!SimulateClick(control)) {
        ADD_FAILURE() << "the click on " << id << " in " << Quoted(title) << " was not delivered";
        return false;
    }
    return true;
}

bool AppSession::Key(UINT vk, BYTE modifiers)
{
    if (SimulateKey(vk, modifiers))
        return true;
    ADD_FAILURE() << "key " << vk << " was not delivered";
    return false;
}

bool AppSession::Type(const char* utf8)
{
    if (SimulateText(utf8))
        return true;
    ADD_FAILURE() << "the text \"" << utf8 << "\" was not delivered";
    return false;
}

bool AppSession::Focus(const CString& title, int id)
{
    CWnd* control = Control(title, id);
    if (!control)
        return false;
    control->SetFocus();
    // The focus is read back because a control may refuse it or pass it on, and keys typed
    // afterwards would then go elsewhere.
    if (CWnd::GetFocus() == control)
        return true;
    ADD_FAILURE() << "control " << id << " in " << Quoted(title) << " takes no focus";
    return false;
}

bool AppSession::TypeInto(const CString& title, int id, const char* utf8)
{
    if (!Focus(title, id))
        return false;
    // The range 0 to -1 selects the whole text, so that the typing replaces it. Focus has just
    // found this control, so the pointer is used without a null test.
    Control(title, id)->SendMessage(EM_SETSEL, 0, -1);
    return Type(utf8);
}

// Selects an item of a combo box with the arrow keys, so that the control's own key handling runs
// as it does for a user. The focus must be on the list first, because Key names no window.
bool AppSession::Choose(const CString& title, int id, const char* item)
{
    if (!Focus(title, id))
        return false;
    CWnd* list = Control(title, id);
    // The start index -1 makes the search cover the list from its first item.
    const int index = static_cast<int>(list->SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                         reinterpret_cast<LPARAM>(item)));
    if (index == CB_ERR) {
        ADD_FAILURE() << "no item \"" << item << "\" in list " << id << " of " << Quoted(title);
        return false;
    }
    const int count = static_cast<int>(list->SendMessage(CB_GETCOUNT));
    // The selection is read again after each key. No selection is -1 and so counts as above item
    // 0: in a list of 4, reaching item 3 from there takes 4 keys, and the fifth pass sees it. The
    // bound also ends the loop when the keys do not move the selection.
    for (int step = 0; step <= count; ++step) {
        const int selected = static_cast<int>(list->SendMessage(CB_GETCURSEL));
        if (selected == index)
            return true;
        if (!Key(selected < index ? VK_DOWN : VK_UP))
            return false;
    }
    ADD_FAILURE() << "the arrow keys do not reach \"" << item << "\" in list " << id << " of " << Quoted(title);
    return false;
}

namespace
{
// Any button other than MK_RBUTTON is treated as the left one.
UINT ButtonMessage(UINT button, bool down)
{
    if (button == MK_RBUTTON)
        return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
}

// A null window is reported as an undelivered message, so callers can pass on the result of a
// lookup untested.
bool Deliver(CWnd* wnd, UINT message, CPoint point, UINT keys)
{
    if (wnd && SimulateMouse(wnd, message, point, keys))
        return true;
    ADD_FAILURE() << "mouse message " << message << " at (" << point.x << ", " << point.y << ") was not delivered";
    return false;
}
} // namespace

bool AppSession::Press(CWnd* wnd, CPoint point, UINT button, UINT keys)
{
    // The key state of a press includes the button going down; Release leaves its button out,
    // because it is no longer held by then.
    return Deliver(wnd, ButtonMessage(button, true), point, keys | button);
}

bool AppSession::Move(CWnd* wnd, CPoint point, UINT buttonsHeld, UINT keys)
{
    // For a drag, buttonsHeld has to name the button pressed before, as no state is kept between
    // the calls.
    return Deliver(wnd, WM_MOUSEMOVE, point, keys | buttonsHeld);
}

bool AppSession::Release(CWnd* wnd, CPoint point, UINT button, UINT keys)
{
    return Deliver(wnd, ButtonMessage(button, false), point, keys);
}

bool AppSession::ClickAt(CWnd* wnd, CPoint point, UINT button)
{
    // If the press is not delivered, no release is sent.
    return Press(wnd, point, button) && Release(wnd, point, button);
}

COLORREF AppSession::Pixel(CWnd* wnd, CPoint point)
{
    return GetWindowPixel(wnd, point);
}

// ---------------------------------------------------------------------------------------------
// Boxes and dialogs

std::vector<CMessageBoxResponder::SRecord> AppSession::AnswerBoxes(const std::vector<int>& answers,
                                                                   const std::function<void()>& action)
{
    // Answers are used in the order in which the boxes appear, the third box getting answers[2].
    // Each box is recorded before the count is tested, so an extra one also shows up in the result
    // and in the final comparison.
    std::vector<CMessageBoxResponder::SRecord> records;
    const MessageBoxResponder previous =
        SetMessageBoxResponder([&](const CString& text, const CString& caption, UINT type) {
            records.push_back({text, caption, type});
            if (records.size() > answers.size()) {
                ADD_FAILURE() << "unexpected message box " << Quoted(caption) << ": " << Quoted(text);
                // An extra box still needs an answer for the action to go on, so it gets the
                // cancel answer for its type.
                return MessageBoxCancelAnswer(type);
            }
            return answers[records.size() - 1];
        });
    action();
    // The responder refers to locals of this call and must not stay installed after the return.
    // Putting the previous one back also lets a call be nested in the action of another.
    SetMessageBoxResponder(previous);
    EXPECT_EQ(records.size(), answers.size()) << "message boxes shown";
    return records;
}

std::vector<CString> AppSession::RunDialogs(std::vector<ModalScript> scripts, const std::function<void()>& action)
{
    std::vector<CString> captions;
    {
        // The scope lasts only for the action, since its script refers to the locals here.
        CModalScriptScope scope([&](CWnd* dialog, CModalLoop& loop) {
            const CString caption = dialog ? dialog->GetWindowText() : CString();
            // The caption is noted before the script runs, so a dialog opened from within a script
            // takes the next one: the outer dialog uses scripts[0], the inner one scripts[1].
            captions.push_back(caption);
            if (captions.size() > scripts.size()) {
                ADD_FAILURE() << "unexpected modal dialog " << Quoted(caption);
                // Without a script nothing else would close the dialog, so its loop is ended to
                // let the action return.
                loop.End();
                return;
            }
            scripts[captions.size() - 1](dialog, loop);
        });
        action();
    }
    EXPECT_EQ(captions.size(), scripts.size()) << "modal dialogs opened";
    return captions;
}

// ---------------------------------------------------------------------------------------------
// Recorders

std::vector<CString> AppSession::TraceLines(size_t from) const
{
    // A start at or beyond the end gives an empty list and keeps the iterator below within range.
    if (from >= m_trace.size())
        return {};
    return std::vector<CString>(m_trace.begin() + static_cast<std::ptrdiff_t>(from), m_trace.end());
}

CString AppSession::LastTraceLine(const char* prefix, size_t from) const
{
    const CString start(prefix);
    // Goes from the newest line back. Here i is one more than the index, so the unsigned counter
    // can stop at from, even at 0, without wrapping.
    for (size_t i = m_trace.size(); i > from; --i)
        if (m_trace[i - 1].Left(start.GetLength()) == start)
            return m_trace[i - 1];
    return CString();
}

const std::vector<UINT>& AppSession::Beeps()
{
    return GetBeepLog();
}

void AppSession::ClearBeeps()
{
    ClearBeepLog();
}

// ---------------------------------------------------------------------------------------------
// The program's parts

CString AppSession::Pane(int index)
{
    CMainFrame* frame = MainFrame();
    return frame ? frame->GetStatusBarControl().GetPaneText(index) : CString();
}

std::vector<CString> AppSession::MenuItems(const char* popupText)
{
    std::vector<CString> texts;
    CMainFrame* frame = MainFrame();
    CMenu* bar = frame ? frame->GetMenu() : nullptr;
    if (!bar)
        return texts;
    for (int index = 0; index < bar->GetMenuItemCount(); ++index) {
        CMenu* popup = bar->GetSubMenu(index);
        // Entries of the bar without a popup are skipped, and the text must match in full.
        if (!popup || bar->Items()[static_cast<size_t>(index)].text != popupText)
            continue;
        // Opened as the user opens it: its update rules and pruning run first.
        frame->OpenMenuPopup(index);
        // The texts are copied while the popup is open, after its update rules have run.
        // Separators are kept as "-", so a test can check the grouping too.
        for (const CMenu::SItem& entry : popup->Items())
            texts.push_back(entry.separator ? CString("-") : entry.text);
        frame->CloseMenuPopup();
        break;
    }
    return texts;
}

// ---------------------------------------------------------------------------------------------
// Added for steps 7 to 9 (measure, roughness, export)

bool AppSession::AnswerFileDialog(const CString& path, const CString& format, const std::function<void()>& action)
{
    int asked = 0;
    bool found = false;
    const FileDialogResponder previous =
        SetFileDialogResponder([&](const SFileDialogRequest& request, CString* chosen, int* filterIndex) {
            // Only the first dialog is answered; a further one is refused as if cancelled and
            // fails the test.
            if (++asked > 1) {
                ADD_FAILURE() << "unexpected file dialog " << Quoted(request.title);
                return FALSE;
            }
            // The format is compared with the start of each filter name, and the first match wins.
            // The index handed back counts from 1, as in the Windows file dialog, so a match at i
            // = 1 gives 2.
            for (size_t i = 0; i < request.filters.size(); ++i)
                if (request.filters[i].name.Left(format.GetLength()) == format) {
                    found = true;
                    *chosen = path;
                    *filterIndex = static_cast<int>(i) + 1;
                    return TRUE;
                }
            ADD_FAILURE() << "no format " << Quoted(format) << " in file dialog " << Quoted(request.title);
            return FALSE;
        });
    action();
    SetFileDialogResponder(previous);
    EXPECT_EQ(asked, 1) << "file dialogs shown";
    // True only when exactly one dialog came and it offered the format; whether the action then
    // used the path is left to the test.
    return asked == 1 && found;
}

std::vector<CString> AppSession::ListLines(const CString& title, int id)
{
    std::vector<CString> lines;
    CWnd* list = Control(title, id);
    const int count = list ? static_cast<int>(list->SendMessage(LB_GETCOUNT)) : 0;
    for (int i = 0; i < count; ++i) {
        const LRESULT length = list->SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(i));
        // One character more than the length makes room for the terminating zero. The max turns an
        // error result of -1 into 0, so the buffer holds at least one character.
        std::string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
        list->SendMessage(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        lines.emplace_back(text.c_str());
    }
    return lines;
}

// ---------------------------------------------------------------------------------------------
// From the desktop, exit

bool AppSession::PumpRealTime(const std::function<bool()>& condition, int ms)
{
    // Unlike RunUntil, this method adds no failure of its own, so the caller has to check the
    // result.
    return WaitFor(condition, ms);
}

namespace
{
// Searches depth first, going into a submenu before the entries after it. An entry that opens a
// submenu is never a match itself, even with the same text. The result points into the menu's own
// items and must not be kept once they change.
const CMenu::SItem* FindMenuItem(const CMenu& menu, const char* text)
{
    for (const CMenu::SItem& item : menu.Items()) {
        if (!item.separator && !item.popup && item.text == text)
            return &item;
        if (item.popup)
            if (const CMenu::SItem* inner = FindMenuItem(*item.popup, text))
                return inner;
    }
    return nullptr;
}
} // namespace

AppSession::SMenuEntry AppSession::MenuEntry(const char* popupText, const char* itemText)
{
    SMenuEntry entry;
    CMainFrame* frame = MainFrame();
    CMenu* bar = frame ? frame->GetMenu() : nullptr;
    // An id of 0 stands for not found and keeps the loop going, so a second popup with the same
    // text is searched when the first lacks the item.
    for (int index = 0; bar && index < bar->GetMenuItemCount() && !entry.id; ++index) {
        CMenu* popup = bar->GetSubMenu(index);
        if (!popup || bar->Items()[static_cast<size_t>(index)].text != popupText)
            continue;
        // Opened as the user opens it: its update rules and pruning run first.
        frame->OpenMenuPopup(index);
        // The state is copied before the popup closes, because item points into the popup's own
        // list.
        if (const CMenu::SItem* item = FindMenuItem(*popup, itemText))
            entry = {item->id, item->enabled, item->checked};
        frame->CloseMenuPopup();
    }
    if (!entry.id)
        ADD_FAILURE() << "no menu item " << Quoted(itemText) << " in " << Quoted(popupText);
    return entry;
}
