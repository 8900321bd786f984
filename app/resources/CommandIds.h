// The program's command ids: one home for the ids that menus, keys, toolbar buttons, the string
// table and their handlers share, and the ids of the resources that hold them.
#pragma once

#include "platform/Types.h"

namespace Cmd
{
// The framework's standard commands.
constexpr UINT FileNew = 57600;
constexpr UINT FileOpen = 57601;
constexpr UINT FileClose = 57602;
constexpr UINT FileSave = 57603;
constexpr UINT FileSaveAs = 57604;
constexpr UINT FilePrintSetup = 57606;
constexpr UINT FilePrint = 57607;
constexpr UINT FilePrintPreview = 57609;
constexpr UINT FileRecent = 57616;
constexpr UINT WindowNew = 57648;
constexpr UINT WindowArrange = 57649;
constexpr UINT WindowCascade = 57650;
constexpr UINT WindowTile = 57651;
constexpr UINT AppAbout = 57664;
constexpr UINT AppExit = 57665;
constexpr UINT ViewToolBar = 59392;
constexpr UINT ViewStatusBar = 59393;

// The program's own.
constexpr UINT ShowTraceWindow = 32772;
constexpr UINT WorkspaceLoad = 32795;
constexpr UINT WorkspaceSave = 32796;
constexpr UINT WorkspaceSaveAs = 32797;
constexpr UINT ParametersLoad = 32799;
constexpr UINT ParametersSave = 32800;
constexpr UINT ParametersSaveAs = 32801;
constexpr UINT Simulate = 32802;
constexpr UINT MeasureLength = 32803;
constexpr UINT MeasureDistance = 32811;
constexpr UINT MeasureAngle = 32813;
constexpr UINT CrossSection = 32814;
constexpr UINT CutOutArea = 32817;
constexpr UINT LineRoughness = 32819;
constexpr UINT AreaRoughness = 32821;
constexpr UINT ScanHeadCalibration = 32823;
constexpr UINT ConfigSensor = 32824;
constexpr UINT AutoZOffset = 32825;
constexpr UINT AutoStartStop = 32826;
constexpr UINT AutoReloadWorkspace = 32827;
constexpr UINT AutoReloadParameter = 32828;
constexpr UINT TopViewCamera = 32832;
constexpr UINT SideViewCamera = 32833;
constexpr UINT ExportView = 32834;
constexpr UINT ExportDocument = 32835;
constexpr UINT SpectroscopyPanel = 32841;
constexpr UINT FeedbackPanel = 32842;
constexpr UINT ScanPanel = 32843;
constexpr UINT ApproachPanel = 32844;
constexpr UINT ViewPanel = 32845;
constexpr UINT DataInfoPanel = 32846;
constexpr UINT ToolInfoPanel = 32847;
constexpr UINT ResultPanel = 32848;
constexpr UINT ColorPalette = 32849;
constexpr UINT Diagnosis = 32850;
constexpr UINT OperatingMode = 32853;
constexpr UINT DfmModes = 32854;
constexpr UINT Illumination = 32855;      // the toolbar's illumination box
constexpr UINT LineLevel = 32856;
constexpr UINT ConfigScan = 32861;
constexpr UINT HeadCalibPanel = 32862;
constexpr UINT ConfigComPort = 32863;
} // namespace Cmd

// Status-bar pane ids.
namespace Pane
{
constexpr UINT Connection = 32837;
constexpr UINT Workspace = 32838;
constexpr UINT Parameters = 32839;
constexpr UINT Calibration = 32840;
constexpr UINT Head = 32841;
} // namespace Pane

// Resource ids: the main frame's menu, keys, icon and toolbar, and the document windows' menu.
constexpr UINT kMainFrameResource = 128;
constexpr UINT kDocumentMenu = 129;
// The main title.
constexpr UINT kMainTitleString = 128;
// The document template's string: window title, document name, new-file name, filter name,
// filter extension, file type id and name, "\n" between them.
constexpr UINT kDocTemplateString = 129;
