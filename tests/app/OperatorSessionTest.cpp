// The operator's session from the start to the exit, step by step (see OperatorSession.h).
// Its files go to the folder TESSARO_SESSION_OUT names, else into the test's work folder.
#include "tests/app/OperatorSession.h"

#include "platform/Folders.h"
#include "platform/SystemMetrics.h"
#include "tests/support/app/AppSession.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class OperatorSession : public AppSession
{
protected:
    // The day starts as `make run` starts, with its settings and workspace, on the screen of
    // 1600 x 1200 pixels they are laid out for (and `make screenshots` gives the session, under
    // a window manager).
    void SetUp() override
    {
        AppSession::SetUp();
        SetScreenSizeOverride(kSessionScreen.cx, kSessionScreen.cy);
        ASSERT_FALSE(SeedRunStart().IsEmpty());
    }
    CString OutFolder()
    {
        const char* named = std::getenv("TESSARO_SESSION_OUT");
        CString folder = named && *named ? CString(named) : Environment().GetWorkFolder() + "/out";
        EXPECT_TRUE(CreateFolderPath(folder)) << folder.GetString();
        return folder;
    }
};

TEST_F(OperatorSession, AWorkingDayOnTheSimulator)
{
    struct SStep
    {
        const char* name;
        void (*run)(SOperatorSession&);
    };
    static const SStep kSteps[] = {
        {"1 start", SessionStepStart},
        {"2 panels", SessionStepPanels},
        {"3 approach", SessionStepApproach},
        {"4 frequency calibration", SessionStepFrequencyCalibration},
        {"5 set-up", SessionStepSetUp},
        {"6 scan and capture", SessionStepScanAndCapture},
        {"7 measure", SessionStepMeasure},
        {"8 roughness", SessionStepRoughness},
        {"9 export", SessionStepExport},
        {"10 save", SessionStepSave},
        {"11 palette and workspace", SessionStepPaletteAndWorkspace},
        {"12 reopen", SessionStepReopen},
        {"13 print to PDF", SessionStepPrintToPdf},
        {"14 from the desktop", SessionStepFromTheDesktop},
        {"15 exit in mid-frame", SessionStepExitInMidFrame},
    };
    SOperatorSession session{*this, OutFolder()};
    for (const SStep& step : kSteps) {
        SCOPED_TRACE(std::string("step ") + step.name);
        step.run(session);
        // Every step goes on from the state the one before left.
        if (HasFailure())
            FAIL() << "the session stops at step " << step.name;
    }
}
} // namespace
