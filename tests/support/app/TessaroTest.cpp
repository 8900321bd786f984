#include "tests/support/app/TessaroTest.h"

#include "app/MainFrame.h"
#include "platform/Messages.h"

void TessaroTest::SetUp()
{
    PlatformTest::SetUp();
    ASSERT_NE(GetTessaroTestApp(), nullptr) << "not a test program of the system";
    ASSERT_NE(MainFrame(), nullptr);
}

CMainFrame* TessaroTest::MainFrame()
{
    return App().GetMainFrame();
}

void TessaroTest::RestartApplication()
{
    ShutDownApplication();
    ASSERT_TRUE(App().StartUp(SW_HIDE));
    App().DiscardMessages();
}

void TessaroTest::ShutDownApplication()
{
    App().ShutDown();
    App().DiscardMessages();    // the main frame's end asks to quit
}
