// The operator's session: one scripted working day at the microscope on the simulator, from the
// start to the exit, each step one function that continues from where the one before stopped.
// OperatorSessionTest runs them in order and stops at the first step that fails.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

class AppSession;
class CScanPanel;
class CTopView;
class TessaroDoc;

// The screen the session's day is on.
inline constexpr CSize kSessionScreen{1600, 1200};

struct SOperatorSession
{
    // Not an aggregate: the fields each group adds start empty without being named here.
    SOperatorSession(AppSession& session, const CString& folder) : app(session), out(folder) {}

    AppSession& app;
    CString out;    // the folder the session's files go to, ending without a slash

    // What the steps hand on to the later ones; each group of steps adds its own below.
    // -- start, panels, set-up, scan and capture
    CString approachStatusAtWorkMode;   // the Approach panel's status as the start set work mode 8
    CScanPanel* scanPanel = nullptr;
    CTopView* scanTopView = nullptr;    // the Scan panel's TopView (its second buffer view)
    TessaroDoc* capture = nullptr;      // the scan's capture: "tqData3" after the tuning steps
    CString captureTitle;
    // -- approach, frequency calibration
    double referenceFrequency = 0.0;    // Hz: the "RefFrq" the search set (Bode plots "tqData1", "tqData2")
    // -- measure, roughness, export
    CString measuredTitle{};  // the document measured, its roughness stored, exported ("tqData3")
    CString viewCsv{};        // its TopView as (X,Y,Z)-Points
    CString documentBmp{};    // its document window as a Windows Bitmap
    // -- save, palette and workspace, reopen, print
    CString scanFile{};                   // <out>/scan1.tqd, saved from the capture
    CString workspaceFile{};              // <out>/session.tqw
    TessaroDoc* scanDocument = nullptr;   // scan1.tqd as reopened from the recent files
    // -- from the desktop, exit
};

void SessionStepStart(SOperatorSession& session);                  // 1
void SessionStepPanels(SOperatorSession& session);                 // 2
void SessionStepApproach(SOperatorSession& session);               // 3
void SessionStepFrequencyCalibration(SOperatorSession& session);   // 4
void SessionStepSetUp(SOperatorSession& session);                  // 5
void SessionStepScanAndCapture(SOperatorSession& session);         // 6
void SessionStepMeasure(SOperatorSession& session);                // 7
void SessionStepRoughness(SOperatorSession& session);              // 8
void SessionStepExport(SOperatorSession& session);                 // 9
void SessionStepSave(SOperatorSession& session);                   // 10
void SessionStepPaletteAndWorkspace(SOperatorSession& session);    // 11
void SessionStepReopen(SOperatorSession& session);                 // 12
void SessionStepPrintToPdf(SOperatorSession& session);             // 13
void SessionStepFromTheDesktop(SOperatorSession& session);         // 14
void SessionStepExitInMidFrame(SOperatorSession& session);         // 15

// The screen and every visible top-level window as "<name>-screen.png" and
// "<name>-<window>.png" (name: "NN-step") into the screenshot folder, when the session runs for
// pictures (TESSARO_SCREENSHOT_DIR set); otherwise nothing.
void SessionShot(SOperatorSession& session, const char* name);
