/*
 * GoogleTest cases that pin down what callers of CScanHeadCalibration can rely on: defaults,
 * stored signals, change events, copying, fit results and destruction. Most cases hook a recorder
 * to the calibration or to one signal, make a change, then compare the event ids received with an
 * exact list, so both the order and the number of notifications are part of the contract. Events
 * from the calibration and from its signals are separate streams: replacing an existing output
 * tells the signal's listener 1001 and the calibration's listener 1002. Because destroying a
 * calibration also sends an event, recorders declared after it are detached before their test
 * ends.
 */
#include "control/ScanHeadCalibration.h"

#include "core/ProfileSection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
// Keeps ids and params in arrival order, one entry in each per event, so a test can compare the
// whole sequence at once. Clearing just ids between steps leaves the two vectors with different
// lengths.
struct SRecorder
{
    void OnEvent(CEventInfo* info)
    {
        ids.push_back(info->GetId());
        params.push_back(info->GetParam());
    }
    // The listener holds this recorder's address, so the recorder has to stay in place while it is
    // registered. Each call builds a new CEventListener; removal still works with a fresh one
    // because the same object and method identify the registration.
    CEventListener Listener() { return CEventListener(this, &SRecorder::OnEvent); }

    std::vector<int> ids;
    std::vector<intptr_t> params;
};

// Uses one string for both name and display name. Tests that need the two to differ build the
// CSignal directly.
CSignal Signal(int id, const char* name, double fullScale)
{
    return CSignal(id, name, name, "V", fullScale, 0.0);
}

// Walks the outputs with the cursor kept inside the calibration, which is why the reference is not
// const. Two walks on one calibration would disturb each other, and after this one the cursor
// stands at the end.
std::vector<int> OutputIds(CScanHeadCalibration& calibration)
{
    std::vector<int> ids;
    for (CSignal* s = calibration.GetFirstOutput(); s; s = calibration.GetNextOutput())
        ids.push_back(s->GetId());
    return ids;
}

TEST(ScanHeadCalibrationTest, Defaults)
{
    CScanHeadCalibration calibration;
    EXPECT_EQ(calibration.GetHeadType(), "");
    EXPECT_EQ(calibration.GetSerialNumber(), "Unknown");
    EXPECT_EQ(calibration.GetSystemName(), "Unknown");
    EXPECT_EQ(calibration.GetScanFit(), CScanHeadCalibration::kFitNone);
    EXPECT_EQ(calibration.GetOutputCount(), 0);
    EXPECT_EQ(calibration.GetInputCount(), 0);
    // On an empty calibration the walk ends at once with null, so loops of the form used in
    // OutputIds need no check of the count first.
    EXPECT_EQ(calibration.GetFirstOutput(), nullptr);
    EXPECT_EQ(calibration.GetScanScaleXY(), 1.0);
    EXPECT_EQ(calibration.GetScanScaleZ(), 1.0);
    EXPECT_EQ(calibration.GetLeverSpringConst(), 1.0);
    EXPECT_EQ(calibration.GetApproachStartPos(), 0.0);
    EXPECT_EQ(calibration.GetDefaultDynRefAmp(), 0.05);
    EXPECT_EQ(calibration.GetDefaultForceModRefAmp(), 1.0);
    EXPECT_EQ(calibration.TakeLastError(), "");
}

TEST(ScanHeadCalibrationTest, SignalsAreSetUpdatedAndCopiedOut)
{
    CScanHeadCalibration calibration;
    SRecorder calibrationEvents;
    calibration.AddListener(calibrationEvents.Listener());

    calibration.SetOutputSignal(4, CSignal(4, "AnalogOut0", "Tip Potential", "V", 10.0, 0.0));
    EXPECT_EQ(calibrationEvents.ids, std::vector<int>{1002});
    // The event's param carries the address of the calibration that sent it, so one listener can
    // tell several calibrations apart.
    EXPECT_EQ(calibrationEvents.params[0], reinterpret_cast<intptr_t>(&calibration));

    SRecorder signalEvents;
    calibration.AddOutputListener(4, signalEvents.Listener());
    // Id 4 exists by now, so its signal is updated in place: the listener added to it stays
    // attached and hears 1001, the calibration reports 1002 again, and the count stays 1.
    calibration.SetOutputSignal(4, CSignal(4, "AnalogOut0", "Tip Potential", "V", 5.0, 0.0));
    EXPECT_EQ(signalEvents.ids, std::vector<int>{1001});
    EXPECT_EQ(calibrationEvents.ids, (std::vector<int>{1002, 1002}));
    EXPECT_EQ(calibration.GetOutputCount(), 1);

    CSignal copy;
    // The getter fills the caller's object and returns a reference to that same object, which
    // allows the chained calls used below.
    EXPECT_EQ(&calibration.GetOutputSignal(copy, 4), &copy);
    EXPECT_EQ(copy.GetFullScaleValue(), 5.0);
    EXPECT_EQ(copy.GetDisplayName(), "Tip Potential");
    copy.SetFullScaleValue(1.0);   // an independent value
    EXPECT_EQ(calibration.GetOutputSignal(copy, 4).GetFullScaleValue(), 5.0);

    // An id without a signal: the default signal, and nothing changes.
    calibration.GetOutputSignal(copy, 5);
    // The object still held 5.0 and id 4 from the previous read, so these values show that a miss
    // resets it instead of leaving old data behind.
    EXPECT_EQ(copy.GetId(), -1);
    EXPECT_EQ(copy.GetName(), "");
    EXPECT_EQ(copy.GetFullScaleValue(), 1.0);
    EXPECT_EQ(copy.GetZeroValue(), 0.0);
    EXPECT_EQ(calibration.GetOutputCount(), 1);

    calibrationEvents.ids.clear();
    // Update changes existing signals and does not create one: for an unknown id it returns false,
    // sends nothing and leaves the count at 0. Set is the call that adds.
    EXPECT_FALSE(calibration.UpdateInputSignal(0, Signal(0, "Channel0", 10.0)));
    EXPECT_TRUE(calibrationEvents.ids.empty());
    EXPECT_EQ(calibration.GetInputCount(), 0);

    // A listener for an input that does not exist is not kept for a later one.
    SRecorder early;
    calibration.AddInputListener(0, early.Listener());
    calibration.SetInputSignal(0, Signal(0, "Channel0", 10.0));
    // The second call changes an input that now exists, so a listener kept from before its
    // creation would have been called here.
    calibration.SetInputSignal(0, Signal(0, "Channel0", 9.0));
    EXPECT_TRUE(early.ids.empty());
    EXPECT_EQ(calibrationEvents.ids, (std::vector<int>{1003, 1003}));

    SRecorder inputEvents;
    calibration.AddInputListener(0, inputEvents.Listener());
    EXPECT_TRUE(calibration.UpdateInputSignal(0, Signal(0, "Channel0", 8.0)));
    EXPECT_EQ(inputEvents.ids, std::vector<int>{1001});
    ASSERT_NE(calibration.FindInputSignal(0), nullptr);
    EXPECT_EQ(calibration.FindInputSignal(0)->GetFullScaleValue(), 8.0);
    EXPECT_EQ(calibration.FindInputSignal(1), nullptr);

    calibration.RemoveInputListener(0, inputEvents.Listener());
    calibration.RemoveOutputListener(4, signalEvents.Listener());
    calibration.UpdateInputSignal(0, Signal(0, "Channel0", 7.0));
    calibration.UpdateOutputSignal(4, Signal(4, "AnalogOut0", 7.0));
    EXPECT_EQ(inputEvents.ids.size(), 1u);
    EXPECT_EQ(signalEvents.ids.size(), 1u);
    // The recorder is declared after the calibration and so is destroyed first. Left registered,
    // it would be called through a dead address when the calibration's destructor sends its event.
    calibration.RemoveListener(calibrationEvents.Listener());
}

TEST(ScanHeadCalibrationTest, SignalsIterateInMapOrder)
{
    CScanHeadCalibration calibration;
    // Ids 0 to 8 shift down to bucket 0 and 16 shifts to bucket 1. Bucket 0 therefore lists 8, 4,
    // 2, 1, 0 in reverse order of insertion, and 16 follows although it was added last.
    for (int id : {0, 1, 2, 4, 8, 16})
        calibration.SetOutputSignal(id, Signal(id, "s", 1.0));
    // Bucket (id >> 4) % 17, newest first within a bucket.
    EXPECT_EQ(OutputIds(calibration), (std::vector<int>{8, 4, 2, 1, 0, 16}));
    // OutputIds ran the cursor off the end; asking again keeps giving null and does not restart
    // the walk.
    EXPECT_EQ(calibration.GetNextOutput(), nullptr);
}

TEST(ScanHeadCalibrationTest, SettersNotifyOnChangeOnly)
{
    using Setter = std::function<void(CScanHeadCalibration&, double)>;
    using Getter = std::function<double(const CScanHeadCalibration&)>;
    // Each row wraps a setter and getter pair behind double, so int and double settings share one
    // loop. A new row needs a setting whose default is not 2, since the loop writes 2.0 and
    // expects that to count as a change.
    const struct
    {
        const char* name;
        Setter set;
        Getter get;
        // Several settings share an id, such as four of them under 1004, and the param is just the
        // calibration. A listener therefore has to read the values again to learn which one
        // changed.
        int notification;
    } cases[] = {
        {"CtrlInPol", [](auto& c, double v) { c.SetCtrlInPol(int(v)); }, [](auto& c) { return c.GetCtrlInPol(); }, 1004},
        {"ZAxisPol", [](auto& c, double v) { c.SetZAxisPol(int(v)); }, [](auto& c) { return c.GetZAxisPol(); }, 1004},
        {"Ch0Corr", [](auto& c, double v) { c.SetCh0Corr(int(v)); }, [](auto& c) { return c.GetCh0Corr(); }, 1004},
        {"SetPointCheck", [](auto& c, double v) { c.SetSetPointCheck(int(v)); },
         [](auto& c) { return c.GetSetPointCheck(); }, 1004},
        {"LeverSpringConst", [](auto& c, double v) { c.SetLeverSpringConst(v); },
         [](auto& c) { return c.GetLeverSpringConst(); }, 1006},
        {"ApproachStartPos", [](auto& c, double v) { c.SetApproachStartPos(v); },
         [](auto& c) { return c.GetApproachStartPos(); }, 1007},
        {"DefaultDynRefAmp", [](auto& c, double v) { c.SetDefaultDynRefAmp(v); },
         [](auto& c) { return c.GetDefaultDynRefAmp(); }, 1008},
        {"ScanScaleXY", [](auto& c, double v) { c.SetScanScaleXY(v); }, [](auto& c) { return c.GetScanScaleXY(); }, 1010},
        {"ScanScaleZ", [](auto& c, double v) { c.SetScanScaleZ(v); }, [](auto& c) { return c.GetScanScaleZ(); }, 1010},
        {"ScanFit", [](auto& c, double v) { c.SetScanFit(int(v)); }, [](auto& c) { return c.GetScanFit(); }, 1011},
        {"ScanCorrA", [](auto& c, double v) { c.SetScanCorr(0, v); }, [](auto& c) { return c.GetScanCorr(0); }, 1012},
        {"ScanCorrO", [](auto& c, double v) { c.SetScanCorr(14, v); }, [](auto& c) { return c.GetScanCorr(14); }, 1012},
    };
    for (const auto& c : cases) {
        CScanHeadCalibration calibration;
        SRecorder recorder;
        calibration.AddListener(recorder.Listener());
        // Writing back the current value must stay silent, whatever the default is.
        c.set(calibration, c.get(calibration));
        EXPECT_TRUE(recorder.ids.empty()) << c.name;
        c.set(calibration, 2.0);
        EXPECT_EQ(c.get(calibration), 2.0) << c.name;
        EXPECT_EQ(recorder.ids, std::vector<int>{c.notification}) << c.name;
        // Stops the test before params[0] would read an empty vector.
        ASSERT_EQ(recorder.params.size(), 1u) << c.name;
        EXPECT_EQ(recorder.params[0], reinterpret_cast<intptr_t>(&calibration)) << c.name;
        calibration.RemoveListener(recorder.Listener());
    }
}

TEST(ScanHeadCalibrationTest, SettersThatAlwaysNotifyAndIndicesOutOfRange)
{
    CScanHeadCalibration calibration;
    SRecorder recorder;
    calibration.AddListener(recorder.Listener());

    calibration.SetScanCorrRot(0.0, 0.0);
    calibration.SetScanCorrRot(0.1, -0.2);
    calibration.SetSystemName("SPM");
    // The same name as the line before, yet it produces a second 1001: unlike the setters in the
    // table above, this one does not compare first.
    calibration.SetSystemName("SPM");
    EXPECT_EQ(recorder.ids, (std::vector<int>{1005, 1005, 1001, 1001}));
    EXPECT_EQ(calibration.GetScanCorrRotX(), 0.1);
    EXPECT_EQ(calibration.GetScanCorrRotY(), -0.2);
    EXPECT_EQ(calibration.GetSystemName(), "SPM");

    recorder.ids.clear();
    // Valid indices run from 0 to 14, so 15 and -1 are the nearest misses on each side. Such
    // writes are dropped without an event, and reads return 0.0.
    calibration.SetScanCorr(15, 3.0);
    calibration.SetScanCorr(-1, 3.0);
    EXPECT_TRUE(recorder.ids.empty());
    EXPECT_EQ(calibration.GetScanCorr(15), 0.0);
    EXPECT_EQ(calibration.GetScanCorr(-1), 0.0);
    // Makes sure the rejected writes did not land in a neighbouring coefficient.
    for (int i = 0; i < CScanHeadCalibration::kScanCorrCount; ++i)
        EXPECT_EQ(calibration.GetScanCorr(i), 0.0) << i;

    // An unknown fit index is kept but fits as None.
    calibration.SetScanCorr(0, 1.0);
    calibration.SetScanFit(1);
    // With coefficient 0 at 1.0 and both scales at their default 1.0, the fit gives 1 * 3^2 = 9.
    // This nonzero result is what makes the 0 for index 5 below meaningful.
    EXPECT_EQ(calibration.CalcScanFit(3, 0), 9);
    recorder.ids.clear();
    calibration.SetScanFit(5);
    EXPECT_EQ(recorder.ids, std::vector<int>{1011});
    EXPECT_EQ(calibration.GetScanFit(), 5);
    EXPECT_EQ(calibration.CalcScanFit(3, 0), 0);
    calibration.RemoveListener(recorder.Listener());
}

TEST(ScanHeadCalibrationTest, CopyFromAssignsAddsAndKeeps)
{
    CScanHeadCalibration target;
    // The ids cover three cases: 0 exists on both sides and is overwritten, 5 exists in the source
    // and gets added, 9 exists in the target and has to survive.
    target.SetOutputSignal(0, Signal(0, "ScanAxis0", 50.0));
    target.SetOutputSignal(9, Signal(9, "Extra", 3.0));
    target.SetInputSignal(0, Signal(0, "Channel0", 10.0));

    CScanHeadCalibration source;
    source.SetOutputSignal(0, Signal(0, "ScanAxis0", 20.0));
    source.SetOutputSignal(5, Signal(5, "AnalogOut1", 10.0));
    source.SetInputSignal(0, Signal(0, "Channel0", 1.0));
    source.SetSystemName("DFM");
    source.SetZAxisPol(1);
    source.SetCh0Corr(2);
    source.SetScanFit(CScanHeadCalibration::kFitPomfit);
    source.SetScanCorr(0, 1.0);
    source.SetScanCorr(14, -2.0);
    source.SetScanScaleXY(100.0);
    source.SetScanScaleZ(3.0);
    source.SetScanCorrRot(0.25, -0.5);
    source.SetLeverSpringConst(42.0);
    source.SetApproachStartPos(-0.5);
    source.SetDefaultDynRefAmp(0.2);
    CProfileSection missing("/nonexistent-tessaro-folder/missing.tqh");
    ASSERT_FALSE(source.Load(missing));   // leaves a last error, which is not copied

    SRecorder events;
    SRecorder xAxisEvents;
    // Attached after the setup calls, so the recorded ids come from CopyFrom alone.
    target.AddListener(events.Listener());
    target.AddOutputListener(0, xAxisEvents.Listener());
    // Remembers the address of signal 0 so that the test can later prove the copy reused the
    // object instead of replacing it.
    CSignal* xAxis = target.GetFirstOutput();
    while (xAxis && xAxis->GetId() != 0)
        xAxis = target.GetNextOutput();

    EXPECT_EQ(&target.CopyFrom(source), &target);
    // The single 1002 announces the new output 5; the existing output 0 and input 0 are updated
    // without a 1002 or 1003. The other ten ids belong to the settings, and 1011 occurs twice
    // among them.
    EXPECT_EQ(events.ids, (std::vector<int>{1002, 1011, 1005, 1004, 1006, 1007, 1008, 1009, 1011, 1010, 1012}));
    EXPECT_EQ(xAxisEvents.ids, std::vector<int>{1001});

    CSignal signal;
    EXPECT_EQ(target.GetOutputSignal(signal, 0).GetFullScaleValue(), 20.0);
    EXPECT_EQ(target.GetOutputSignal(signal, 5).GetName(), "AnalogOut1");
    EXPECT_EQ(target.GetOutputSignal(signal, 9).GetFullScaleValue(), 3.0);
    EXPECT_EQ(target.GetInputSignal(signal, 0).GetFullScaleValue(), 1.0);
    EXPECT_EQ(target.GetOutputCount(), 3);
    EXPECT_EQ(target.GetSystemName(), "DFM");
    EXPECT_EQ(target.GetZAxisPol(), 1);
    EXPECT_EQ(target.GetCh0Corr(), 2);
    EXPECT_EQ(target.GetScanFit(), CScanHeadCalibration::kFitPomfit);
    EXPECT_EQ(target.GetScanCorr(14), -2.0);
    EXPECT_EQ(target.GetScanScaleXY(), 100.0);
    EXPECT_EQ(target.GetScanCorrRotY(), -0.5);
    EXPECT_EQ(target.GetLeverSpringConst(), 42.0);
    EXPECT_EQ(target.GetApproachStartPos(), -0.5);
    EXPECT_EQ(target.GetDefaultDynRefAmp(), 0.2);
    // The position is divided by the XY scale, 200 / 100 = 2, and the result is multiplied by the
    // Z scale 3, so both copied scales take part in the fit.
    EXPECT_EQ(target.CalcScanFit(200, 0), 12);   // Pomfit selected: 3 * 1 * 2^2
    EXPECT_EQ(target.TakeLastError(), "");

    // The signal object and its listener record stay: a later change is heard.
    CSignal* again = target.GetFirstOutput();
    while (again && again->GetId() != 0)
        again = target.GetNextOutput();
    EXPECT_EQ(again, xAxis);
    target.UpdateOutputSignal(0, Signal(0, "ScanAxis0", 30.0));
    // One event came from CopyFrom and one from the update just above.
    EXPECT_EQ(xAxisEvents.ids.size(), 2u);

    // A new input id is announced with 1003.
    events.ids.clear();
    source.SetInputSignal(7, Signal(7, "In7", 1.0));
    target.CopyFrom(source);
    ASSERT_FALSE(events.ids.empty());
    EXPECT_EQ(events.ids[0], 1003);
    // One 1003 plus ten settings events. The settings are equal on both sides this time, so
    // CopyFrom notifies about them even when nothing changes.
    EXPECT_EQ(events.ids.size(), 11u);

    target.RemoveOutputListener(0, xAxisEvents.Listener());
    target.RemoveListener(events.Listener());
}

TEST(ScanHeadCalibrationTest, CopyConstructionHasOwnSignalsAndNoListeners)
{
    CScanHeadCalibration original;
    original.SetOutputSignal(0, Signal(0, "ScanAxis0", 50.0));
    original.SetScanFit(CScanHeadCalibration::kFitManta);
    original.SetScanCorr(1, 1.0);
    SRecorder events;
    original.AddListener(events.Listener());
    events.ids.clear();

    CScanHeadCalibration copy(original);
    EXPECT_TRUE(events.ids.empty());
    EXPECT_EQ(copy.CalcScanFit(3, 0), 9);   // Manta B x^2, selected in the copy
    CSignal* own = copy.GetFirstOutput();
    ASSERT_NE(own, nullptr);
    // A different address means the copy owns a separate signal, so the update below cannot reach
    // the original's 50.0.
    EXPECT_NE(own, original.GetFirstOutput());
    // Moves the scale away from its default 1.0, a change that would send 1010 if the copy had
    // taken over the original's listener.
    copy.SetScanScaleZ(2.0);
    copy.UpdateOutputSignal(0, Signal(0, "ScanAxis0", 5.0));
    EXPECT_TRUE(events.ids.empty());
    CSignal signal;
    EXPECT_EQ(original.GetOutputSignal(signal, 0).GetFullScaleValue(), 50.0);
    original.RemoveListener(events.Listener());
}

// The calibration's listener hears event 1 once the signals are freed; listeners on the
// signals hear nothing.
struct SDestructionWatch
{
    void OnCalibration(CEventInfo* info)
    {
        ids.push_back(info->GetId());
#if defined(__SANITIZE_ADDRESS__)
        // Under AddressSanitizer, freed heap memory is marked as poisoned. This tests the address
        // alone and does not read the signal, which would be a use after free.
        signalFreed = __asan_address_is_poisoned(signal) != 0;
#endif
    }
    void OnSignal(CEventInfo* info) { signalIds.push_back(info->GetId()); }

    CSignal* signal = nullptr;
    // Starts as true so that builds without AddressSanitizer, where nothing sets it, still pass
    // the final check.
    bool signalFreed = true;
    std::vector<int> ids;
    std::vector<int> signalIds;
};

TEST(ScanHeadCalibrationTest, DestructionNotifiesListenersAfterTheSignalsAreGone)
{
    // Declared before the calibration is created and still alive at the explicit delete, so the
    // destructor's event reaches a live object.
    SDestructionWatch watch;
    auto* calibration = new CScanHeadCalibration;
    calibration->SetOutputSignal(0, Signal(0, "ScanAxis0", 50.0));
    calibration->SetInputSignal(3, Signal(3, "LeverDC", 8.0));
    // The address has to be fetched now, as the calibration can no longer be asked for it once the
    // event arrives.
    watch.signal = calibration->FindInputSignal(3);
    calibration->AddListener(CEventListener(&watch, &SDestructionWatch::OnCalibration));
    calibration->AddInputListener(3, CEventListener(&watch, &SDestructionWatch::OnSignal));
    calibration->AddOutputListener(0, CEventListener(&watch, &SDestructionWatch::OnSignal));

    delete calibration;
    // Also backs up the signalFreed check: without this event that flag would simply keep its
    // initial true.
    EXPECT_EQ(watch.ids, std::vector<int>{1});
    EXPECT_TRUE(watch.signalIds.empty());
    EXPECT_TRUE(watch.signalFreed);
}
} // namespace
