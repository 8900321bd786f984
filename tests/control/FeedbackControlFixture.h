// The stand of the FeedbackControl unit tests: a network on the application with a stand-in
// MeassureSystem block (parameters 1 "AOut0", 6 "HeadType", 15 "SPMMode", 18 "EnableAIn2")
// whose calibration carries the default signal set, a recording device link, and the block
// under test, started and ready. Records the block's 1003 notices and fired events.
#pragma once

#include "app/TessaroApp.h"
#include "control/FeedbackControl.h"
#include "control/FrqCalState.h"
#include "control/FxBlockFactory.h"
#include "control/FxNet.h"
#include "control/ScanHeadCalibration.h"
#include "tests/support/app/RecordingDeviceLink.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Holds its parameters in a plain map, so a test can change the mode or output as the real block
// would and see which ids the block under test wrote.
class CFakeSystemBlock : public CFxFactoryBlock
{
public:
    // These four ids are all that the block accepts: SetParameter drops an id that has no entry,
    // so a further parameter must be seeded here first.
    CFakeSystemBlock(long headType, long mode) : CFxFactoryBlock(kMeassureSystem, "MeassureSystem")
    {
        m_values.emplace(1, CFxValue(0.0));
        m_values.emplace(6, CFxValue(headType));
        m_values.emplace(15, CFxValue(mode));
        m_values.emplace(18, CFxValue(false));
    }
    std::vector<int> sets;  // ids set through SetValue, in order

protected:
    void SetDefaults() override {}
    // The new value is stored before NotifyValue, so a listener that reads it back during the
    // notice gets the new one. Setting an equal value is logged and notified as well.
    void SetParameter(int id, const CFxValue& value) override
    {
        auto it = m_values.find(id);
        if (it == m_values.end())
            return;
        sets.push_back(id);
        it->second = value;
        NotifyValue(id);
    }
    void GetParameter(CFxValue& out, int id) override
    {
        // An unknown id reads as a long 0 instead of failing.
        auto it = m_values.find(id);
        out = it != m_values.end() ? it->second : CFxValue(0L);
    }
    int ExecuteCommand(int) override { return 0; }
    void ParameterUnit(CString& out, int id, int) override { out = id == 1 ? "V" : ""; }
    const CFxTableEntry* NameTable(int) override
    {
        // Static because the caller receives a pointer to it, which must stay valid after the
        // return.
        static const CFxTableEntry empty[] = {{0, nullptr, 0, 0}};
        return empty;
    }

private:
    std::map<int, CFxValue> m_values;
};

// SetUp builds the calibration, network, system block and block under test in that order, and
// DestroyEngine takes them down. Tests change parameters through the Set helpers, report device
// progress through JobSent and JobDone, and read the results from notices, events and linkLog.
class FeedbackControlFixture : public TessaroTest
{
protected:
    using FC = CFeedbackControl;

    // MeassureSystem's "SPMMode" when the block is made.
    virtual long InitialMode() const { return 2; }
    // Like InitialMode, this is called from SetUp and not from a constructor, so an override in a
    // derived fixture takes effect.
    virtual long InitialHeadType() const { return 7; }

    // Static because FindCalibration is handed over as a plain function pointer and has no fixture
    // object to ask. It only points at the object that calibration owns.
    static CScanHeadCalibration* s_calibration;
    static CScanHeadCalibration* FindCalibration(CFxBlock* system)
    {
        return system && system->GetKind() == CFxBlock::kMeassureSystem ? s_calibration : nullptr;
    }

    void SetUp() override
    {
        TessaroTest::SetUp();
        calibration = std::make_unique<CScanHeadCalibration>();
        struct Row
        {
            bool output;
            int id;
            const char* name;
            const char* display;
            const char* unit;
            double fullScale;
        };
        // Output and input signals are stored through separate setters, so id 4 can appear once as
        // an output and once as an input.
        for (const Row& r : {Row{true, 4, "AnalogOut0", "Tip Potential", "V", 10.0},
                             Row{true, 8, "DriveAmp", "Drive Amplitude", "V", 1.0},
                             Row{false, 0, "Channel0", "Feedback", "V", 10.0},
                             Row{false, 2, "Channel2", "Channel2", "V", 10.0},
                             Row{false, 3, "LeverDC", "LeverSig", "um", 8.0},
                             Row{false, 4, "LeverAmp", "LeverAmp", "V", 10.0},
                             Row{false, 5, "LeverPhase", "LeverPhase", "\xB0", 90.0}}) {
            const CSignal signal(r.id, r.name, r.display, r.unit, r.fullScale, 0.0);
            if (r.output)
                calibration->SetOutputSignal(r.id, signal);
            else
                calibration->SetInputSignal(r.id, signal);
        }
        // The finder is in place before the blocks are created, so a lookup during creation or
        // start already gets the filled calibration.
        s_calibration = calibration.get();
        CFeedbackControl::SetCalibrationFinder(&FindCalibration);

        net = new CFxNet;
        App().SetFxNet(net);
        system = new CFakeSystemBlock(InitialHeadType(), InitialMode());
        net->AddBlock(system);
        // The lambda keeps a pointer to the link it creates, which is how the tests reach the link
        // the block works with. The link writes to linkLog, a fixture member that can still be
        // read once the link is gone.
        factory = new CFxBlockFactory([this] { return link = new CRecordingDeviceLink(linkLog); });
        block = new CFeedbackControl(CFxBlock::kFeedbackControl, "FeedbackControl");
        block->SetFactory(factory);
        net->AddBlock(block);
        net->SetLoading(FALSE);
        net->StartAll();
        // Listening begins after the start, and the final Clear empties the lists and the link's
        // jobs, so a test sees only what it causes itself.
        block->AddListener(CEventListener(this, &FeedbackControlFixture::OnNotice));
        for (int event = 1; event <= 19; ++event)
            block->Subscribe(event, CEventListener(this, &FeedbackControlFixture::OnEvent));
        Clear();
    }

    void TearDown() override
    {
        // The blocks go first, while the finder and the calibration are still valid; then the
        // finder is unset, and only then is the calibration freed.
        DestroyEngine();
        CFeedbackControl::SetCalibrationFinder(nullptr);
        s_calibration = nullptr;
        calibration.reset();
        TessaroTest::TearDown();
    }

    // The application's order: network first, then the blocks (MeassureSystem last).
    void DestroyEngine()
    {
        // Lets a test destroy the engine itself: the second call from TearDown then finds no
        // network and returns.
        if (!net)
            return;
        // The network is stopped, and both blocks are taken out before it is deleted, because the
        // fixture deletes them itself further down.
        net->StopAll();
        net->RemoveBlock(system);
        net->RemoveBlock(block);
        App().SetFxNet(nullptr);
        delete net;
        net = nullptr;
        if (block) {
            // The listeners are built again from the same object and method as in SetUp, and the
            // range 1 to 19 must match the subscriptions made there.
            block->RemoveListener(CEventListener(this, &FeedbackControlFixture::OnNotice));
            for (int event = 1; event <= 19; ++event)
                block->Unsubscribe(event, CEventListener(this, &FeedbackControlFixture::OnEvent));
        }
        // The block goes before the system block and the factory it was given. The link is not
        // deleted here; its pointer is only cleared so that Clear skips it.
        delete block;
        block = nullptr;
        delete system;
        system = nullptr;
        delete factory;
        factory = nullptr;
        link = nullptr;
    }

    // Does not itself empty linkLog or system->sets, so checks on those must allow for entries
    // from earlier steps.
    void Clear()
    {
        notices.clear();
        events.clear();
        if (link)
            link->ClearJobs();
    }

    // Separate names fix the kind of the CFxValue: an integer literal passed to Set arrives as a
    // double, while SetLong and SetBool keep their own kinds.
    void Set(int id, double value) { block->SetValue(id, CFxValue(value)); }
    void SetLong(int id, long value) { block->SetValue(id, CFxValue(value)); }
    void SetBool(int id, bool value) { block->SetValue(id, CFxValue(value)); }
    // Returns every kind as a double: a double value as it is, anything else through GetLong.
    double Get(int id)
    {
        CFxValue value(0L);
        block->GetValue(value, id);
        return value.GetKind() == CFxValue::KindDouble ? value.GetDouble() : value.GetLong();
    }
    // Goes through the system block's SetValue, so it also adds 15 to system->sets and sends the
    // change notice.
    void SetMode(long mode) { system->SetValue(15, CFxValue(mode)); }
    void SetAOut0(double value) { system->SetValue(1, CFxValue(value)); }
    int Dev(int which) const { return block->GetDeviceValue(which); }
    int CalState() const { return block->GetFrqCalibration()->state; }

    // '=' replies: the attribute code, then the text.
    void ValueReply(BYTE code, const std::string& text) { link->Deliver('=', std::string(1, static_cast<char>(code)) + text); }
    // The notices of one job code: sent, then done.
    void JobSent(BYTE code) { link->Notify(CDeviceLink::EventJobSent, code); }
    void JobDone(BYTE code) { link->Notify(CDeviceLink::EventJobDone, code); }

    std::unique_ptr<CScanHeadCalibration> calibration;
    // Raw pointers, created in SetUp and deleted by DestroyEngine in a fixed order.
    CFxNet* net = nullptr;
    CFakeSystemBlock* system = nullptr;
    CFxBlockFactory* factory = nullptr;
    CFeedbackControl* block = nullptr;
    CRecordingDeviceLink* link = nullptr;
    std::vector<std::string> linkLog;
    std::vector<int> notices;  // 1003 ids
    std::vector<int> events;   // fired event ids

private:
    // The parameter is read as a pointer to an int id only for value-changed notices; other
    // notices are ignored and their parameter is left untouched.
    void OnNotice(CEventInfo* info)
    {
        if (info->GetId() == CFxBlock::NotifyValueChanged)
            notices.push_back(*reinterpret_cast<const int*>(info->GetParam()));
    }
    void OnEvent(CEventInfo* info) { events.push_back(info->GetId()); }
};

// Inline, so that several test sources can include this header without defining the variable
// twice.
inline CScanHeadCalibration* FeedbackControlFixture::s_calibration = nullptr;
