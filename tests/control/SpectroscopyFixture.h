// The Spectroscopy block's unit tests: the TipScan stand (a network on the application with a
// MeassureSystem block that is never started, its default signal set: X and Y axes of 50 um,
// Z of 10 um, the tip potential of 10 V, seven inputs; the recording link; a started TipScan
// block, the block's peer) with a FeedbackControl block, and the Spectroscopy block, started
// with its values sent. Its 1003 and 1004 notices and fired events go into `spectroscopy`.
// WithFakeSystem swaps MeassureSystem for a stand-in whose head type and mode a test sets.
#pragma once

#include "control/Spectroscopy.h"
#include "tests/control/FeedbackControlFixture.h"
#include "tests/control/TipScanFixture.h"
#include "tests/support/app/SpectroscopyPayload.h"

#include <string>
#include <vector>

class SpectroscopyFixture : public TipScanFixture
{
protected:
    using SP = CSpectroscopy;

    virtual bool WithFakeSystem() const { return false; }
    bool WithSystem() const override { return !WithFakeSystem(); }
    bool WithFeedback() const override { return true; }

    void SetUp() override
    {
        TipScanFixture::SetUp();
        if (WithFakeSystem()) {
            fakeSystem = new CFakeSystemBlock(7, 2);
            net->AddBlock(fakeSystem);
        }
        spectroscopy = new CSpectroscopy(CFxBlock::kSpectroscopy, "Spectroscopy");
        spectroscopy->SetFactory(factory);
        net->AddBlock(spectroscopy);
        spectroscopy->Start();
        spectroscopy->AddListener(CEventListener(this, &SpectroscopyFixture::OnSpecNotice));
        for (int event = 1; event <= 13; ++event)
            spectroscopy->Subscribe(event, CEventListener(this, &SpectroscopyFixture::OnSpecEvent));
        Clear();
        specLog.clear();
    }

    void TearDown() override
    {
        DeleteSpec();
        if (fakeSystem) {
            net->RemoveBlock(fakeSystem);
            delete fakeSystem;
            fakeSystem = nullptr;
        }
        TipScanFixture::TearDown();
    }

    // Takes the block out of the network and deletes it.
    void DeleteSpec()
    {
        if (!spectroscopy)
            return;
        spectroscopy->RemoveListener(CEventListener(this, &SpectroscopyFixture::OnSpecNotice));
        for (int event = 1; event <= 13; ++event)
            spectroscopy->Unsubscribe(event, CEventListener(this, &SpectroscopyFixture::OnSpecEvent));
        net->RemoveBlock(spectroscopy);
        delete spectroscopy;
        spectroscopy = nullptr;
    }

    void SpecSet(int id, const CFxValue& value) { spectroscopy->SetValue(id, value); }
    void SpecLong(int id, long value) { SpecSet(id, CFxValue(value)); }
    void SpecDouble(int id, double value) { SpecSet(id, CFxValue(value)); }
    void SpecVector(int id, double x, double y, double z) { SpecSet(id, CFxValue(CVector3(x, y, z))); }
    CFxValue SpecGet(int id)
    {
        CFxValue value(0L);
        return spectroscopy->GetValue(value, id);
    }
    CDataSet* SpectroscopyData() const { return spectroscopy->GetDataSet(); }
    CDataBuffer* SpecBuffer(int channel, int frame) const { return SpectroscopyData()->GetBuffer(channel, frame); }
    std::vector<int> Row(int channel, int frame, int line) const
    {
        CDataBuffer* buffer = SpecBuffer(channel, frame);
        const signed char* row = buffer->GetLine(static_cast<WORD>(line));
        return std::vector<int>(row, row + buffer->GetPoints());
    }

    // Ends the queue's jobs up to and including the first whose text starts with prefix; the
    // jobs those ends queue wait. FALSE when there was none.
    bool FinishThrough(const std::string& prefix)
    {
        while (!link->Queue().empty()) {
            const bool last = link->Queue().front().text.rfind(prefix, 0) == 0;
            link->SendHead();
            link->FinishHead();
            if (last)
                return true;
        }
        return false;
    }
    std::vector<std::string> Events() const
    {
        std::vector<std::string> events;
        for (const std::string& line : specLog)
            if (line.rfind("e", 0) == 0)
                events.push_back(line);
        return events;
    }

    void OnSpecNotice(CEventInfo* info)
    {
        if (info->GetId() == CFxBlock::NotifyValueChanged || info->GetId() == CFxBlock::NotifyUnitChanged)
            specLog.push_back(std::to_string(info->GetId()) + "(" +
                              std::to_string(*reinterpret_cast<const int*>(info->GetParam())) + ")");
    }
    void OnSpecEvent(CEventInfo* info) { specLog.push_back("e" + std::to_string(info->GetId())); }

    CFakeSystemBlock* fakeSystem = nullptr;
    CSpectroscopy* spectroscopy = nullptr;
    std::vector<std::string> specLog;
};
