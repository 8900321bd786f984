/*
 * Ties a test to the running application: it checks that the application and its main frame exist,
 * restarts it, and waits for documents to open or close.
 */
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
    // Restarted hidden; start-up messages are then discarded so the test begins with an empty
    // queue.
    ASSERT_TRUE(App().StartUp(SW_HIDE));
    App().DiscardMessages();
}

void TessaroTest::ShutDownApplication()
{
    App().ShutDown();
    App().DiscardMessages();    // the main frame's end asks to quit
}

bool TessaroTest::WaitForDocumentCount(int count, int ms)
{
    return WaitFor([&] {
        // Opening and closing may need this work done, so each poll runs it before counting.
        App().RunTopLevelWork();
        return App().GetDocumentCount() == count;
    }, ms);
}

std::string MegaSampleScanFile()
{
    return "[DataSet]\r\nVersion=2\r\nGroupCount=1\r\nGr0-Name=ForwardScan\r\nGr0-ID=0\r\nGr0-Count=1\r\n"
           "Gr0-Ch0=DataSet-0:0\r\n[DataSet-0:0]\r\nPoints=1024\r\nLines=1024\r\nFrame=ForwardScan\r\nCurLine=1023\r\n"
           "SaveMode=Binary\r\nSaveBits=8\r\nSaveSign=Signed\r\nSaveOrder=Intel\r\n\r\n#!" +
           std::string(1024 * 1024, '\x05');
}
