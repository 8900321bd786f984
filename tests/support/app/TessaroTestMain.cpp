// The main of the system's test programs: the real TessaroApp, started per test with its main
// frame hidden and shut down after it, so every test begins with a freshly started application.
#include "app/MainFrame.h"
#include "platform/Messages.h"
#include "tests/support/TestMain.h"
#include "tests/support/app/TessaroTestApp.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
CTessaroTestApp* g_app = nullptr;

class CTessaroTestProgram : public CTestProgram
{
public:
    CTessaroTestProgram(int argc, char** argv) : m_app(argc, argv) { g_app = &m_app; }
    ~CTessaroTestProgram() override { g_app = nullptr; }

    void StartTest() override
    {
        m_app.SetIdleHandler(nullptr);
        ASSERT_TRUE(m_app.StartUp(SW_HIDE));
    }

    void EndTest() override { m_app.ShutDown(); }

private:
    CTessaroTestApp m_app;
};
} // namespace

CTessaroTestApp* GetTessaroTestApp()
{
    return g_app;
}

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, [](int count, char** args) -> std::unique_ptr<CTestProgram> {
        return std::make_unique<CTessaroTestProgram>(count, args);
    });
}
