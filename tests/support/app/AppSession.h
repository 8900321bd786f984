// AppSession: the fixture of tests that run the whole program in-process as an operator would
// use it: the per-test start is shut down and the real start-up runs with the given arguments;
// the session then drives it by commands, keys, mouse and dialogs, and checks texts and pixels.
#pragma once

#include "platform/String.h"
#include "tests/support/app/TessaroTest.h"

#include <vector>

class AppSession : public TessaroTest
{
public:
    // Runs the program's own InitInstance with these arguments (the first is the program's
    // name); its result.
    BOOL Start(std::vector<CString> arguments);

protected:
    void SetUp() override;
    void TearDown() override;
};
