// The shell gallery: the program started on the simulator, each of its windows written as a PNG
// into the folder named by TESSARO_SCREENSHOT_DIR (default: "screenshots" in the test's working
// folder): the main frame with a document window, its open "&Options" popup, the trace window,
// the About box, and the progress and error windows of the start. `make screenshots` runs it on
// a virtual display; the test run runs it offscreen, so it keeps working.
#include "tests/gallery/AppGallery.h"
#include "app/AboutDlg.h"
#include "app/EventTraceDlg.h"
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "core/RegistrySettings.h"
#include "panels/ErrorDlg.h"
#include "panels/ProcessDlg.h"
#include "platform/Folders.h"
#include "platform/ModalLoop.h"
#include "platform/WindowImage.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace
{
class ShellGallery : public CAppGallery
{
};

TEST_F(ShellGallery, TheProgramOnTheSimulator)
{
    ShutDownApplication();
    CRegistrySettings settings(TessaroApp::kCompany, TessaroApp::kProduct);
    settings.SetInt("Application", "SimulateTarget", 1);
    settings.SetInt("Application", "Tracing", 1);
    ASSERT_TRUE(App().InitInstance());
    CMainFrame* frame = MainFrame();
    ASSERT_NE(frame, nullptr);
    frame->MoveWindow(0, 0, 1000, 700);

    ASSERT_TRUE(RunUntil([] { return App().GetProgressWindow() != nullptr; }, 5000));
    Shoot(App().GetProgressWindow(), "progress");
    ASSERT_TRUE(RunUntil([] { return App().GetProgressWindow() == nullptr; }, 20000));
    ASSERT_NE(App().GetErrorWindow(), nullptr);
    Shoot(App().GetErrorWindow(), "error");
    App().GetErrorWindow()->DestroyWindow();

    ASSERT_NE(App().NewDocumentView(), nullptr);
    ASSERT_NE(App().NewDocumentView(), nullptr);
    RunFor(500);
    Shoot(frame, "mainframe");

    ASSERT_TRUE(frame->OpenMenuPopup(CMainFrame::kOptionsPopup, TRUE));
    RunFor(50);
    const CString popup = m_folder + "/options-popup.png";
    ASSERT_TRUE(frame->SaveMenuPopupPng(CMainFrame::kOptionsPopup, popup));
    ExpectShotFile(popup, "options-popup");
    frame->CloseMenuPopup();

    CEventTraceDlg* trace = App().GetTraceWindow();
    ASSERT_NE(trace, nullptr);
    trace->ShowWindow(SW_SHOW);
    RunFor(200);
    Shoot(trace, "trace");

    {
        CModalScriptScope script([&](CWnd* dialog, CModalLoop& loop) {
            Shoot(dialog, "about");
            loop.End();
        });
        CAboutDlg about(frame);
        about.DoModal();
    }
}
} // namespace
