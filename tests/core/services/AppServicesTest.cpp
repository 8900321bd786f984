// The core reaching the application only through CAppServices: this program has no
// application object of the system, only the stand-in below.
#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "core/EventSource.h"

#include "tests/support/PlatformTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Records what the core asks of the application.
class CStandInServices : public CAppServices
{
public:
    // Installs itself once its members are built, because a constructor body runs after the member
    // initialisers; from here on GetAppServices() can hand out this object.
    CStandInServices() { SetAppServices(this); }
    // The body of a destructor runs before the members go, so the object is withdrawn while
    // m_empty and m_events still exist.
    ~CStandInServices() { RemoveAppServices(this); }

    void Trace(const CString& text, UINT traceClass) override { traces.emplace_back(text.GetString(), traceClass); }
    BOOL IsTracing() const override { return tracing; }
    CFxNet* GetFxNet() const override { return nullptr; }
    void SetFxNet(CFxNet*) override {}
    CPanelManager* GetFxPanels() const override { return nullptr; }
    CPanelManager* GetViewPanels() const override { return nullptr; }
    void OnPanelsChanged() override {}
    CWnd* GetMainWnd() const override { return nullptr; }
    CDocumentView* NewDocumentView() override { return nullptr; }
    // The reference must outlive the call, hence a member and not a temporary CString.
    const CString& GetWorkspaceName() const override { return m_empty; }
    BOOL LoadWorkspace(const CString&, BOOL) override { return FALSE; }
    const CString& GetParameterName() const override { return m_empty; }
    BOOL LoadParameters(const CString&) override { return FALSE; }
    void LoadDefaultParameters() override {}
    CString GetWebAddress() const override { return "www.stand-in.example"; }
    CString GetVersionMessage(int, const CString&) const override { return CString(); }
    const CString& GetAppDirectory() const override { return m_empty; }
    CString GetUserDataFolder() const override { return CString(); }
    CString GetFirmwarePath() const override { return CString(); }
    BOOL IsSimulating() const override { return TRUE; }
    CMeassureSystem* GetMeassureSystem() const override { return nullptr; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    BOOL ProcessPendingMessages() override
    {
        // Counted before the hook runs, so a hook reading pumps in the first call sees 1.
        ++pumps;
        // Calling an empty std::function throws, and a test need not set a hook.
        if (onPump)
            onPump();
        return TRUE;
    }
    CEventSource* GetEventSource() override { return &m_events; }
    CColorPalette* GetColorPalette() const override { return nullptr; }

    BOOL tracing = TRUE;
    std::vector<std::pair<std::string, UINT>> traces;
    int pumps = 0;
    std::function<void()> onPump;

private:
    CString m_empty;
    CEventSource m_events{TRUE};
};

using AppServicesTest = PlatformTest;

TEST_F(AppServicesTest, InstalledWhileTheStandInLives)
{
    EXPECT_EQ(GetAppServices(), nullptr);
    {
        CStandInServices services;
        EXPECT_EQ(GetAppServices(), &services);
        {
            CStandInServices other;
            RemoveAppServices(&services);  // not the installed one: stays
            EXPECT_EQ(GetAppServices(), &other);
        }
        EXPECT_EQ(GetAppServices(), nullptr);
    }
    EXPECT_EQ(GetAppServices(), nullptr);
}

TEST_F(AppServicesTest, DataBufferLoadPumpsOncePerRowThroughTheServices)
{
    CStandInServices services;
    CDataBuffer buffer(4, 3, 0);
    std::vector<int> linesAtPump;
    // Notes the buffer's current line at each pump. The expected 0, 1, 2 shows that the line has
    // moved on to a row by the time that row's pump comes.
    services.onPump = [&] { linesAtPump.push_back(buffer.GetCurLine()); };
    // One byte per sample: 4 points x 3 lines take exactly these 12 bytes.
    std::istringstream rows(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12));
    ASSERT_TRUE(buffer.LoadBinary(rows));
    EXPECT_EQ(services.pumps, 3);
    EXPECT_EQ(linesAtPump, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(buffer.GetLine(2)[3], 12);
}

TEST_F(AppServicesTest, DataBufferLoadsWithoutServices)
{
    CDataBuffer buffer(2, 2, 0);
    std::istringstream rows(std::string("\x01\x02\x03\x04", 4));
    ASSERT_TRUE(buffer.LoadBinary(rows));
    EXPECT_EQ(buffer.GetLine(1)[1], 4);
}

TEST_F(AppServicesTest, TraceRequestsReachTheServicesWhileTracing)
{
    TraceLine("before");  // no services: nothing, and no crash
    CStandInServices services;
    TraceLine("first");
    TraceLine("second", 4);
    // The tracer is the installed object only while its IsTracing() is TRUE; with tracing off it
    // is null, though the services stay installed.
    ASSERT_EQ(GetTracer(), &services);
    services.tracing = FALSE;
    EXPECT_EQ(GetTracer(), nullptr);
    TraceLine("off");
    // A trace without a class arrives as class 1. "before" and "off" are absent, one sent without
    // services and one with tracing off.
    EXPECT_EQ(services.traces, (std::vector<std::pair<std::string, UINT>>{{"first", 1}, {"second", 4}}));
}
} // namespace
