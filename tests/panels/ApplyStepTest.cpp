// The apply step of the Scan and Spectroscopy panels on a block that announces every other
// parameter again inside each write, as a block's update cycle does: every control edited
// together reaches the block, in the panel's order of writes.
#include "control/Spectroscopy.h"
#include "control/TipScan.h"
#include "panels/ScanPanel.h"
#include "panels/SpecPanel.h"
#include "tests/panels/DialogsTestSupport.h"
#include "tests/support/app/PanelTestBlock.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Each write is stored and announced, then every other stored value is announced again.
class CReannouncingBlock : public CPanelTestBlock
{
public:
    CReannouncingBlock(DWORD kind, std::vector<std::string>& log, std::vector<int> ids)
        : CPanelTestBlock(kind, log), m_ids(std::move(ids))
    {
    }

protected:
    void SetParameter(int id, const CFxValue& value) override
    {
        CPanelTestBlock::SetParameter(id, value);
        for (int other : m_ids)
            if (other != id && Find(other))
                Store(other, *Find(other), true);
    }

private:
    std::vector<int> m_ids;
};

class ApplyStepTest : public TessaroTest
{
protected:
    // The panel's writes of the ids, in order, as "Set <id> <value>".
    std::vector<std::string> SetsOf(std::initializer_list<int> ids) const
    {
        std::vector<std::string> out;
        for (const std::string& line : log)
            for (int id : ids)
                if (line.rfind("Set " + std::to_string(id) + " ", 0) == 0)
                    out.push_back(line);
        return out;
    }

    std::vector<std::string> log;
};

TEST_F(ApplyStepTest, ScanFieldsEditedTogetherAllReachTheBlock)
{
    using TS = CTipScan;
    CReannouncingBlock block(CFxBlock::kTipScan, log,
                             {TS::ParamScanRange, TS::ParamScanOffset, TS::ParamScanRotation, TS::ParamScanTime,
                              TS::ParamDatapoints, TS::ParamMeasureMask, TS::ParamScanMode});
    for (int id : {TS::ParamScanRange, TS::ParamScanOffset, TS::ParamScanRotation, TS::ParamScanTime, TS::ParamDatapoints})
        block.Store(id, CFxValue(CVector3(0, 0, 0)));
    block.Store(TS::ParamMeasureMask, CFxValue(1L));
    block.Store(TS::ParamScanMode, CFxValue(0L));
    auto* panel = new CScanPanel(&block, App().GetMainWnd());
    panel->Show();
    log.clear();
    // Range first and samples last of the writes: the range's write announces the samples.
    TypeInto(panel, CScanPanel::IDC_SCANRANGE, "40");
    TypeInto(panel, CScanPanel::IDC_XOFFSET, "3");
    TypeInto(panel, CScanPanel::IDC_TIME, "0.5");
    TypeInto(panel, CScanPanel::IDC_SAMPLES, "64");
    panel->SendMessage(WM_COMMAND, CScanPanel::IDC_APPLY, 0);
    EXPECT_EQ(SetsOf({TS::ParamScanRange, TS::ParamScanOffset, TS::ParamScanTime, TS::ParamDatapoints}),
              (std::vector<std::string>{"Set 1 V[40,40,0]", "Set 2 V[3,0,0]", "Set 4 V[0.5,0.5,0]", "Set 5 V[64,64,0]"}));
    // A single edit behaves as before.
    log.clear();
    TypeInto(panel, CScanPanel::IDC_ROTATION, "15");
    panel->SendMessage(WM_COMMAND, CScanPanel::IDC_APPLY, 0);
    EXPECT_EQ(SetsOf({TS::ParamScanRange, TS::ParamScanOffset, TS::ParamScanRotation, TS::ParamScanTime,
                      TS::ParamDatapoints}),
              std::vector<std::string>{"Set 3 V[0,0,15]"});
    panel->DestroyWindow();
}

TEST_F(ApplyStepTest, SpectroscopyFieldsEditedTogetherAllReachTheBlock)
{
    using S = CSpectroscopy;
    CReannouncingBlock block(CFxBlock::kSpectroscopy, log,
                             {S::ParamAverages, S::ParamModFrom, S::ParamModTo, S::ParamModTime, S::ParamSamples,
                              S::ParamSpecPoints, S::ParamCh0Offset});
    block.Store(S::ParamAverages, CFxValue(4L));
    block.Store(S::ParamSamples, CFxValue(128L));
    block.Store(S::ParamSpecPoints, CFxValue(1L));
    for (int id : {S::ParamModFrom, S::ParamModTo, S::ParamModTime, S::ParamCh0Offset})
        block.Store(id, CFxValue(0.0));
    block.Store(S::ParamModRelValue, CFxValue::FromBOOL(FALSE));
    block.Store(S::ParamAbortMode, CFxValue(2L));
    block.Store(S::ParamSpecPosFrom, CFxValue(CVector3(0, 0, 0)));
    block.Store(S::ParamSpecPosTo, CFxValue(CVector3(0, 0, 0)));
    auto* panel = new CSpecPanel(&block, App().GetMainWnd());
    panel->Show();
    log.clear();
    TypeInto(panel, CSpecPanel::IDC_AVERAGES, "16");
    TypeInto(panel, CSpecPanel::IDC_TO, "3");
    TypeInto(panel, CSpecPanel::IDC_SAMPLES, "32");
    TypeInto(panel, CSpecPanel::IDC_OFFSET, "0.25");
    panel->SendMessage(WM_COMMAND, CSpecPanel::IDC_APPLY, 0);
    EXPECT_EQ(SetsOf({S::ParamAverages, S::ParamModTo, S::ParamSamples, S::ParamCh0Offset}),
              (std::vector<std::string>{"Set 4 L[16]", "Set 7 D[3]", "Set 10 L[32]", "Set 14 D[0.25]"}));
    // Nothing edited: nothing written.
    log.clear();
    panel->SendMessage(WM_COMMAND, CSpecPanel::IDC_APPLY, 0);
    EXPECT_TRUE(log.empty()) << log.front();
    panel->DestroyWindow();
}
} // namespace
