/*
 * Checks how the spectroscopy block turns parameter values into integer device settings, queued
 * device jobs, saved rows and data set dimensions. A typical test sets a value through the
 * fixture, reads it back as the block rounded it, and compares the device settings, the texts
 * queued on the link, the notices in specLog or the buffers' dimensions. Queue and log add up
 * until cleared, so tests clear them just before the step they look at. Peers count as inputs too:
 * the sample mask follows the scan block and the system block, units and ranges follow the
 * calibration's signals, and the final test deletes the block before its peers notify again.
 */
#include "tests/control/SpectroscopyFixture.h"

#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "panels/SpecPanel.h"
#include "tests/support/FileBytes.h"
#include "views/DataSetView.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

namespace
{

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;

class SpectroscopyTest : public SpectroscopyFixture
{
protected:
    // The queued jobs of the block's own device codes (98 to 108), in order.
    std::vector<std::string> SpecJobs() const
    {
        std::vector<std::string> jobs;
        for (const std::string& text : link->QueueTexts()) {
            // Skips the job's leading letter and lets atoi stop at the first non-digit, so
            // "W103=7874" gives 103 and "C98:0,3277,0" gives 98. Jobs with codes outside the range
            // are left out, which keeps the exact lists below independent of what other blocks
            // queue.
            const int code = std::atoi(text.c_str() + 1);
            if (code >= 98 && code <= 108)
                jobs.push_back(text);
        }
        return jobs;
    }
    std::string Unit(int id, int component = 0)
    {
        CString unit;
        return spectroscopy->GetUnit(unit, id, component).GetString();
    }
    std::string Info(const char* name)
    {
        // GetInfo reads from the selected group, so the group has to be selected before each
        // lookup.
        SpectroscopyData()->SelectGroup("Spec");
        return SpectroscopyData()->GetInfo(name).GetString();
    }
};

// One row sets a single parameter and states both results of it: the value read back and, where
// field is set, the integer meant for the device. Checking the two together shows that the
// readable value is worked out from the rounded integer and not from the input.
struct SNormalisationCase
{
    const char* what;
    int id;
    CFxValue value;
    // The parameter read back after the set; it equals id in each row of the table.
    int readId;
    int component;   // of a vector; -1 for scalars
    double expected;
    // A pointer to member, so that one loop can check a different integer of the settings per row.
    int CSpectroscopy::SDeviceSettings::*field;   // NULL: no device value checked
    int device;
};

TEST_F(SpectroscopyTest, ParametersAreLimitedAndQuantisedThroughTheirDeviceValues)
{
    using D = CSpectroscopy::SDeviceSettings;
    // With 128 samples a ramp has 127 steps. One second gives 1000000 / 127 = 7874.02, stored as
    // 7874 us, so the time reads back as 127 * 7874 us = 0.999998 s. For 100 s a step of 787401 us
    // passes 32767, so it is held as a negative count of 50 us units: -15748, or 99.9998 s.
    // Voltages scale by 32767 / 10: -5 V is -16383.5, rounded to -16384. The ramp end is kept as a
    // step: (16383.5 + 16384) / 127 = 258.01, so 258, and the end reads 16382 * 10 / 32767 V.
    const SNormalisationCase cases[] = {
        {"one sample is two", SP::ParamSamples, CFxValue(1L), SP::ParamSamples, -1, 2, &D::samples, 2},
        {"no averages is one", SP::ParamAverages, CFxValue(0L), SP::ParamAverages, -1, 1, nullptr, 0},
        {"averages end at 1024", SP::ParamAverages, CFxValue(5000L), SP::ParamAverages, -1, 1024, nullptr, 0},
        {"points end at 1024", SP::ParamSpecPoints, CFxValue(2000L), SP::ParamSpecPoints, -1, 1024, nullptr, 0},
        {"mask 0 is 1", SP::ParamSampleMask, CFxValue(0L), SP::ParamSampleMask, -1, 1, &D::sampleMask, 1},
        {"mask 7 loses input 1", SP::ParamSampleMask, CFxValue(7L), SP::ParamSampleMask, -1, 5, &D::sampleMask, 5},
        {"mask 2 is 0", SP::ParamSampleMask, CFxValue(2L), SP::ParamSampleMask, -1, 0, &D::sampleMask, 0},
        {"one second over 128 samples", SP::ParamModTime, CFxValue(1.0), SP::ParamModTime, -1, 0.999998, &D::timePerStep,
         7874},
        {"100 s count in 50 us units", SP::ParamModTime, CFxValue(100.0), SP::ParamModTime, -1, 99.9998,
         &D::timePerStep, -15748},
        {"a huge ramp time saturates", SP::ParamModTime, CFxValue(1e300), SP::ParamModTime, -1, 127 * 32767 * 0.00005,
         &D::timePerStep, -32767},
        {"no ramp time is one byte per step", SP::ParamModTime, CFxValue(0.0), SP::ParamModTime, -1, 127 * 260e-6,
         &D::timePerStep, 260},
        {"negative ramp time", SP::ParamModTime, CFxValue(-1.0), SP::ParamModTime, -1, 127 * 260e-6, &D::timePerStep,
         260},
        {"ramp start quantised", SP::ParamModFrom, CFxValue(-5.0), SP::ParamModFrom, -1, -16384 * 10.0 / 32767,
         &D::start, -16384},
        {"ramp start beyond the output", SP::ParamModFrom, CFxValue(20.0), SP::ParamModFrom, -1, 10.0, &D::start, 32767},
        {"ramp step", SP::ParamModTo, CFxValue(5.0), SP::ParamModTo, -1, (-16384 + 127 * 258) * 10.0 / 32767,
         &D::stepPerSample, 258},
        {"gain above 8", SP::ParamCh0Gain, CFxValue(9L), SP::ParamCh0Gain, -1, 8, &D::ch0Gain, 8},
        {"negative gain", SP::ParamCh0Gain, CFxValue(-1L), SP::ParamCh0Gain, -1, 0, &D::ch0Gain, 0},
        {"channel-2 gain", SP::ParamCh2Gain, CFxValue(12L), SP::ParamCh2Gain, -1, 8, &D::ch2Gain, 8},
        {"offset quantised", SP::ParamCh0Offset, CFxValue(2.5), SP::ParamCh0Offset, -1, 8192 * 10.0 / 32767,
         &D::ch0Offset, 8192},
        {"offset beyond input 0", SP::ParamCh0Offset, CFxValue(-30.0), SP::ParamCh0Offset, -1, -10.0, &D::ch0Offset,
         -32767},
        {"relative mode", SP::ParamModRelValue, CFxValue(true), SP::ParamModRelValue, -1, 1, &D::relativeMode, 1},
        {"path end beyond X", SP::ParamSpecPosTo, CFxValue(CVector3(60, -70, 0)), SP::ParamSpecPosTo, 0, 49.95, nullptr,
         0},
        {"path end beyond Y", SP::ParamSpecPosTo, CFxValue(CVector3(60, -70, 0)), SP::ParamSpecPosTo, 1, -49.95, nullptr,
         0},
        {"path start beyond Z", SP::ParamSpecPosFrom, CFxValue(CVector3(0, 0, -12)), SP::ParamSpecPosFrom, 2, -9.99,
         nullptr, 0},
    };
    for (const SNormalisationCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from the defaults, because the results depend on other parameters: the
        // time rows need the default 128 samples, for example. The path ends are set to zero as
        // well, so that a vector row is judged on its own value.
        spectroscopy->LoadDefaults();
        SpecVector(SP::ParamSpecPosFrom, 0, 0, 0);
        SpecVector(SP::ParamSpecPosTo, 0, 0, 0);
        // The end is stored as a step counted from the start, so the expected 258 holds only for a
        // ramp that begins at -5 V. The start has to be set before the end.
        if (c.id == SP::ParamModTo)
            SpecDouble(SP::ParamModFrom, -5.0);
        SpecSet(c.id, c.value);
        if (c.component < 0) {
            const CFxValue value = SpecGet(c.readId);
            // Parameters come back as a double or as an integer kind; both are compared as a
            // double so the table needs one expected column.
            const double got = value.GetKind() == CFxValue::KindDouble ? value.GetDouble() : value.GetLong();
            EXPECT_NEAR(got, c.expected, 1e-9);
        } else {
            CVector3 v;
            SpecGet(c.readId).GetVector(v);
            EXPECT_NEAR(v[static_cast<WORD>(c.component)], c.expected, 1e-6);
        }
        if (c.field) {
            EXPECT_EQ(spectroscopy->GetDeviceSettings().*c.field, c.device);
        }
    }
}

// A parameter file's values are fitted to the device's steps together: loaded one by one, the
// modulation time was fitted to the steps of the sample count the block still had, so a saved
// file loaded into a block with other values came back with another time.
TEST_F(SpectroscopyTest, ASavedParameterFileLoadsToTheValuesItHolds)
{
    using SP = CSpectroscopy;
    const std::string first = Environment().GetWorkFolder().Str() + "/first.tqs";
    const std::string saved = Environment().GetWorkFolder().Str() + "/saved.tqs";
    // The sample count is 64, unlike the default 128, so the time must be split over 63 steps: 0.5
    // s is 7936.5 us per step. Rounding that to whole microseconds moves the total by about
    // 0.00003 s, which the tolerance of 0.0001 below allows.
    WriteFileBytes(first, "[S]\r\nSamples=L[64]*[]\r\nModTime=D[0.5]*[s]\r\nModFrom=D[-2]*[V]\r\nModTo=D[2]*[V]\r\n");
    auto load = [this](const std::string& path) {
        CProfileSection profile{CStringValue(path.c_str())};
        return spectroscopy->LoadParams(profile, "S");
    };
    auto values = [this] {
        CFxValue value(0L);
        std::vector<double> all;
        for (int id : {SP::ParamModTime, SP::ParamModFrom, SP::ParamModTo})
            all.push_back(spectroscopy->GetValue(value, id).GetDouble());
        // The sample count is pushed last, so it is element 3, and the time is element 0.
        all.push_back(static_cast<double>(spectroscopy->GetValue(value, SP::ParamSamples).GetLong()));
        return all;
    };
    ASSERT_TRUE(load(first));
    const std::vector<double> loaded = values();
    EXPECT_EQ(loaded[3], 64);
    EXPECT_NEAR(loaded[0], 0.5, 0.0001);
    {
        CProfileSection profile{CStringValue(saved.c_str())};
        ASSERT_TRUE(spectroscopy->SaveParams(profile, "S"));
    }

    spectroscopy->LoadDefaults();
    // The defaults must differ from the loaded values, or the second load would prove nothing.
    ASSERT_NE(values(), loaded);
    ASSERT_TRUE(load(saved));
    const std::vector<double> reloaded = values();
    // The tolerance is absolute for values up to 1 and relative above that, so the sample count
    // and the small voltages share one check.
    for (size_t i = 0; i < loaded.size(); ++i)
        EXPECT_NEAR(reloaded[i], loaded[i], 1e-6 * std::max(1.0, std::abs(loaded[i]))) << i;
}

// The shortest step is the time to send one byte for each recorded input. Mask 0x1D has four bits
// set, so a ramp time of 0 ends at 4 * 260 = 1040 us per step.
TEST_F(SpectroscopyTest, TheLineTimeOfEveryRecordedInputBoundsTheStep)
{
    SpecLong(SP::ParamSampleMask, 0x1D);   // inputs 0, 2, 3 and 4
    SpecDouble(SP::ParamModTime, 0.0);
    EXPECT_EQ(spectroscopy->GetDeviceSettings().timePerStep, 4 * 260);
    EXPECT_EQ(spectroscopy->GetMicrosecondsPerByte(), 260);   // 1 000 000 / 3840 bytes/s

    // A new transport sets the rate again; one without a usable throughput keeps 270.
    link->SetThroughput(1000);
    // The block works out the time per byte when the transport is announced, so the new throughput
    // counts after this notice. At 1000 bytes/s a byte takes 1000 us.
    link->Notify(CDeviceLink::EventTransportSelected);
    // Setting the time again makes the block fit the step to the new rate.
    SpecDouble(SP::ParamModTime, 0.0);
    EXPECT_EQ(spectroscopy->GetDeviceSettings().timePerStep, 4 * 1000);
    link->SetThroughput(0);
    link->Notify(CDeviceLink::EventTransportSelected);
    EXPECT_EQ(spectroscopy->GetMicrosecondsPerByte(), 270);
}

// Shows which settings are sent after a change. The lists are exact, so a job too many, one
// missing or a changed order fails the test.
TEST_F(SpectroscopyTest, OnlyFlaggedAttributesGoOutInTheirOrderAndChannel2GainNever)
{
    spectroscopy->LoadDefaults();
    // These are the default values in sending order; the averages and the channel-2 gain have no
    // job here, as they show up in none of the lists in this test.
    EXPECT_THAT(SpecJobs(), ElementsAre("W102=1", "W101=0", "W100=0", "W108=0", "W103=7874", "W105=1", "W104=128",
                                        "W107=0", "W106=0"));
    Clear();
    SpecLong(SP::ParamCh2Gain, 3);
    EXPECT_THAT(SpecJobs(), IsEmpty());
    EXPECT_EQ(SpecGet(SP::ParamCh2Gain).GetLong(), 3);
    SpecDouble(SP::ParamCh0Offset, 2.5);
    // An offset change sends two jobs, W107 and then W106, although just the offset was set: 2.5 V
    // of 10 V is 8191.75, rounded to 8192.
    EXPECT_THAT(SpecJobs(), ElementsAre("W107=0", "W106=8192"));

    // While the network loads nothing goes out; what changed follows with the next change.
    Clear();
    net->SetLoading(TRUE);
    SpecLong(SP::ParamSamples, 64);
    EXPECT_THAT(SpecJobs(), IsEmpty());
    net->SetLoading(FALSE);
    SpecLong(SP::ParamAverages, 2);
    // The averages send no job themselves, but setting them releases what was held back. The
    // sample change also altered the time per step, since the total stays: 999998 us / 63 steps =
    // 15873 us. That is why W103 goes out along with W104.
    EXPECT_THAT(SpecJobs(), ElementsAre("W103=15873", "W104=64"));

    Clear();
    // A resend puts out the whole list again, with the present values and not the defaults.
    link->RequestResend();
    EXPECT_THAT(SpecJobs(), ElementsAre("W102=1", "W101=0", "W100=0", "W108=0", "W103=15873", "W105=1", "W104=64",
                                        "W107=0", "W106=8192"));
}

// Type 1 ramps the tip potential and type 0 the Z axis, each with its own start and end. Switching
// between them must bring back the pair set earlier, together with its unit and the name, minimum
// and range of the first dimension.
TEST_F(SpectroscopyTest, EachOutputTypeKeepsItsRampAndOtherTypesKeepTheirs)
{
    SpecDouble(SP::ParamModFrom, -2.0);
    SpecDouble(SP::ParamModTo, 3.0);
    SpecLong(SP::ParamOutputType, 0);
    EXPECT_EQ(SpecGet(SP::ParamModFrom).GetDouble(), 0.0);   // the Z pair is still unused
    EXPECT_EQ(Unit(SP::ParamModFrom), "um");
    EXPECT_EQ(SpecBuffer(0, 0)->GetDimName(0), "Z-Axis");
    SpecDouble(SP::ParamModTo, 1.0);
    SpecLong(SP::ParamOutputType, 1);
    EXPECT_NEAR(SpecGet(SP::ParamModFrom).GetDouble(), -2.0, 1e-3);
    EXPECT_NEAR(SpecGet(SP::ParamModTo).GetDouble(), 3.0, 1e-3);
    EXPECT_EQ(SpecBuffer(1, 0)->GetDimName(0), "Tip Potential");
    EXPECT_NEAR(SpecBuffer(1, 0)->GetDimMin(0), -2.0, 1e-3);
    EXPECT_NEAR(SpecBuffer(1, 0)->GetDimRange(0), 5.0, 1e-3);
    SpecLong(SP::ParamOutputType, 0);
    // The Z full scale is 10 um, so 1 um is 3276.7 counts; over 127 steps that is 25.8, rounded to
    // 26. The end therefore reads 127 * 26 = 3302 counts, about 1.0077 um.
    EXPECT_NEAR(SpecGet(SP::ParamModTo).GetDouble(), 127 * 26 * 10.0 / 32767, 1e-9);   // 1 um by whole steps

    // A type the block has no output for is stored, announced and written, and changes nothing
    // else.
    SpecLong(SP::ParamOutputType, 1);
    Clear();
    specLog.clear();
    SpecLong(SP::ParamOutputType, 5);
    EXPECT_EQ(SpecGet(SP::ParamOutputType).GetLong(), 5);
    // 1003 is the notice of a changed value and 3 the id of OutputType.
    EXPECT_THAT(specLog, Contains("1003(3)"));
    EXPECT_THAT(SpecJobs(), ElementsAre("W102=5"));
    EXPECT_EQ(Unit(SP::ParamModFrom), "");
    // Reading the ramp still gives the pair of the last known type, while its unit is empty and
    // the ModOutput entry is gone until a known type returns.
    EXPECT_NEAR(SpecGet(SP::ParamModFrom).GetDouble(), -2.0, 1e-3);
    EXPECT_EQ(SpecBuffer(0, 0)->GetDimName(0), "Tip Potential");
    EXPECT_EQ(SpectroscopyData()->IndexOfInfo("ModOutput"), -1);
    SpecLong(SP::ParamOutputType, 1);
    EXPECT_EQ(Info("ModOutput"), "Tip Potential");
}

struct SMaskCase
{
    long headType;
    long mode;
    long scanMask;
    bool enableAIn2;
    long expected;
};

class SpectroscopyMaskTest : public SpectroscopyTest
{
protected:
    bool WithFakeSystem() const override { return true; }
};

TEST_F(SpectroscopyMaskTest, TheSampleMaskFollowsHeadModeScanAndChannel2)
{
    // Input 0 is in each expected mask. Input 2 (value 4) joins it for head type 7 in modes 4 and
    // 6, when the scan mask has it, or when channel 2 is enabled. Head type 6 in mode 4 does not
    // add it, and in mode 5 with head type 0 a scan mask of 4 still gives 1.
    const SMaskCase cases[] = {
        {7, 4, 1, false, 5}, {7, 6, 1, false, 5}, {7, 2, 1, false, 1}, {6, 4, 1, false, 1}, {7, 3, 4, false, 5},
        {0, 2, 5, false, 5}, {0, 5, 4, false, 1}, {0, 0, 1, true, 5},
    };
    for (const SMaskCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.headType << "/" << c.mode << "/" << c.scanMask << "/" << c.enableAIn2);
        // On the system block, 6 is the head type, 18 the channel-2 switch and 15 the mode. The
        // mask is read after all four inputs are in place, as the states in between may give other
        // masks.
        fakeSystem->SetValue(6, CFxValue(c.headType));
        block->SetValue(TS::ParamSampleMask, CFxValue(c.scanMask));
        fakeSystem->SetValue(18, CFxValue(c.enableAIn2));
        fakeSystem->SetValue(15, CFxValue(c.mode));
        EXPECT_EQ(SpecGet(SP::ParamSampleMask).GetLong(), c.expected);
    }

    // The simulator switch derives it again.
    SpecLong(SP::ParamSampleMask, 1);
    // The inputs are still those of the last row, with channel 2 enabled, so the hand-set mask of
    // 1 becomes 5 again.
    App().Notify(TessaroApp::kSimulationSwitched, 0);
    EXPECT_EQ(SpecGet(SP::ParamSampleMask).GetLong(), 5);
}

// Pins ids, names and units as other code sees them through the base class. A parameter's id is
// its position in the table counted from 1, so inserting a name in the middle would shift the ids
// behind it.
TEST_F(SpectroscopyTest, TheBlockShowsItsTablesUnitsAndSavedRowsThroughTheBlockInterface)
{
    CFxBlock& b = *spectroscopy;
    const char* const parameters[] = {"SpecPosFrom", "SpecPosTo", "OutputType", "Averages", "ModTime", "ModFrom",
                                      "ModTo", "ModRelValue", "SpecPoints", "Samples", "SampleMask", "Ch2Gain",
                                      "Ch0Gain", "Ch0Offset", "DataSet", "AbortMode"};
    const char* const commands[] = {"Start Spectroscopy", "Init Spectroscopy", "Goto next point", "Start Modulation",
                                    "Stop Modulation", "Stop Spectroscopy", "Capture DataSet", "Abort Capturing"};
    const char* const events[] = {"Spectroscopy started", "Spectroscopy aborted", "Spectroscopy finished",
                                  "Moving to point", "Point reached", "Point aborted", "Point finished",
                                  "SpecLine started", "SpecLine aborted", "SpecLine finished", "Capture started",
                                  "Capture aborted", "Capture finished"};
    CString name;
    for (int id = 1; id <= 16; ++id)
        EXPECT_EQ(b.GetIdName(name, id, CFxBlock::TableParameters), parameters[id - 1]) << id;
    for (int id = 1; id <= 8; ++id)
        EXPECT_EQ(b.GetIdName(name, id, CFxBlock::TableCommands), commands[id - 1]) << id;
    for (int id = 1; id <= 13; ++id)
        EXPECT_EQ(b.GetIdName(name, id, CFxBlock::TableEvents), events[id - 1]) << id;
    // 3 is none of the three tables used above; the block answers with a text naming the id.
    EXPECT_EQ(b.GetIdName(name, 1, 3), "Unknown ID=1");

    CString unit;
    EXPECT_EQ(b.GetUnit(unit, SP::ParamSpecPosFrom, 0), "um");
    EXPECT_EQ(b.GetUnit(unit, SP::ParamSpecPosTo, 2), "um");
    // A vector has components 0 to 2; the unit of component 3 is empty.
    EXPECT_EQ(b.GetUnit(unit, SP::ParamSpecPosTo, 3), "");
    EXPECT_EQ(b.GetUnit(unit, SP::ParamModTime, 0), "s");
    EXPECT_EQ(b.GetUnit(unit, SP::ParamModFrom, 0), "V");
    EXPECT_EQ(b.GetUnit(unit, SP::ParamCh0Offset, 0), "V");
    EXPECT_EQ(b.GetUnit(unit, SP::ParamSamples, 0), "");
    CFxValue value(0L);
    EXPECT_EQ(b.GetValue(value, SP::ParamDataSet).GetPointer(), SpectroscopyData());
    // An unknown id reads as 0, even though the same value object was passed for the data set
    // pointer just before.
    EXPECT_EQ(b.GetValue(value, 99).GetLong(), 0);

    const CString path = Environment().GetWorkFolder() + "/spectroscopy.tqs";
    {
        CProfileSection profile(CStringValue(path.GetString()));
        ASSERT_TRUE(b.SaveParams(profile, "FxBlock4-65798"));
    }
    const auto bytes = ReadFileBytes(path.GetString());
    ASSERT_TRUE(bytes.has_value());
    std::vector<std::string> keys;
    // Collects the key of each line in file order. A line starts after a line break, so the
    // section header at the top is passed over, and an equals sign counts only if it comes before
    // the next line break. For "[S]\r\nA=1\r\n" the result is just "A".
    for (size_t at = bytes->find("\r\n"); at != std::string::npos; at = bytes->find("\r\n", at + 2)) {
        const size_t start = at + 2;
        const size_t equals = bytes->find('=', start);
        if (equals != std::string::npos && equals < bytes->find("\r\n", start))
            keys.push_back(bytes->substr(start, equals - start));
    }
    // The order of the saved rows is not the id order: SpecPoints stands before OutputType.
    // DataSet is a pointer and has no row.
    EXPECT_THAT(keys, ElementsAre("SpecPosFrom", "SpecPosTo", "SpecPoints", "OutputType", "Averages", "ModTime",
                                  "ModFrom", "ModTo", "ModRelValue", "Samples", "SampleMask", "Ch2Gain", "Ch0Gain",
                                  "Ch0Offset", "AbortMode"));
}

// In the log, 1004 is a changed unit with the parameter id: 1 is SpecPosFrom, 6 ModFrom, 7 ModTo
// and 14 Ch0Offset. Names, units and ranges in the buffers must follow the signal without the ramp
// being set again.
TEST_F(SpectroscopyTest, SignalChangesReachTheDimensionsAndAnnounceTheUnits)
{
    CScanHeadCalibration* calibration = system->GetCalibration();
    calibration->SetOutputSignal(4, CSignal(4, "AnalogOut0", "Tip Voltage", "mV", 10000.0, 0.0));
    EXPECT_THAT(specLog, Contains("1004(1)"));
    EXPECT_THAT(specLog, Contains("1004(6)"));
    EXPECT_THAT(specLog, Contains("1004(7)"));
    EXPECT_EQ(SpecBuffer(0, 0)->GetDimName(0), "Tip Voltage");
    EXPECT_EQ(SpecBuffer(1, 0)->GetDimUnit(0), "mV");
    EXPECT_EQ(Unit(SP::ParamModFrom), "mV");

    // The Z signal only concerns the ramp while Z is ramped.
    specLog.clear();
    calibration->SetOutputSignal(2, CSignal(2, "ScanAxis2", "Z", "nm", 10000.0, 0.0));
    EXPECT_THAT(specLog, Not(Contains("1004(6)")));
    EXPECT_EQ(Unit(SP::ParamSpecPosFrom, 2), "nm");

    specLog.clear();
    calibration->SetInputSignal(0, CSignal(0, "LeverDC", "LeverSig", "um", 8.0, 0.0));
    EXPECT_THAT(specLog, Contains("1004(14)"));
    EXPECT_EQ(SpecBuffer(0, 0)->GetDimName(2), "LeverSig");
    EXPECT_EQ(SpecBuffer(0, 0)->GetDimUnit(2), "um");
    // The input runs both ways from zero, so a full scale of 8 um gives a range of 16 um starting
    // at -8 um.
    EXPECT_DOUBLE_EQ(SpecBuffer(0, 0)->GetDimRange(2), 16.0);
    EXPECT_DOUBLE_EQ(SpecBuffer(0, 0)->GetDimMin(2), -8.0);

    SpecLong(SP::ParamCh0Gain, 2);
    SpecDouble(SP::ParamCh0Offset, 2.0);
    // Gain 2 cuts the 16 um range to a quarter, 4 um, centred on the offset. The minimum is
    // compared with the offset read back, because 2.0 um is itself rounded to a device step.
    EXPECT_NEAR(SpecBuffer(1, 0)->GetDimRange(2), 4.0, 1e-9);
    EXPECT_NEAR(SpecBuffer(1, 0)->GetDimMin(2), SpecGet(SP::ParamCh0Offset).GetDouble() - 2.0, 1e-9);
    EXPECT_EQ(Info("InpRange"), "4um");
}

TEST_F(SpectroscopyTest, DegenerateSignalsGiveFractionZero)
{
    CScanHeadCalibration* calibration = system->GetCalibration();
    // Both values of the signal are 3, so there is no span to divide by. The fraction must then be
    // 0, and a fraction of 0 reads back as 3.0 whatever was set.
    calibration->SetOutputSignal(4, CSignal(4, "AnalogOut0", "Tip Potential", "V", 3.0, 3.0));
    SpecDouble(SP::ParamModFrom, 5.0);
    EXPECT_EQ(spectroscopy->GetStartFraction(), 0.0);
    EXPECT_EQ(spectroscopy->GetDeviceSettings().start, 0);
    EXPECT_EQ(SpecGet(SP::ParamModFrom).GetDouble(), 3.0);
    calibration->SetInputSignal(0, CSignal(0, "Channel0", "Feedback", "V", 0.0, 0.0));
    SpecDouble(SP::ParamCh0Offset, 1.0);
    EXPECT_EQ(spectroscopy->GetDeviceSettings().ch0Offset, 0);

    // A move along an axis without a full scale goes to 0 on it.
    calibration->SetOutputSignal(0, CSignal(0, "ScanAxis0", "X-Axis", "um", 0.0, 0.0));
    SpecVector(SP::ParamSpecPosFrom, 5, 5, 0);
    Clear();
    spectroscopy->Trigger(SP::CmdStartSpectroscopy);
    // X has no full scale and goes to 0, while 5 um on Y is still scaled: 5 / 50 * 32767 = 3276.7,
    // rounded to 3277.
    EXPECT_THAT(link->QueueTexts(), Contains("C98:0,3277,0"));
}

TEST_F(SpectroscopyTest, ARelativeRampStaysInsideTheOutputAroundItsValue)
{
    SpecSet(SP::ParamModRelValue, CFxValue(true));
    SpecDouble(SP::ParamModFrom, -8.0);
    SpecDouble(SP::ParamModTo, 8.0);
    // The output stands at 6 V of 10 V, so a relative ramp may rise by 0.4 at most; the requested
    // 8 V is cut to about 4 V. Falling by 0.8 ends at -0.2, inside the output, so the start stays.
    system->SetValue(CMeassureSystem::ParamAOut0, CFxValue(6.0));
    // 1 - 0.6 for the end, then by whole steps of the ramp.
    const double step = 127.0 / 32767;
    EXPECT_NEAR(spectroscopy->GetEndFraction(), 0.4, step);
    EXPECT_NEAR(spectroscopy->GetStartFraction(), -0.8, 1e-4);
    EXPECT_NEAR(SpecGet(SP::ParamModTo).GetDouble(), 4.0, 10 * step);
}

TEST_F(SpectroscopyTest, ARestartKeepsOneListenerOnEachPeer)
{
    spectroscopy->Stop();
    spectroscopy->Start();
    specLog.clear();
    block->SetValue(TS::ParamSampleMask, CFxValue(7L));
    // 11 is the id of SampleMask. The notice is counted, not just looked for, because a listener
    // left over from before the stop would go unnoticed otherwise.
    EXPECT_EQ(std::count(specLog.begin(), specLog.end(), "1003(11)"), 1);
}

TEST_F(SpectroscopyTest, ThePanelHostsTheDataSetUntilTheBlockGoes)
{
    CPanelManager* panels = App().GetFxPanels();
    ASSERT_NE(panels, nullptr);
    auto* panel = dynamic_cast<CSpecPanel*>(panels->FindPanel(CFxBlock::kSpectroscopy));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(spectroscopy->GetPanel(), panel);
    ASSERT_NE(panel->GetDataSetView(), nullptr);
    EXPECT_EQ(panel->GetDataSetView()->GetDataSet(), SpectroscopyData());

    // From here on the block is gone, so nothing below may use it; the peers live on and send the
    // notices it used to listen to.
    DeleteSpec();
    EXPECT_EQ(panels->FindPanel(CFxBlock::kSpectroscopy), nullptr);
    // The block left TipScan and MeassureSystem: their notices reach no freed listener.
    block->SetValue(TS::ParamSampleMask, CFxValue(7L));
    system->SetValue(15, CFxValue(3L));
    App().Notify(TessaroApp::kSimulationSwitched, 0);
}

} // namespace
