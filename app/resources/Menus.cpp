// The main frame's menus, keys and string table.
#include "app/resources/CommandIds.h"
#include "app/resources/Resources.h"
#include "panels/ScanPanel.h"
#include "panels/SpecPanel.h"
#include "platform/Accelerator.h"
#include "platform/Menu.h"

#include <vector>

namespace
{
using Item = SMenuTemplateItem;
// Level 1, no command id and no text: the null text is what sets a separator apart from a popup
// head, which also has id 0 but carries a caption. The level matters as much as in any other item,
// so this one divides entries directly below a menu bar popup; a line inside a submenu would need
// level 2.
constexpr Item kSeparator1{1, 0, nullptr};

// The first number of an item is its depth: 0 is a popup on the menu bar, 1 an entry in it, 2 an
// entry in a submenu. The order builds the tree, since an item belongs to the nearest item before
// it that is one level up. Here both level 2 commands fall under "Export", whose id is 0 because
// it only opens a submenu. The list has no level 0 head and must follow one.
const Item kExport[] = {
    {1, 0, "&Export"},
    {2, Cmd::ExportView, "Current &view as..."},
    {2, Cmd::ExportDocument, "Current &document as..."},
};

// The end of the File menu, the same with and without a document. It starts at level 1, so it has
// to be appended while File is still the last level 0 item; after kPanels its entries would land
// under Options. "Load", "Save" and "Save as" occur twice with the same mnemonics, which works
// because each set sits in its own submenu and has its own command ids.
const Item kFilesTail[] = {
    {1, 0, "&Workspace"},
    {2, Cmd::WorkspaceLoad, "&Load..."},
    {2, Cmd::WorkspaceSave, "&Save"},
    {2, Cmd::WorkspaceSaveAs, "Save &as..."},
    {1, 0, "Para&meters"},
    {2, Cmd::ParametersLoad, "&Load..."},
    {2, Cmd::ParametersSave, "&Save"},
    {2, Cmd::ParametersSaveAs, "Save &as..."},
    kSeparator1,
    {1, Cmd::FileRecent, "Recent File"},
    kSeparator1,
    {1, Cmd::AppExit, "E&xit"},
};

// Three whole menu bar popups in a row: each level 0 item closes the popup before it. The text
// after a tab is only a label at the right edge; the key itself works through kAccelerators, so
// "Scan Panel\tCtrl+F2" and the VK_F(2) entry there must be changed together. The underlined
// letters are distinct within Tools and within Options, so a new entry needs a letter that its
// popup does not use yet.
const Item kPanels[] = {
    {0, 0, "&Panels"},
    {1, Cmd::ApproachPanel, "Approach Panel\tCtrl+F1"},
    {1, Cmd::ScanPanel, "Scan Panel\tCtrl+F2"},
    {1, Cmd::FeedbackPanel, "Feedback Panel\tCtrl+F3"},
    {1, Cmd::SpectroscopyPanel, "Spectroscopy Panel\tCtrl+F4"},
    kSeparator1,
    {1, Cmd::ViewPanel, "View Panel\tCtrl+F5"},
    {1, Cmd::DataInfoPanel, "Data Info Panel\tCtrl+F6"},
    {1, Cmd::ToolInfoPanel, "Tool Info Panel\tCtrl+F7"},
    {1, Cmd::ResultPanel, "Result Panel\tCtrl+F8"},
    {1, Cmd::HeadCalibPanel, "Head Calibration Panel"},
    {0, 0, "&Tools"},
    {1, Cmd::MeasureLength, "Measure &Length"},
    {1, Cmd::MeasureDistance, "Measure &Distance"},
    {1, Cmd::MeasureAngle, "Measure &Angle"},
    kSeparator1,
    {1, Cmd::CrossSection, "Create a Cross-&Section"},
    {1, Cmd::CutOutArea, "&Cut out Area"},
    kSeparator1,
    {1, Cmd::LineRoughness, "Calc Line R&oughness"},
    {1, Cmd::AreaRoughness, "Calc Area &Roughness"},
    kSeparator1,
    {1, Cmd::LineLevel, "Correct Scan Line Levels "},
    {0, 0, "&Options"},
    {1, Cmd::OperatingMode, "&Operating Mode..."},
    kSeparator1,
    {1, Cmd::ConfigSensor, "Config &Sensor..."},
    {1, Cmd::DfmModes, "Config D&FM Modes..."},
    {1, Cmd::ConfigScan, "Co&nfig Scan..."},
    kSeparator1,
    {1, Cmd::Diagnosis, "Microscope &Diagnosis..."},
    {1, Cmd::ScanHeadCalibration, "Scan &Head Calibration..."},
    kSeparator1,
    {1, Cmd::ColorPalette, "Color &Palette..."},
    kSeparator1,
    {1, Cmd::AutoZOffset, "Auto. Adjust &Z-Offset"},
    {1, Cmd::AutoStartStop, "Auto. Start/Stop S&can"},
    {1, Cmd::AutoReloadWorkspace, "Auto. Reload &Workspace"},
    {1, Cmd::AutoReloadParameter, "Auto. Reload P&arameter"},
    kSeparator1,
    {1, Cmd::ConfigComPort, "Config COM Po&rt..."},
    {1, Cmd::Simulate, "S&imulate Microscope"},
    {1, Cmd::ShowTraceWindow, "Show &Trace Window"},
};

// Begins with its own level 0 head, so it can follow any finished popup; both menus append it
// last, which puts it at the right end of the bar.
const Item kHelp[] = {
    {0, 0, "&?"},
    {1, Cmd::AppAbout, "&About Tessaro..."},
};

// Takes a span so that the constant arrays and the temporary vectors built in the calls go through
// the same function.
void Append(std::vector<Item>& menu, std::span<const Item> items)
{
    // The items are copied into the menu here, so a temporary vector passed as the argument may
    // die at the end of the calling statement. The texts are string literals and outlive both.
    menu.insert(menu.end(), items.begin(), items.end());
}

// The menu bar while no document is open: File, Panels, Tools, Options, Window and "?". Commands
// that need a document, such as Save, Close, Print and the arranging of windows, are left out
// instead of being listed and greyed. Entries common to both bars belong in the shared arrays, the
// others must be edited in both functions.
std::vector<Item> MenuWithoutDocument()
{
    // The File head goes in first, because the next three appends bring only items of level 1 and
    // 2 and hang on it.
    std::vector<Item> menu = {{0, 0, "&File"}, {1, Cmd::FileOpen, "&Open...\tCtrl+O"}, kSeparator1};
    Append(menu, kExport);
    // The leading separator is of level 1 and so ends the Export submenu: what follows is back in
    // the File popup. The closing one divides the printer setup from the Workspace submenu that
    // starts kFilesTail.
    Append(menu, std::vector<Item>{kSeparator1, {1, Cmd::FilePrintSetup, "P&rint Setup..."}, kSeparator1});
    Append(menu, kFilesTail);
    // Its first item is of level 0, which ends the File popup; nothing meant for File may be
    // appended after this.
    Append(menu, kPanels);
    Append(menu, std::vector<Item>{{0, 0, "&Window"}, kSeparator1, {1, Cmd::ViewToolBar, "Tool&bar"},
                                   {1, Cmd::ViewStatusBar, "&Status Bar"}});
    Append(menu, kHelp);
    return menu;
}

// The menu bar while a document window is open. It has the same popups in the same order as
// MenuWithoutDocument, but File gains Save, Save As, Close, Print and Print Preview, and Window
// gains the new window and arranging commands.
std::vector<Item> MenuWithDocument()
{
    // With the shared parts added, the File popup uses the mnemonics O, S, A, C, E, P, V, R, W, M
    // and X, each once. A further entry should take another letter, or pressing the letter no
    // longer picks one command directly.
    std::vector<Item> menu = {{0, 0, "&File"},
                              {1, Cmd::FileOpen, "&Open...\tCtrl+O"},
                              {1, Cmd::FileSave, "&Save\tCtrl+S"},
                              {1, Cmd::FileSaveAs, "Save &As..."},
                              {1, Cmd::FileClose, "&Close"},
                              kSeparator1};
    Append(menu, kExport);
    // As in the other menu, the level 1 separator in front closes the Export submenu.
    Append(menu, std::vector<Item>{kSeparator1,
                                   {1, Cmd::FilePrint, "&Print...\tCtrl+P"},
                                   {1, Cmd::FilePrintPreview, "Print Pre&view"},
                                   {1, Cmd::FilePrintSetup, "P&rint Setup..."},
                                   kSeparator1});
    Append(menu, kFilesTail);
    Append(menu, kPanels);
    // The separator parts the commands that act on document windows from the two that show or hide
    // the bars, which are offered without a document too.
    Append(menu, std::vector<Item>{{0, 0, "&Window"},
                                   {1, Cmd::WindowNew, "&New Window"},
                                   {1, Cmd::WindowCascade, "&Cascade"},
                                   {1, Cmd::WindowTile, "&Tile"},
                                   {1, Cmd::WindowArrange, "&Arrange Icons"},
                                   kSeparator1,
                                   {1, Cmd::ViewToolBar, "Tool&bar"},
                                   {1, Cmd::ViewStatusBar, "&Status Bar"}});
    Append(menu, kHelp);
    return menu;
}

// One row of the string table. The ids come from the resource constants, the command list and the
// two panels' button ids, yet all are registered in the same way and so share one range of
// numbers.
struct SString
{
    UINT id;
    // For a command, the part before the newline is the prompt for the status bar and the part
    // after it the tool tip. A text without a newline has no separate tip.
    const char* text;
};

// Most command rows use the prompt and tip form: MeasureAngle gives "Measure an angle between two
// lines" as its prompt and "Measure Angle" as its tip. The document template's row is different:
// newlines split it into seven fields that the framework tells apart by position alone, so an
// empty one, like the window title at the front, must keep its newline or the file filter, the
// extension and the registry names all move up by one.
const SString kStrings[] = {
    {kMainTitleString, "Veltrion Tessaro DFM"},
    {kDocTemplateString, "\ntqData\nTessaro\nTessaro Files (*.tqd)\n.tqd\nTessaro.Document\nTessaro Document"},
    {Cmd::MeasureLength, "Measure the length between two points\nMeasure Length"},
    {Cmd::MeasureDistance, "Measure the distance between two parallel lines\nMeasure Distance"},
    {Cmd::MeasureAngle, "Measure an angle between two lines\nMeasure Angle"},
    {Cmd::CrossSection, "Create a cross-section along a line\nCreate a Cross-Section"},
    {Cmd::CutOutArea, "Copy a rectangular area  into a new Image\nCut out Area"},
    {Cmd::LineRoughness, "Measure the roughness of a line\nCalculate a line roughness"},
    {Cmd::AreaRoughness, "Measure the roughness of an area\nCalculate an area roughness"},
    {Cmd::LineLevel, "Create a new image with equal z-heights along a drawn line\nCorrect scan line levels"},
    {Cmd::AutoZOffset, "Enable/Disable the online Z-Offset recalculation automatism\nAuto Z-Offset"},
    {Cmd::AutoStartStop, "Enable/Disable the automatic start or stop of scan after approach\nAuto Start/Stop scan"},
    {Cmd::AutoReloadWorkspace, "Enable/Disable the reloading of the Workspace file prior to approaching\nAuto Reload Workspace"},
    {Cmd::AutoReloadParameter, "Enable/Disable the reloading of the parameter file prior to approaching\nAuto Reload Parameterfile"},
    {Cmd::SideViewCamera, "Activate the SideView video camera\nSwitch to the SideView Camera"},
    {Cmd::TopViewCamera, "Activate the TopView video camera\nSwitch to the TopView Camera"},
    {Cmd::ApproachPanel, "Open the Approach Panel\nOpen the Approach Panel"},
    {Cmd::ScanPanel, "Open the Scan Panel\nOpen the Scan Panel"},
    {Cmd::FeedbackPanel, "Open the Feedback Panel\nOpen the Feedback Panel"},
    {Cmd::SpectroscopyPanel, "Open the Spectroscopy Panel\nOpen the Spectroscopy Panel"},
    {Cmd::ViewPanel, "Open the View Panel\nOpen the View Panel"},
    {Cmd::DataInfoPanel, "Open the Data Info Panel\nOpen the Data Info Panel"},
    {Cmd::ToolInfoPanel, "Open the Tool Info Panel\nOpen the Tool Info Panel"},
    {Cmd::ResultPanel, "Open the Result Panel\nOpen the Result Panel"},
    {Cmd::ColorPalette, "Open a dialog to define the colors of the images\nDefine palette"},
    {Cmd::Diagnosis, "Open a dialog to view status information about the scan head\nScan head status"},
    {Cmd::OperatingMode, "Open a dialog to define the operation mode of the microscope\nSelect Operation Mode"},
    {Cmd::DfmModes, "Open a dialog to define various DFM scan head settings\nConfig DFM Modes"},
    {Cmd::ConfigScan, "Open a dialog to define various scan depending settings\nConfig scan"},
    {Cmd::ConfigComPort, "Open a dialog to define the serial port connection\nConfig COM Port"},
    {Cmd::ConfigSensor, "Open a dialog to define the cantilever's spring constant\nConfig Sensor"},
    {Cmd::ShowTraceWindow, "Show/Hide the microscope communication trace window\nToggle Trace window"},
    {Cmd::WorkspaceLoad, "Open the file open dialog to load a new workspace file"},
    {Cmd::WorkspaceSave, "Save the current workspace"},
    {Cmd::WorkspaceSaveAs, "Open the file save dialog to save the current workspace to a file"},
    {Cmd::ParametersLoad, "Open the file open dialog to load a new parameter settings file"},
    {Cmd::ParametersSave, "Save the current parameter settings"},
    {Cmd::ParametersSaveAs, "Open the file save dialog to save the current parameter settings to a file"},
    {Cmd::Simulate, "Switch between a simulation and the real microscope\nSimulate Microscope"},
    {Cmd::ScanHeadCalibration, "Open a dialog to define the scan head's calibration informations\nScan Head Calibration"},
    {Cmd::ExportView, "Save current view in a file\nSave current view"},
    {Cmd::ExportDocument, "Export all views of the current document to a file\nSave all views"},
    // The framework's own prompts.
    {Cmd::FileNew, "Create a new document\nNew"},
    {Cmd::FileOpen, "Open an existing document\nOpen"},
    {Cmd::FileClose, "Close the active document\nClose"},
    {Cmd::FileSave, "Save the active document\nSave"},
    {Cmd::FileSaveAs, "Save the active document with a new name\nSave As"},
    {Cmd::FilePrintSetup, "Change the printer and printing options\nPage Setup"},
    {Cmd::FilePrint, "Print the active document\nPrint"},
    {Cmd::FilePrintPreview, "Display full pages\nPrint Preview"},
    {Cmd::FileRecent, "Open this document"},
    {Cmd::WindowNew, "Open another window for the active document\nNew Window"},
    {Cmd::WindowArrange, "Arrange icons at the bottom of the window\nArrange Icons"},
    {Cmd::WindowCascade, "Arrange windows so they overlap\nCascade Windows"},
    {Cmd::WindowTile, "Arrange windows as non-overlapping tiles\nTile Windows"},
    {Cmd::AppAbout, "Display program information, version number and copyright\nAbout"},
    {Cmd::AppExit, "Quit the application; prompts to save documents\nExit"},
    {Cmd::ViewToolBar, "Show or hide the toolbar\nToggle ToolBar"},
    {Cmd::ViewStatusBar, "Show or hide the status bar\nToggle StatusBar"},
    // The Scan and Spectroscopy panels' toolbars: their tool tips, whole.
    {CScanPanel::ID_START, "Start/stop measure an image"},
    {CScanPanel::ID_FINISH, "Stop the measurement at the end of the current scan"},
    {CScanPanel::ID_UP, "Restart the measurement at the bottom of the image"},
    {CScanPanel::ID_DOWN, "Restart the measurement at the top of the image"},
    {CScanPanel::ID_ZOOM, "Define an area to zoom into"},
    {CScanPanel::ID_FULL, "Restart scan with maximum scan range"},
    {CScanPanel::ID_MOVE, "Define a path to move the current measurement area "},
    {CScanPanel::ID_SPEC, "Open the Spectroscopy Panel and copy the current image "},
    {CScanPanel::ID_PHOTO, "Capture the current measured data into a document"},
    {CSpecPanel::ID_START, "Start/stop the spectroscopy function"},
    {CSpecPanel::ID_POINT, "Define a point to measure a spectroscopy"},
    {CSpecPanel::ID_LINE, "Define a path to measure spectroscopy"},
    {CSpecPanel::ID_PHOTO, "Capture the current measured data into a document"},
};

// Only keys whose commands have handlers: editing keys, Escape, F1 and F6 stay with the
// focused control.
const ACCEL kAccelerators[] = {
    {FVIRTKEY | FCONTROL, 'N', static_cast<WORD>(Cmd::FileNew)},
    {FVIRTKEY | FCONTROL, 'O', static_cast<WORD>(Cmd::FileOpen)},
    {FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(Cmd::FileSave)},
    {FVIRTKEY | FCONTROL, 'P', static_cast<WORD>(Cmd::FilePrint)},
    {FVIRTKEY | FCONTROL, static_cast<WORD>(VK_F(1)), static_cast<WORD>(Cmd::ApproachPanel)},
    {FVIRTKEY | FCONTROL, static_cast<WORD>(VK_F(2)), static_cast<WORD>(Cmd::ScanPanel)},
    {FVIRTKEY | FCONTROL, static_cast<WORD>(VK_F(3)), static_cast<WORD>(Cmd::FeedbackPanel)},
    {FVIRTKEY | FCONTROL, static_cast<WORD>(VK_F(4)), static_cast<WORD>(Cmd::SpectroscopyPanel)},
    {FVIRTKEY | FCONTROL, static_cast<WORD>(VK_F(5)), static_cast<WORD>(Cmd::ViewPanel)},
    {FVIRTKEY | FCONTROL, static_cast<WORD>(VK_F(6)), static_cast<WORD>(Cmd::DataInfoPanel)},
    {FVIRTKEY | FCONTROL, static_cast<WORD>(VK_F(7)), static_cast<WORD>(Cmd::ToolInfoPanel)},
    {FVIRTKEY | FCONTROL, static_cast<WORD>(VK_F(8)), static_cast<WORD>(Cmd::ResultPanel)},
};
} // namespace

// Fills the tables that later look-ups by id depend on, so it has to run before the main frame
// loads its menu or asks for a prompt.
void RegisterMenusAndStrings()
{
    const std::vector<Item> withoutDocument = MenuWithoutDocument();
    const std::vector<Item> withDocument = MenuWithDocument();
    // Both bars are registered up front under separate ids, so opening the first document or
    // closing the last one is a change of menu and needs no rebuilding.
    RegisterMenuTemplate(kMainFrameResource, withoutDocument);
    RegisterMenuTemplate(kDocumentMenu, withDocument);
    // The pointers handed over refer to string literals and stay valid until the program ends.
    for (const SString& entry : kStrings)
        RegisterString(entry.id, entry.text);
}

// Callers share one handle, so none of them may destroy it. The table also holds Ctrl+N, which
// reaches FileNew although neither menu lists that command.
HACCEL MainFrameAccelerators()
{
    // The static is initialised by the first call only, and whatever handle that call yields is
    // returned from then on. The count comes from the array, so a new key needs no second edit.
    // With FVIRTKEY the letters stand for keys and not characters: 'S' matches Ctrl+S whatever the
    // state of Caps Lock.
    static const HACCEL table = CreateAcceleratorTable(kAccelerators, static_cast<int>(std::size(kAccelerators)));
    return table;
}
