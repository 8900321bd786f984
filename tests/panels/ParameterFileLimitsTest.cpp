// Values of a parameter file beyond what their panel's entry field takes: the block holds each
// to the field's range, so it uses what the panel shows. Through the application's own load,
// into a fresh engine with the blocks' panels.
#include "app/TessaroApp.h"
#include "control/FxBlock.h"
#include "control/Spectroscopy.h"
#include "control/TipScan.h"
#include "core/EntryField.h"
#include "core/Vector3.h"
#include "panels/ScanPanel.h"
#include "panels/SpecPanel.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/EngineFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ParameterFileLimitsTest : public CEngineFixture
{
protected:
    struct SLoaded
    {
        CVector3 value;   // the block's value after the load; a double in x
        double shown;     // what the panel's field holds
    };

    // Loads a file that gives the block of the kind the entries (lines) into a fresh engine.
    SLoaded Load(DWORD kind, const std::string& entry, int param, int field)
    {
        TearDownEngine();
        BuildEngine();
        WriteFileBytes("limits.tqs", "[ScanConfig]\r\nFxNetwork=Net\r\n[Net]\r\nFxBlockCount=1\r\nFxBlock0=" +
                                         std::to_string(kind) + "\r\n[FxBlock0-" + std::to_string(kind) + "]\r\n" +
                                         entry + "\r\n");
        EXPECT_TRUE(App().LoadParameters("limits.tqs"));
        CFxBlock* block = Block(kind);
        CFxValue value(0L);
        block->GetValue(value, param);
        SLoaded loaded{};
        if (value.GetKind() == CFxValue::KindVector)
            value.GetVector(loaded.value);
        else
            loaded.value.x = value.GetDouble();
        auto* panel = dynamic_cast<CViewHostPanel*>(block->GetPanel());
        EXPECT_NE(panel, nullptr);
        loaded.shown = panel ? panel->GetField(field)->GetStoredValue() : 0.0;
        return loaded;
    }
};

TEST_F(ParameterFileLimitsTest, AValueBeyondItsFieldLoadsAsTheFieldsLimitAndThePanelShowsIt)
{
    struct SCase
    {
        DWORD kind;
        int param;
        int field;
        const char* beyond;   // the entry as the file gives it
        const char* limit;    // the same entry at the field's limit
        const char* context;  // the block's other entries of the file
    };
    // 1024 points, whose time steps realise a line time of 10 s within the field; 800
    // spectroscopy samples, with which the device could take longer per modulation than the
    // field shows.
    const char* const points = "\r\nDatapoints=V[1024,1024,0]*[,,]";
    const char* const samples = "\r\nSamples=L[800]*[]";
    constexpr DWORD kScan = CFxBlock::kTipScan;
    constexpr DWORD kSpec = CFxBlock::kSpectroscopy;
    constexpr int kScanTime = CTipScan::ParamScanTime;
    constexpr int kPoints = CTipScan::ParamDatapoints;
    constexpr int kModTime = CSpectroscopy::ParamModTime;
    const SCase cases[] = {
        {kScan, kScanTime, CScanPanel::IDC_TIME, "ScanTime=V[1e308,1e308,0]*[s,s,]", "ScanTime=V[10,10,0]*[s,s,]", points},
        {kScan, kScanTime, CScanPanel::IDC_TIME, "ScanTime=V[-1,-1,0]*[s,s,]", "ScanTime=V[0,0,0]*[s,s,]", points},
        {kScan, kScanTime, CScanPanel::IDC_TIME, "ScanTime=V[NaN,NaN,0]*[s,s,]", "ScanTime=V[0,0,0]*[s,s,]", points},
        {kScan, kPoints, CScanPanel::IDC_SAMPLES, "Datapoints=V[1e308,1e308,0]*[,,]", "Datapoints=V[1024,1024,0]*[,,]", ""},
        {kScan, kPoints, CScanPanel::IDC_SAMPLES, "Datapoints=V[2048,3,0]*[,,]", "Datapoints=V[1024,4,0]*[,,]", ""},
        {kScan, kPoints, CScanPanel::IDC_SAMPLES, "Datapoints=V[-1,-1,0]*[,,]", "Datapoints=V[4,4,0]*[,,]", ""},
        {kScan, kPoints, CScanPanel::IDC_SAMPLES, "Datapoints=V[NaN,NaN,0]*[,,]", "Datapoints=V[4,4,0]*[,,]", ""},
        {kSpec, kModTime, CSpecPanel::IDC_TIME, "ModTime=D[1e308]*[s]", "ModTime=D[1024]*[s]", samples},
        {kSpec, kModTime, CSpecPanel::IDC_TIME, "ModTime=D[-1]*[s]", "ModTime=D[0]*[s]", samples},
        {kSpec, kModTime, CSpecPanel::IDC_TIME, "ModTime=D[NaN]*[s]", "ModTime=D[0]*[s]", samples},
    };
    CMessageBoxResponder boxes;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.beyond);
        const SLoaded beyond = Load(c.kind, c.beyond + std::string(c.context), c.param, c.field);
        const SLoaded limit = Load(c.kind, c.limit + std::string(c.context), c.param, c.field);
        EXPECT_EQ(beyond.value.x, limit.value.x);
        EXPECT_EQ(beyond.value.y, limit.value.y);
        EXPECT_EQ(beyond.shown, beyond.value.x);
        EXPECT_EQ(limit.shown, limit.value.x);
    }
    EXPECT_EQ(boxes.GetCount(), 0);
}
} // namespace
