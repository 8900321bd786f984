#include "tests/support/app/AppSession.h"

void AppSession::SetUp()
{
    TessaroTest::SetUp();
    ShutDownApplication();
}

void AppSession::TearDown()
{
    TessaroTest::TearDown();
}

BOOL AppSession::Start(std::vector<CString> arguments)
{
    App().SetCommandLine(std::move(arguments));
    return App().InitInstance();
}
