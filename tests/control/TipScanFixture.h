// The TipScan block's unit tests: a network on the application with a MeassureSystem block that
// is never started (its calibration carries the default signal set: X and Y axes of 50 um, Z of
// 10 um, seven input signals), the recording device link, and the block under test, started with
// the loading flag cleared and its values sent. The block's 1003 notices and fired events go into one log with the
// link's calls.
#pragma once

#include "app/TessaroApp.h"
#include "comm/DeviceLink.h"
#include "control/FeedbackControl.h"
#include "control/FxBlockFactory.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "control/TipScan.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "platform/LocalTime.h"
#include "tests/support/app/LinePayload.h"
#include "tests/support/app/RecordingDeviceLink.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The rows a line block is stored as, by frame (mask bit).
struct STopographyRow
{
    std::vector<signed char> rows[8];
};

// What the block stores for one line of samples (per point the channels of mask in increasing
// bit order): the high byte for the error channel and the others, channel 2 scaled by "Ch2Gain",
// Z corrected by the Z offset and, with a fit given, by the fit at each point's position,
// scaled by "ChRegOutGain". Positions from the block's device values; a backward line from the
// right.
template <typename Sample>
STopographyRow ExpectedRows(CTipScan& block, const CScanHeadCalibration* fit, int line, bool forward,
                            const std::vector<Sample>& samples, int mask)
{
    using G = CScanGeometry;
    const int* d = block.GetGeometry().device;
    CFxValue value(0L);
    const long outGain = block.GetValue(value, CTipScan::ParamChRegOutGain).GetLong();
    const long ch2Gain = block.GetValue(value, CTipScan::ParamCh2Gain).GetLong();
    const int points = static_cast<int>(block.GetGeometry().datapoints.x);
    const long long fastX = static_cast<long long>(d[G::kFastMiniSteps]) * d[G::kFastStepX];
    const long long fastY = static_cast<long long>(d[G::kFastMiniSteps]) * d[G::kFastStepY];
    const long long slowX = static_cast<long long>(d[G::kSlowMiniSteps]) * d[G::kSlowStepX];
    const long long slowY = static_cast<long long>(d[G::kSlowMiniSteps]) * d[G::kSlowStepY];
    const long long half = points / 2;
    long long x = line * slowX + (forward ? -half : half) * fastX + d[G::kOffsetX];
    long long y = line * slowY + (forward ? -half : half) * fastY + d[G::kOffsetY];
    if (d[G::kSlowCount] % 2 == 0) {
        x += slowX / 2 + fastX / 2;
        y += slowY / 2 + fastY / 2;
    }
    auto scaled = [](long long sample, long gain) {
        return static_cast<signed char>(std::clamp<long long>(sample * (1LL << gain), -32768, 32767) >> 8);
    };
    int channels = 0;
    for (int b = 0; b < 8; ++b)
        channels += (mask >> b) & 1;
    STopographyRow out;
    int position = 0;
    for (int b = 0; b < 8; ++b) {
        if (((mask >> b) & 1) == 0)
            continue;
        std::vector<signed char>& row = out.rows[b];
        row.assign(static_cast<size_t>(points), 0);
        long long px = x;
        long long py = y;
        for (int i = 0; i < points; ++i) {
            long long s = samples[static_cast<size_t>(i * channels + position)];
            signed char stored = 0;
            if (b == 1) {
                if (s > -32767 && s < 32767)
                    s = s + d[G::kOffsetZ] / 256 - (fit ? fit->CalcScanFit(static_cast<int>(px / 256), static_cast<int>(py / 256)) : 0);
                stored = scaled(s, outGain);
            } else if (b == 2) {
                stored = scaled(s, ch2Gain);
            } else {
                stored = static_cast<signed char>(static_cast<uint16_t>(s) >> 8);
            }
            row[static_cast<size_t>(forward ? i : points - 1 - i)] = stored;
            px += forward ? fastX : -fastX;
            py += forward ? fastY : -fastY;
        }
        ++position;
    }
    return out;
}

class TipScanFixture : public TessaroTest
{
protected:
    using TS = CTipScan;

    // Whether the network holds a MeassureSystem block; without one the block keeps default
    // axis signals and no inputs, and work mode 0.
    virtual bool WithSystem() const { return true; }
    // Whether the network holds a FeedbackControl block (not started, without a factory).
    virtual bool WithFeedback() const { return false; }

    void SetUp() override
    {
        TessaroTest::SetUp();
        const SLocalTime fixed{7, 3, 2026, 14, 5, 9};
        SetFixedLocalTime(&fixed);
        net = new CFxNet;
        App().SetFxNet(net);
        if (WithSystem()) {
            system = new CMeassureSystem(CFxBlock::kMeassureSystem, "MeassureSystem");
            net->AddBlock(system);
        }
        if (WithFeedback()) {
            feedback = new CFeedbackControl(CFxBlock::kFeedbackControl, "FeedbackControl");
            net->AddBlock(feedback);
        }
        factory = new CFxBlockFactory([this] { return link = new CRecordingDeviceLink(linkLog); });
        block = new CTipScan(CFxBlock::kTipScan, "TipScan");
        block->SetFactory(factory);
        net->AddBlock(block);
        net->SetLoading(FALSE);
        block->Start();
        // What the defaults left dirty while the network loaded goes out, as after start-up.
        link->RequestResend();
        block->AddListener(CEventListener(this, &TipScanFixture::OnNotice));
        for (int event = 1; event <= 8; ++event)
            block->Subscribe(event, CEventListener(this, &TipScanFixture::OnEvent));
        Clear();
    }

    void TearDown() override
    {
        if (block) {
            block->RemoveListener(CEventListener(this, &TipScanFixture::OnNotice));
            for (int event = 1; event <= 8; ++event)
                block->Unsubscribe(event, CEventListener(this, &TipScanFixture::OnEvent));
        }
        net->StopAll();
        if (system)
            net->RemoveBlock(system);
        if (feedback)
            net->RemoveBlock(feedback);
        net->RemoveBlock(block);
        App().SetFxNet(nullptr);
        delete net;
        delete feedback;
        delete block;
        delete system;
        delete factory;
        TessaroTest::TearDown();
    }

    void Clear()
    {
        log.clear();
        if (link)
            link->ClearJobs();
    }

    void Set(int id, const CFxValue& value) { block->SetValue(id, value); }
    void SetLong(int id, long value) { Set(id, CFxValue(value)); }
    void SetVector(int id, double x, double y, double z) { Set(id, CFxValue(CVector3(x, y, z))); }
    CFxValue Get(int id)
    {
        CFxValue value(0L);
        return block->GetValue(value, id);
    }
    CVector3 GetVector(int id)
    {
        CVector3 v;
        return Get(id).GetVector(v);
    }

    CDataSet* Data() const { return block->GetDataSet(); }
    CDataBuffer* Buffer(int channel, int frame) const { return Data()->GetBuffer(channel, frame); }

    // Ends the queue's jobs one by one (1004 and 1001 for commands) until it is empty.
    void RunQueue()
    {
        while (link->SendHead() || !link->Queue().empty())
            link->FinishHead();
    }
    // Ends the head job of the queue when it is "DoFrame", the jobs before it first.
    void FinishFrame()
    {
        while (!link->Queue().empty()) {
            const bool frame = link->Queue().front().text.rfind("C49:", 0) == 0;
            link->SendHead();
            link->FinishHead();
            if (frame)
                return;
        }
    }

    void OnNotice(CEventInfo* info)
    {
        if (info->GetId() == CFxBlock::NotifyValueChanged)
            log.push_back("1003(" + std::to_string(*reinterpret_cast<const int*>(info->GetParam())) + ")");
    }
    void OnEvent(CEventInfo* info) { log.push_back("event " + std::to_string(info->GetId())); }

    CFxNet* net = nullptr;
    CMeassureSystem* system = nullptr;
    CFeedbackControl* feedback = nullptr;
    CFxBlockFactory* factory = nullptr;
    CRecordingDeviceLink* link = nullptr;
    CTipScan* block = nullptr;
    std::vector<std::string> linkLog;
    std::vector<std::string> log;
};
