/*
 * Loads calibration files into a calibration object, saves them again and compares values, event
 * ids, error texts and file bytes. Lines and Version2 build the file contents, and the fixture's
 * Load and Save open a new profile for each call. A load updates signals the calibration already
 * has and adds none, so the tests that load put the standard set in first. The registry test also
 * installs a network with a fake system block, which tells the calibration its head type.
 */
#include "control/ScanHeadCalibration.h"

#include "app/TessaroApp.h"
#include "control/FxBlock.h"
#include "control/FxNet.h"
#include "core/ProfileSection.h"
#include "core/RegistrySettings.h"
#include "platform/AtomicFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RegressionInput.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// The degree sign as one byte, the form in which it stands in the saved file; as UTF-8 it would
// take two bytes and break the comparison.
const char kDegree[] = "\xB0";

// The standard signal set of the MeassureSystem block, added in its table order.
void AddStandardSignals(CScanHeadCalibration& c, bool withSignalDc = true)
{
    // The order of these calls shows in saved files, where the signal added last comes first:
    // DriveAmp becomes Out0 and ScanAxis0 becomes Out4. Without input 3 the set stands for a
    // system that lacks a lever signal of its own, which takes a different path when a DFM file is
    // loaded.
    c.SetOutputSignal(0, CSignal(0, "ScanAxis0", "X-Axis", "um", 50.0, 0.0));
    c.SetOutputSignal(1, CSignal(1, "ScanAxis1", "Y-Axis", "um", 50.0, 0.0));
    c.SetOutputSignal(2, CSignal(2, "ScanAxis2", "Z-Axis", "um", 10.0, 0.0));
    c.SetOutputSignal(4, CSignal(4, "AnalogOut0", "Tip Potential", "V", 10.0, 0.0));
    c.SetOutputSignal(8, CSignal(8, "DriveAmp", "Drive Amplitude", "V", 1.0, 0.0));
    c.SetInputSignal(0, CSignal(0, "Channel0", "Feedback", "V", 10.0, 0.0));
    c.SetInputSignal(1, CSignal(1, "Channel1", "ZOutput", "um", 10.0, 0.0));
    c.SetInputSignal(2, CSignal(2, "Channel2", "Channel2", "V", 10.0, 0.0));
    if (withSignalDc)
        c.SetInputSignal(3, CSignal(3, "LeverDC", "LeverSig", "um", 8.0, 0.0));
    c.SetInputSignal(4, CSignal(4, "LeverAmp", "LeverAmp", "V", 10.0, 0.0));
    c.SetInputSignal(5, CSignal(5, "LeverPhase", "LeverPhase", kDegree, 90.0, 0.0));
    c.SetInputSignal(6, CSignal(6, "ADC2 Input", "User Signal", "V", 10.0, 0.0));
}

// The MeassureSystem block's default calibration.
void MakeDefault(CScanHeadCalibration& c)
{
    c.SetSystemName("SPM");
    // 1 is saved as "Negativ" and 0 as "Positiv".
    c.SetZAxisPol(1);
    AddStandardSignals(c);
}

std::string Lines(std::initializer_list<std::string> lines)
{
    // Each line ends in CR LF, the last one too, just as the calibration writes its files; the
    // byte comparisons depend on it.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// A version-2 file of a DFM head with the given lines after the head type and fit.
std::string Version2(std::initializer_list<std::string> more, const std::string& headType = "DFM")
{
    // The extra lines land in the same section after these four. Head type and fit are given
    // because a load fails without a known one of each.
    std::string text = Lines({"[MicroscopeCalibration]", "Version=2", "HeadTyp=" + headType, "ScanFit=Pomfit"});
    for (const std::string& line : more)
        text += line + "\r\n";
    return text;
}

// Collects event ids in the order they arrive. The listener points at the recorder itself, so it
// has to be removed before the recorder goes out of scope.
struct SRecorder
{
    void OnEvent(CEventInfo* info) { ids.push_back(info->GetId()); }
    CEventListener Listener() { return CEventListener(this, &SRecorder::OnEvent); }
    std::vector<int> ids;
};

CSignal Input(CScanHeadCalibration& c, int id)
{
    CSignal s;
    c.GetInputSignal(s, id);
    return s;
}

CSignal Output(CScanHeadCalibration& c, int id)
{
    CSignal s;
    c.GetOutputSignal(s, id);
    return s;
}

// %g keeps six significant digits, as the saved files do: 0.0123456789 becomes 0.0123457. Values
// that went through a file are therefore compared as this text and not as doubles.
std::string G(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A stand-in for the MeassureSystem block: only its head type is asked for.
class CFakeMeassureSystem : public CFxBlock
{
public:
    explicit CFakeMeassureSystem(long headType) : CFxBlock(kMeassureSystem, "MeassureSystem"), m_headType(headType) {}

protected:
    void SetDefaults() override {}
    void SetParameter(int, const CFxValue&) override {}
    // Parameter 6 is the head type; any other id is answered with 0.
    void GetParameter(CFxValue& out, int id) override { out = CFxValue(id == 6 ? m_headType : 0L); }
    int ExecuteCommand(int) override { return 0; }
    void ParameterUnit(CString& out, int, int) override { out = ""; }
    const CFxTableEntry* NameTable(int) override { return nullptr; }

private:
    long m_headType;
};

// Gives the tests file and registry helpers and, on request, a network that is set in the
// application. The application and the network keep plain pointers while this class owns the
// objects, so they have to be unlinked and freed in the right order.
class ScanHeadCalibrationFileTest : public TessaroTest
{
protected:
    void TearDown() override
    {
        // The application's pointer to the network is withdrawn first, so that the base class does
        // not tear down with a network about to be freed.
        UninstallSystem();
        TessaroTest::TearDown();
    }

    static void Write(const std::string& path, const std::string& bytes) { WriteFileBytes(path, bytes); }
    // A file that cannot be read gives the text "<missing>", so a test can compare against it
    // without a separate check.
    static std::string Read(const std::string& path) { return ReadFileBytes(path).value_or("<missing>"); }

    // Loads the file into the calibration through a profile of its own.
    static BOOL Load(CScanHeadCalibration& c, const std::string& path)
    {
        // A profile of its own for each load means that no state of an earlier profile object is
        // carried over.
        CProfileSection profile(path.c_str());
        return c.Load(profile);
    }

    static BOOL Save(CScanHeadCalibration& c, const std::string& path)
    {
        CProfileSection profile(path.c_str());
        return c.Save(profile);
    }

    // A network holding a MeassureSystem stand-in, installed in the application.
    void InstallSystem(long headType)
    {
        // The old network still points at the old block, so both are taken down before m_system is
        // replaced.
        UninstallSystem();
        m_system = std::make_unique<CFakeMeassureSystem>(headType);
        m_net = std::make_unique<CFxNet>();
        m_net->AddBlock(m_system.get());
        GetTessaroApp()->SetFxNet(m_net.get());
    }

    void UninstallSystem()
    {
        // The pointer is reset only if it is still this network, so that one set by somebody else
        // stays.
        if (m_net && GetTessaroApp()->GetFxNet() == m_net.get())
            GetTessaroApp()->SetFxNet(nullptr);
        // The network goes before the block it points at.
        m_net.reset();
        m_system.reset();
    }

    static void SetRegistry(const char* name, const char* value)
    {
        CRegistrySettings registry(TessaroApp::kCompany, TessaroApp::kProduct);
        // A failed ASSERT leaves this helper only; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(registry.SetString("Calibrations", name, value));
    }

private:
    // Members are destroyed from the last to the first, so with this order the network goes before
    // the block even without UninstallSystem.
    std::unique_ptr<CFakeMeassureSystem> m_system;
    std::unique_ptr<CFxNet> m_net;
};

TEST_F(ScanHeadCalibrationFileTest, RefusedFilesChangeNothing)
{
    CScanHeadCalibration c;
    MakeDefault(c);
    SRecorder recorder;
    c.AddListener(recorder.Listener());

    // Apart from its version the file is valid and would set a full scale of 1 and a spring
    // constant of 5. The 50 and 1.0 checked below show that the version is tested before anything
    // is applied.
    Write("newer.tqh", Lines({"[MicroscopeCalibration]", "Version=3", "HeadTyp=DFM", "ScanFit=Pomfit", "OutCount=1",
                              "Out0=0,ScanAxis0,X,nm,1,0", "LeverSpringConst=5"}));
    EXPECT_FALSE(Load(c, "newer.tqh"));
    EXPECT_EQ(c.TakeLastError(), "Unknown calibration file version!\nCheck for a software update.");
    // TakeLastError hands the text over once and leaves an empty one behind.
    EXPECT_EQ(c.TakeLastError(), "");

    // Missing: not one of the older sections either.
    const std::string missing = "sub/missing.tqh";
    EXPECT_FALSE(Load(c, missing));
    EXPECT_EQ(c.TakeLastError(), "Invalid calibration file: 'sub/missing.tqh'!\nPlease reload calibration file.");

    // A refused file must not wake the listeners either, as they would read values that have not
    // changed.
    EXPECT_TRUE(recorder.ids.empty());
    EXPECT_EQ(Output(c, 0).GetFullScaleValue(), 50.0);
    EXPECT_EQ(c.GetLeverSpringConst(), 1.0);
    EXPECT_EQ(c.GetHeadType(), "");
    c.RemoveListener(recorder.Listener());
}

TEST_F(ScanHeadCalibrationFileTest, Version2LoadsKeysSignalsAndNotifies)
{
    CScanHeadCalibration c;
    MakeDefault(c);
    // The words are written in mixed case on purpose: "dfm", "manta" and "negativ" must be
    // accepted like their usual spellings.
    Write("head.tqh", Lines({"[MicroscopeCalibration]", "Version=2", "HeadTyp=dfm", "SerialNo=SN 77", "ScanFit=manta",
                             "CtrlInPol=negativ", "ZAxisPol=Positiv", "Ch0Corr=Sub", "SetPointCheck=Complement",
                             "OutCount=1", "Out0=0,ScanAxis0,X-Axis,nm,40000,-100", "InCount=1",
                             "In0=1,Channel1,Height,nm,5000,0", "ScanCorrB=0.5", "ScanCorrO=-1e-05", "ScanScaleZ=2",
                             "ScanScaleXY=-2", "ScanCorrRotX=0.1", "ScanCorrRotY=-0.2", "LeverSpringConst=40",
                             "ApproachStartPos=0.5", "DefaultDynRefAmp=0.25", "DefaultForceModRefAmp=-0.75"}));
    SRecorder recorder;
    SRecorder xAxis;
    c.AddListener(recorder.Listener());
    c.AddOutputListener(0, xAxis.Listener());

    EXPECT_TRUE(Load(c, "head.tqh"));
    EXPECT_EQ(c.TakeLastError(), "");
    // The order is part of the check. 1011, the id that a change of the fit model sends, comes
    // last, after the coefficients and scales have been announced.
    EXPECT_EQ(recorder.ids,
              (std::vector<int>{1002, 1003, 1005, 1004, 1003, 1002, 1006, 1007, 1008, 1009, 1010, 1012, 1011}));
    // The file holds one output entry, so the listener of output 0 hears of it once.
    EXPECT_EQ(xAxis.ids, std::vector<int>{1001});
    // The head type is stored in capitals, whatever the file's spelling.
    EXPECT_EQ(c.GetHeadType(), "DFM");
    EXPECT_EQ(c.GetSerialNumber(), "SN 77");
    EXPECT_EQ(c.GetScanFit(), CScanHeadCalibration::kFitManta);
    EXPECT_EQ(c.GetCtrlInPol(), 1);
    EXPECT_EQ(c.GetZAxisPol(), 0);
    EXPECT_EQ(c.GetCh0Corr(), 2);
    EXPECT_EQ(c.GetSetPointCheck(), 2);
    const CSignal x = Output(c, 0);
    EXPECT_EQ(x.GetUnit(), "nm");
    EXPECT_EQ(x.GetFullScaleValue(), 40000.0);
    EXPECT_EQ(x.GetZeroValue(), -100.0);
    EXPECT_EQ(Input(c, 1).GetDisplayName(), "Height");
    EXPECT_EQ(Input(c, 3).GetDisplayName(), "LeverSig");   // a DFM head with its own input 3
    // The letter of the key gives the index, so ScanCorrB is 1 and ScanCorrO is 14. ScanCorrA is
    // not in the file and reads 0.
    EXPECT_EQ(c.GetScanCorr(1), 0.5);
    EXPECT_EQ(c.GetScanCorr(14), -1e-05);
    EXPECT_EQ(c.GetScanCorr(0), 0.0);
    EXPECT_EQ(c.GetScanScaleZ(), 2.0);
    EXPECT_EQ(c.GetScanScaleXY(), -2.0);
    EXPECT_EQ(c.GetScanCorrRotX(), 0.1);
    EXPECT_EQ(c.GetScanCorrRotY(), -0.2);
    EXPECT_EQ(c.GetLeverSpringConst(), 40.0);
    EXPECT_EQ(c.GetApproachStartPos(), 0.5);
    EXPECT_EQ(c.GetDefaultDynRefAmp(), 0.25);
    EXPECT_EQ(c.GetDefaultForceModRefAmp(), -0.75);
    EXPECT_EQ(c.CalcScanFit(2, 0), 1);   // Manta, B = 0.5 at x = 2 / -2: 2 * 0.5 + 0.5 truncated
    // The recorders are declared after the calibration and destroyed before it, so their listeners
    // come off here.
    c.RemoveOutputListener(0, xAxis.Listener());
    c.RemoveListener(recorder.Listener());
}

TEST_F(ScanHeadCalibrationFileTest, KeyRules)
{
    using Getter = std::function<double(const CScanHeadCalibration&)>;
    const Getter scaleXY = [](const auto& c) { return c.GetScanScaleXY(); };
    const Getter lever = [](const auto& c) { return c.GetLeverSpringConst(); };
    const Getter approach = [](const auto& c) { return c.GetApproachStartPos(); };
    const Getter dyn = [](const auto& c) { return c.GetDefaultDynRefAmp(); };
    const Getter forceMod = [](const auto& c) { return c.GetDefaultForceModRefAmp(); };
    const Getter scaleZ = [](const auto& c) { return c.GetScanScaleZ(); };
    // An absent key takes its default and a value outside the range goes to the nearer limit: 0.01
    // to 500 for the spring constant, -1 to 1 for the approach start. A text that is no finite
    // number counts as 0 and then meets the same limits, so "nan" gives a spring constant of 0.01
    // while "1e999" gives a ScanScaleZ of 0, which has no lower limit. ScanScaleXY is a divisor,
    // so 0 becomes 0.001 while -2 stays.
    const struct
    {
        const char* line;   // NULL: the key is absent
        Getter get;
        double expected;
    } cases[] = {
        {nullptr, scaleXY, 1.0},
        {"ScanScaleXY=0", scaleXY, 0.001},
        {"ScanScaleXY=-2", scaleXY, -2.0},
        {"ScanScaleXY=nan", scaleXY, 0.001},   // not a finite number: read as 0
        {"ScanScaleXY=inf", scaleXY, 0.001},
        {"ScanScaleXY=abc", scaleXY, 0.001},
        {"ScanScaleZ=1e999", scaleZ, 0.0},
        {nullptr, lever, 1.0},
        {"LeverSpringConst=0", lever, 0.01},
        {"LeverSpringConst=0.01", lever, 0.01},
        {"LeverSpringConst=1000", lever, 500.0},
        {"LeverSpringConst=nan", lever, 0.01},
        {"LeverSpringConst=-inf", lever, 0.01},
        {nullptr, approach, 0.0},
        {"ApproachStartPos=-3", approach, -1.0},
        {"ApproachStartPos=2", approach, 1.0},
        {nullptr, dyn, 0.05},
        {"DefaultDynRefAmp=-1.5", dyn, -1.0},
        {nullptr, forceMod, 1.0},
        {"DefaultForceModRefAmp=7", forceMod, 1.0},
    };
    for (const auto& row : cases) {
        CScanHeadCalibration c;
        AddStandardSignals(c);
        // "Other=1" fills the place of an absent key, so the rest of the file is the same in all
        // rows.
        Write("keys.tqh", Version2({row.line ? row.line : "Other=1"}));
        EXPECT_TRUE(Load(c, "keys.tqh")) << (row.line ? row.line : "absent");
        EXPECT_EQ(row.get(c), row.expected) << (row.line ? row.line : "absent");
    }
}

TEST_F(ScanHeadCalibrationFileTest, HeadTypeAndScanFitFailures)
{
    CScanHeadCalibration c;
    AddStandardSignals(c);
    // SFM is no known head type. The load fails, but a value already applied is not taken back.
    Write("nohead.tqh", Lines({"[MicroscopeCalibration]", "Version=2", "HeadTyp=SFM", "ScanFit=None", "LeverSpringConst=7"}));
    EXPECT_FALSE(Load(c, "nohead.tqh"));
    EXPECT_EQ(c.TakeLastError(),
              "Calibration file is for an unknown head type!\nIt's either an unsupported type or corrupt.");
    EXPECT_EQ(c.GetLeverSpringConst(), 7.0);   // the common keys come first

    // No ScanFit: the message, with everything else of the file applied and the fit kept.
    c.SetScanFit(CScanHeadCalibration::kFitManta);
    // Every other part of this file is valid, so the checks below can tell whether the load stops
    // at the missing fit or goes on to the end.
    Write("nofit.tqh", Lines({"[MicroscopeCalibration]", "Version=2", "HeadTyp=AFM", "SerialNo=S1", "OutCount=1",
                              "Out0=2,ScanAxis2,Z-Axis,nm,9000,0", "ScanCorrA=3", "ScanScaleZ=4"}));
    SRecorder recorder;
    // The listener is added after SetScanFit, so a 1011 in the list comes from the load.
    c.AddListener(recorder.Listener());
    EXPECT_FALSE(Load(c, "nofit.tqh"));
    EXPECT_EQ(c.TakeLastError(), "Calibration file contains unknown ScanFit algorithm!\nCheck for a software update.");
    EXPECT_EQ(recorder.ids.back(), 1011);   // selected all the same
    // The fit had been set to Manta, which differs from the initial None, so a fit that was kept
    // can be told from one that was reset.
    EXPECT_EQ(c.GetScanFit(), CScanHeadCalibration::kFitManta);
    EXPECT_EQ(c.GetHeadType(), "AFM");
    EXPECT_EQ(Output(c, 2).GetFullScaleValue(), 9000.0);
    EXPECT_EQ(c.GetScanCorr(0), 3.0);
    EXPECT_EQ(c.GetScanScaleZ(), 4.0);
    c.RemoveListener(recorder.Listener());
}

TEST_F(ScanHeadCalibrationFileTest, InputThreeRules)
{
    // AFM: input 3 takes the feedback signal's properties.
    {
        CScanHeadCalibration c;
        AddStandardSignals(c);
        // The file describes input 0 alone. For an AFM head its display name, full scale and zero
        // value are copied to input 3, which keeps its own name LeverDC.
        Write("afm.tqh", Version2({"InCount=1", "In0=0,Channel0,Deflection,nm,20,-20"}, "AFM"));
        EXPECT_TRUE(Load(c, "afm.tqh"));
        const CSignal s3 = Input(c, 3);
        EXPECT_EQ(s3.GetName(), "LeverDC");
        EXPECT_EQ(s3.GetDisplayName(), "Deflection");
        EXPECT_EQ(s3.GetFullScaleValue(), 20.0);
        EXPECT_EQ(s3.GetZeroValue(), -20.0);
    }
    // DFM without input 3: the file's entry of id 3 describes the feedback signal.
    {
        CScanHeadCalibration c;
        AddStandardSignals(c, false);
        // The search for id 3 must get past an empty entry and one whose id is no number ("x3")
        // and still find In2.
        Write("dfm.tqh", Version2({"InCount=3", "In0=", "In1=x3,Bad,Bad,V,1,0", "In2=3,LeverDC,LeverSig,um,6,-2"}));
        EXPECT_TRUE(Load(c, "dfm.tqh"));
        EXPECT_EQ(c.TakeLastError(), "");
        // Input 0 takes the description of the file's signal 3 but keeps its own id and name, by
        // which the rest of the program finds it.
        const CSignal s0 = Input(c, 0);
        EXPECT_EQ(s0.GetId(), 0);
        EXPECT_EQ(s0.GetName(), "Channel0");
        EXPECT_EQ(s0.GetDisplayName(), "LeverSig");
        EXPECT_EQ(s0.GetUnit(), "um");
        EXPECT_EQ(s0.GetFullScaleValue(), 6.0);
        EXPECT_EQ(s0.GetZeroValue(), -2.0);
        EXPECT_EQ(c.FindInputSignal(3), nullptr);   // files never add signals
    }
    {
        CScanHeadCalibration c;
        AddStandardSignals(c, false);
        // No entry has id 3, so a DFM head is left without its lever signal: the load fails and
        // the feedback signal keeps its description.
        Write("dfm2.tqh", Version2({"InCount=1", "In0=4,LeverAmp,LeverAmp,V,10,0"}));
        EXPECT_FALSE(Load(c, "dfm2.tqh"));
        EXPECT_EQ(c.TakeLastError(), "Calibration file of DFM scanner contains no SignalDC information!\n"
                                     "Ask Veltrion for a correct calibration file.");
        EXPECT_EQ(Input(c, 0).GetDisplayName(), "Feedback");
    }
}

TEST_F(ScanHeadCalibrationFileTest, SignalEntriesOnlyUpdateKnownIds)
{
    CScanHeadCalibration c;
    AddStandardSignals(c);
    SRecorder xAxis;
    c.AddOutputListener(0, xAxis.Listener());
    // Each entry has a different defect: id 7 is not in the set, "x" and an empty id are no
    // numbers, Out3 has a full scale equal to its zero value, Out4 lacks the zero value. In0 has a
    // field too many, which is ignored.
    Write("entries.tqh",
          Version2({"OutCount=5", "Out0=7,AnalogOut3,Extra,V,1,0", "Out1=x,ScanAxis0,Garbage,V,1,0",
                    "Out2=,ScanAxis0,Garbage,V,1,0", "Out3=1,ScanAxis1,Flat,um,5,5", "Out4=2,ScanAxis2,Z,nm,5000",
                    "InCount=1", "In0=1,Channel1,Height,nm,5000,0,extra"}));
    EXPECT_TRUE(Load(c, "entries.tqh"));
    EXPECT_EQ(c.GetOutputCount(), 5);
    // An id that cannot be read must not be taken for 0, or the garbage would end up in the X
    // axis; the silent listener shows that it does not.
    EXPECT_TRUE(xAxis.ids.empty());
    EXPECT_EQ(Output(c, 0).GetDisplayName(), "X-Axis");
    EXPECT_EQ(Output(c, 1).GetDisplayName(), "Y-Axis");   // full scale equal to zero: refused
    const CSignal z = Output(c, 2);                        // a missing zero value reads 0
    EXPECT_EQ(z.GetUnit(), "nm");
    EXPECT_EQ(z.GetFullScaleValue(), 5000.0);
    EXPECT_EQ(z.GetZeroValue(), 0.0);
    EXPECT_EQ(Input(c, 1).GetFullScaleValue(), 5000.0);

    // Without OutCount no entry is read.
    Write("nocount.tqh", Version2({"Out0=0,ScanAxis0,Moved,um,1,0"}));
    EXPECT_TRUE(Load(c, "nocount.tqh"));
    EXPECT_EQ(Output(c, 0).GetDisplayName(), "X-Axis");
    EXPECT_TRUE(xAxis.ids.empty());
    c.RemoveOutputListener(0, xAxis.Listener());
}

TEST_F(ScanHeadCalibrationFileTest, OlderForm)
{
    // In the older form the section name decides the head type and the fit. The serial number is
    // the file name without folder and last extension, so "SN99.old.map" gives "SN99.old". The
    // plain name ScanHead, in any case, holds no number and gives "unknown".
    const struct
    {
        const char* path;
        const char* section;
        const char* headType;
        int fit;
        const char* serial;
    } cases[] = {
        {"ScanHead.map", "Mapping-StatAFM", "AFM", CScanHeadCalibration::kFitPomfit, "unknown"},
        {"SCANHEAD.MAP", "Mapping-STM", "STM", CScanHeadCalibration::kFitNone, "unknown"},
        {"SN1234.map", "Mapping-DynAFM", "DFM", CScanHeadCalibration::kFitPomfit, "SN1234"},
        {"heads/SN99.old.map", "Mapping-STM", "STM", CScanHeadCalibration::kFitNone, "SN99.old"},
        {"C:\\Heads\\SN5.map", "Mapping-StatAFM", "AFM", CScanHeadCalibration::kFitPomfit, "SN5"},   // a Windows name
    };
    ASSERT_EQ(::mkdir("heads", 0755), 0);
    // The backslashes of the last row are ordinary characters here, so its whole path is the name
    // of one file in the work folder; the load still splits it as a Windows path.
    for (const auto& row : cases) {
        CScanHeadCalibration c;
        AddStandardSignals(c);
        // The first section is none of the older ones and must be passed over, even though it has
        // a ZAxisPol key as well.
        Write(row.path, Lines({"[Mapping-Other]", "ZAxisPol=Negativ", std::string("[") + row.section + "]",
                               "ZAxisPol=Negativ", "Ch0Corr=Add", "InCount=1", "In0=0,Channel0,Feedback,V,5,0",
                               "ScanCorrRotX=0", "LeverSpringConst=3"}));
        EXPECT_TRUE(Load(c, row.path)) << row.path;
        EXPECT_EQ(c.GetHeadType(), row.headType) << row.path;
        EXPECT_EQ(c.GetScanFit(), row.fit) << row.path;
        EXPECT_EQ(c.GetSerialNumber(), row.serial) << row.path;
        EXPECT_EQ(c.GetZAxisPol(), 1) << row.path;
        EXPECT_EQ(c.GetCh0Corr(), 1) << row.path;
        EXPECT_EQ(c.GetLeverSpringConst(), 3.0) << row.path;
        // STM and StatAFM: input 3 follows the feedback signal; DynAFM keeps its own.
        EXPECT_EQ(Input(c, 3).GetFullScaleValue(), row.headType == std::string("DFM") ? 8.0 : 5.0) << row.path;
    }

    CScanHeadCalibration c;
    AddStandardSignals(c, false);
    // The same rule as for version 2: without an input 3 the entry of id 3 describes the feedback
    // signal.
    Write("dyn.map", Lines({"[Mapping-DynAFM]", "ZAxisPol=Positiv", "InCount=1", "In0=3,LeverDC,LeverSig,um,6,0"}));
    EXPECT_TRUE(Load(c, "dyn.map"));
    EXPECT_EQ(Input(c, 0).GetDisplayName(), "LeverSig");   // DynAFM without input 3
    // An older section is recognised by a ZAxisPol with a value. With the key empty the section
    // counts as absent, and the error is the one for a missing file.
    Write("empty.map", Lines({"[Mapping-DynAFM]", "ZAxisPol="}));
    EXPECT_FALSE(Load(c, "empty.map"));
    EXPECT_EQ(c.TakeLastError(), "Invalid calibration file: 'empty.map'!\nPlease reload calibration file.");
}

TEST_F(ScanHeadCalibrationFileTest, MixingFactorsBecomeRotationsOnce)
{
    CScanHeadCalibration c;
    AddStandardSignals(c);
    // A mixing factor is the tangent of the angle: 1 becomes atan(1) = 0.785398 and -0.5 becomes
    // -0.463648.
    Write("mix.tqh", Version2({"ScanX2YMix=1", "ScanY2XMix=-0.5", "LeverSpringConst=2"}));
    EXPECT_TRUE(Load(c, "mix.tqh"));
    EXPECT_DOUBLE_EQ(c.GetScanCorrRotX(), std::atan(1.0));
    EXPECT_DOUBLE_EQ(c.GetScanCorrRotY(), std::atan(-0.5));
    // Loading also rewrites the file: the angles go in under the new keys and the old keys are
    // emptied, so the next load does not convert a second time.
    const std::string migrated = Read("mix.tqh");
    EXPECT_NE(migrated.find("\r\nScanCorrRotX=0.785398\r\n"), std::string::npos) << migrated;
    EXPECT_NE(migrated.find("\r\nScanCorrRotY=-0.463648\r\n"), std::string::npos) << migrated;
    EXPECT_NE(migrated.find("\r\nScanX2YMix=\r\n"), std::string::npos) << migrated;
    EXPECT_NE(migrated.find("\r\nScanY2XMix=\r\n"), std::string::npos) << migrated;

    CScanHeadCalibration again;
    AddStandardSignals(again);
    EXPECT_TRUE(Load(again, "mix.tqh"));
    // The first load holds the exact angle, the second the six digits that were stored, hence the
    // plain comparison with 0.785398.
    EXPECT_EQ(again.GetScanCorrRotX(), 0.785398);
    EXPECT_EQ(again.GetScanCorrRotY(), -0.463648);
    // Unchanged bytes show that the second load had nothing left to convert.
    EXPECT_EQ(Read("mix.tqh"), migrated);

    // A file that cannot take the rotations still loads.
    Write("locked.tqh", Version2({"ScanX2YMix=1"}));
    ASSERT_EQ(::chmod("locked.tqh", 0444), 0);
    const std::string locked = Read("locked.tqh");
    EXPECT_TRUE(Load(again, "locked.tqh"));
    // The object held the rounded 0.785398 from the load before. The exact arc tangent shows that
    // the factor was converted in memory although the file could not be changed.
    EXPECT_DOUBLE_EQ(again.GetScanCorrRotX(), std::atan(1.0));
    EXPECT_EQ(Read("locked.tqh"), locked);
}

TEST_F(ScanHeadCalibrationFileTest, SavesTheDefaultCalibrationByteForByte)
{
    CScanHeadCalibration c;
    MakeDefault(c);
    EXPECT_TRUE(Save(c, "default.tqh"));
    // Signals appear in the reverse order of AddStandardSignals. There is no HeadTyp line, because
    // the head type is empty and the file had no such key before.
    const std::string expected = Lines({
        "[MicroscopeCalibration]",
        "Version=2",
        "SerialNo=Unknown",
        "ScanFit=None",
        "CtrlInPol=Positiv",
        "ZAxisPol=Negativ",
        "Ch0Corr=None",
        "SetPointCheck=None",
        "OutCount=5",
        "Out0=8,DriveAmp,Drive Amplitude,V,1,0",
        "Out1=4,AnalogOut0,Tip Potential,V,10,0",
        "Out2=2,ScanAxis2,Z-Axis,um,10,0",
        "Out3=1,ScanAxis1,Y-Axis,um,50,0",
        "Out4=0,ScanAxis0,X-Axis,um,50,0",
        "InCount=7",
        "In0=6,ADC2 Input,User Signal,V,10,0",
        "In1=5,LeverPhase,LeverPhase,\xB0,90,0",
        "In2=4,LeverAmp,LeverAmp,V,10,0",
        "In3=3,LeverDC,LeverSig,um,8,0",
        "In4=2,Channel2,Channel2,V,10,0",
        "In5=1,Channel1,ZOutput,um,10,0",
        "In6=0,Channel0,Feedback,V,10,0",
        "ScanCorrA=0", "ScanCorrB=0", "ScanCorrC=0", "ScanCorrD=0", "ScanCorrE=0",
        "ScanCorrF=0", "ScanCorrG=0", "ScanCorrH=0", "ScanCorrI=0", "ScanCorrJ=0",
        "ScanCorrK=0", "ScanCorrL=0", "ScanCorrM=0", "ScanCorrN=0", "ScanCorrO=0",
        "ScanScaleZ=1",
        "ScanScaleXY=1",
        "ScanCorrRotX=0",
        "ScanCorrRotY=0",
        "LeverSpringConst=1",
        "ApproachStartPos=0",
        "DefaultDynRefAmp=0.05",
        "DefaultForceModRefAmp=1",
    });
    EXPECT_EQ(Read("default.tqh"), expected);

    // A copy lists its signals in the reverse order: it added them in the original's order.
    CScanHeadCalibration copy(c);
    EXPECT_TRUE(Save(copy, "copy.tqh"));
    const std::string copied = Read("copy.tqh");
    // The copy reads the signals from the last added to the first and adds them in that order, so
    // its own list is turned round: ScanAxis0 is now Out0.
    EXPECT_NE(copied.find("\r\nOut0=0,ScanAxis0,X-Axis,um,50,0\r\nOut1=1,"), std::string::npos) << copied;
    EXPECT_NE(copied.find("\r\nOut4=8,DriveAmp,"), std::string::npos) << copied;
    EXPECT_NE(copied.find("\r\nIn0=0,Channel0,Feedback,V,10,0\r\n"), std::string::npos) << copied;
    EXPECT_NE(copied.find("\r\nIn6=6,ADC2 Input,"), std::string::npos) << copied;
}

TEST_F(ScanHeadCalibrationFileTest, SavedValuesAndTexts)
{
    CScanHeadCalibration c;
    AddStandardSignals(c);
    Write("head.tqh", Version2({}));
    // The load gives the calibration a head type; without one the saved file could not be loaded
    // again below.
    ASSERT_TRUE(Load(c, "head.tqh"));
    c.SetScanCorr(0, 0.123456789);
    // The setter applies no limit, so the large value reaches the file as 1.23457e+06. The limit
    // of 500 takes hold when the file is read back.
    c.SetLeverSpringConst(1234567.0);
    // A comma separates the fields of an entry, so commas inside the texts are saved as
    // semicolons. They stay semicolons after the reload.
    c.SetOutputSignal(0, CSignal(0, "Scan,Axis0", "a,b", "u,m", 40.0, -10.0));
    EXPECT_TRUE(Save(c, "values.tqh"));
    const std::string saved = Read("values.tqh");
    EXPECT_NE(saved.find("\r\nScanCorrA=0.123457\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\nLeverSpringConst=1.23457e+06\r\n"), std::string::npos) << saved;
    // The search starts at the equals sign, so it does not depend on the number the entry gets.
    EXPECT_NE(saved.find("=0,Scan;Axis0,a;b,u;m,40,-10\r\n"), std::string::npos) << saved;

    CScanHeadCalibration reloaded;
    AddStandardSignals(reloaded);
    EXPECT_TRUE(Load(reloaded, "values.tqh"));
    const CSignal x = Output(reloaded, 0);
    EXPECT_EQ(x.GetName(), "Scan;Axis0");
    EXPECT_EQ(x.GetDisplayName(), "a;b");
    EXPECT_EQ(x.GetUnit(), "u;m");
    EXPECT_EQ(x.GetFullScaleValue(), 40.0);
    EXPECT_EQ(x.GetZeroValue(), -10.0);
    EXPECT_EQ(reloaded.GetScanCorr(0), 0.123457);
    EXPECT_EQ(reloaded.GetLeverSpringConst(), 500.0);
}

// A signal text holding a NUL byte (a damaged file) is saved whole, not cut at the NUL.
TEST_F(ScanHeadCalibrationFileTest, ASignalTextHoldingANulByteIsSavedWhole)
{
    CScanHeadCalibration c;
    AddStandardSignals(c);
    // The file content comes from a stored input, as the NUL has to stand inside a signal's name.
    Write("head.tqh", RegressionInput("calibration/nul-in-signal-name"));
    ASSERT_TRUE(Load(c, "head.tqh"));
    const std::string name = Output(c, 4).GetName().GetCString().Str();
    // Makes sure that the name still holds the NUL after loading; otherwise the comparison below
    // would prove nothing.
    ASSERT_NE(name.find('\0'), std::string::npos);
    ASSERT_TRUE(Save(c, "saved.tqh"));

    CScanHeadCalibration reloaded;
    AddStandardSignals(reloaded);
    ASSERT_TRUE(Load(reloaded, "saved.tqh"));
    const CSignal back = Output(reloaded, 4);
    // Compared as std::string, which knows its length. A comparison of C strings would stop at the
    // NUL and miss a cut name.
    EXPECT_EQ(back.GetName().GetCString().Str(), name);
    EXPECT_EQ(back.GetDisplayName(), Output(c, 4).GetDisplayName());
    EXPECT_EQ(back.GetFullScaleValue(), Output(c, 4).GetFullScaleValue());
}

TEST_F(ScanHeadCalibrationFileTest, SaveKeepsWhatItDoesNotWrite)
{
    // The file holds an older section, a count of 9 and entries with numbers higher than the
    // calibration will write.
    Write("old.tqh", Lines({"[Mapping-STM]", "ZAxisPol=Positiv", "[MicroscopeCalibration]", "Version=2",
                            "HeadTyp=STM", "SerialNo=X1", "OutCount=9", "Out8=8,Old,Old,V,1,0", "In9=9,Old,Old,V,1,0"}));
    CScanHeadCalibration c;
    // One output and no inputs, so the counts become 1 and 0. Out8 and In9 stay in the file but
    // lie beyond these counts and are not read again.
    c.SetOutputSignal(0, CSignal(0, "ScanAxis0", "X-Axis", "um", 50.0, 0.0));
    EXPECT_TRUE(Save(c, "old.tqh"));
    const std::string saved = Read("old.tqh");
    // rfind with position 0 matches only at the start of the text, so the older section is still
    // first and the rewritten keys keep their places.
    EXPECT_EQ(saved.rfind("[Mapping-STM]\r\nZAxisPol=Positiv\r\n[MicroscopeCalibration]\r\nVersion=2\r\n", 0), 0u)
        << saved;
    EXPECT_NE(saved.find("\r\nHeadTyp=\r\n"), std::string::npos) << saved;   // an empty head type empties the key
    EXPECT_NE(saved.find("\r\nOutCount=1\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\nOut8=8,Old,Old,V,1,0\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\nIn9=9,Old,Old,V,1,0\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\nInCount=0\r\n"), std::string::npos) << saved;
}

TEST_F(ScanHeadCalibrationFileTest, SaveReportsFilesItCannotWrite)
{
    CScanHeadCalibration c;
    MakeDefault(c);
    Write("readonly.tqh", Lines({"[MicroscopeCalibration]", "Version=2"}));
    // Mode 0444 takes away the write permission, and the save has to notice this before it changes
    // any byte.
    ASSERT_EQ(::chmod("readonly.tqh", 0444), 0);
    const std::string before = Read("readonly.tqh");
    EXPECT_FALSE(Save(c, "readonly.tqh"));
    EXPECT_EQ(Read("readonly.tqh"), before);

    // A missing file passes the read-only check; its writes fail all the same.
    EXPECT_FALSE(Save(c, "nofolder/new.tqh"));
    EXPECT_EQ(Read("nofolder/new.tqh"), "<missing>");

    // A folder that takes no new file (as a read-only one does for anyone but root).
    ASSERT_EQ(::mkdir("locked", 0755), 0);
    // The refusal is injected because permissions do not stop root, under which tests may run. It
    // stays in force until it is cleared.
    CAtomicFile::SetFault(CAtomicFile::SFault{CAtomicFile::kCreate, 0, EACCES});
    EXPECT_FALSE(Save(c, "locked/new.tqh"));
    CAtomicFile::SetFault(std::nullopt);
    EXPECT_EQ(Read("locked/new.tqh"), "<missing>");
    // The same save now succeeds, so the failure above came from the injected fault and not from
    // the path.
    EXPECT_TRUE(Save(c, "locked/new.tqh"));
}

TEST_F(ScanHeadCalibrationFileTest, RoundTripIntoTheStandardSet)
{
    CScanHeadCalibration original;
    MakeDefault(original);
    // Several values need a special form: 0.0123456789 has more digits than are saved, 1.5e-07 and
    // -3.25e-12 need an exponent, and the zero value -12.5 is negative.
    Write("in.tqh", Version2({"SerialNo=H-17", "ScanCorrRotX=0.0123456789", "ScanCorrRotY=-0.002",
                              "LeverSpringConst=2.8", "ApproachStartPos=-0.25", "DefaultDynRefAmp=0.125",
                              "DefaultForceModRefAmp=0.5", "ScanScaleXY=16384", "ScanScaleZ=0.75", "ScanCorrA=1.5e-07",
                              "ScanCorrK=-3.25e-12", "CtrlInPol=Negativ", "SetPointCheck=Equal", "OutCount=1",
                              "Out0=2,ScanAxis2,Z-Axis,nm,6543.21,-12.5"}));
    ASSERT_TRUE(Load(original, "in.tqh"));
    ASSERT_TRUE(Save(original, "out.tqh"));

    CScanHeadCalibration reloaded;
    // The signals have to exist, as files add none. Everything else is left at its initial state,
    // so that equal values must have come through the file.
    AddStandardSignals(reloaded);
    ASSERT_TRUE(Load(reloaded, "out.tqh"));
    EXPECT_EQ(reloaded.GetHeadType(), original.GetHeadType());
    EXPECT_EQ(reloaded.GetSerialNumber(), original.GetSerialNumber());
    EXPECT_EQ(reloaded.GetScanFit(), original.GetScanFit());
    EXPECT_EQ(reloaded.GetCtrlInPol(), original.GetCtrlInPol());
    EXPECT_EQ(reloaded.GetZAxisPol(), original.GetZAxisPol());
    EXPECT_EQ(reloaded.GetCh0Corr(), original.GetCh0Corr());
    EXPECT_EQ(reloaded.GetSetPointCheck(), original.GetSetPointCheck());
    // Both sides are brought to six digits, since the original may hold more than its file does.
    for (int i = 0; i < CScanHeadCalibration::kScanCorrCount; ++i)
        EXPECT_EQ(G(reloaded.GetScanCorr(i)), G(original.GetScanCorr(i))) << i;
    const std::function<double(const CScanHeadCalibration&)> values[] = {
        [](const auto& c) { return c.GetScanScaleXY(); },       [](const auto& c) { return c.GetScanScaleZ(); },
        [](const auto& c) { return c.GetScanCorrRotX(); },      [](const auto& c) { return c.GetScanCorrRotY(); },
        [](const auto& c) { return c.GetLeverSpringConst(); },  [](const auto& c) { return c.GetApproachStartPos(); },
        [](const auto& c) { return c.GetDefaultDynRefAmp(); }, [](const auto& c) { return c.GetDefaultForceModRefAmp(); },
    };
    for (const auto& value : values)
        EXPECT_EQ(G(value(reloaded)), G(value(original)));
    // The place in the list is kept inside the calibration, as GetNextOutput takes no argument.
    // The loop body asks the other object and so does not disturb it.
    for (CSignal* s = original.GetFirstOutput(); s; s = original.GetNextOutput()) {
        const CSignal r = Output(reloaded, s->GetId());
        EXPECT_EQ(r.GetDisplayName(), s->GetDisplayName()) << s->GetId();
        EXPECT_EQ(r.GetUnit(), s->GetUnit()) << s->GetId();
        EXPECT_EQ(G(r.GetFullScaleValue()), G(s->GetFullScaleValue())) << s->GetId();
        EXPECT_EQ(G(r.GetZeroValue()), G(s->GetZeroValue())) << s->GetId();
    }
    for (CSignal* s = original.GetFirstInput(); s; s = original.GetNextInput()) {
        const CSignal r = Input(reloaded, s->GetId());
        EXPECT_EQ(r.GetDisplayName(), s->GetDisplayName()) << s->GetId();
        EXPECT_EQ(r.GetUnit(), s->GetUnit()) << s->GetId();
        EXPECT_EQ(G(r.GetFullScaleValue()), G(s->GetFullScaleValue())) << s->GetId();
    }
}

TEST_F(ScanHeadCalibrationFileTest, RegistryOverridesTheSpringConstant)
{
    Write("lever.tqh", Version2({"LeverSpringConst=40"}));
    // The value's name is the system name of the head type with "_LeverSpringConst" added: 6 and 7
    // are DFM, 4 is AFM, 9 is R-AFM, 0 is SPM. A number at the start is enough, so "2.5 N/m" gives
    // 2.5, but zero, negative, infinite or unreadable values leave the file's 40. An entry for
    // another system name, or one without a network to supply the head type, is ignored as well.
    const struct
    {
        long headType;        // -1: no network
        const char* name;     // registry value name; NULL: none written
        const char* value;
        double lever;
        double approach;
    } cases[] = {
        {-1, "SPM_LeverSpringConst", "7", 40.0, 0.0},
        {6, "DFM_LeverSpringConst", "1000", 1000.0, 0.0},   // beyond the file's limit on purpose
        {7, "DFM_LeverSpringConst", "0.005", 0.005, 0.0},
        {6, "DFM_LeverSpringConst", "2.5 N/m", 2.5, 0.0},
        {6, "DFM_LeverSpringConst", "abc", 40.0, 0.0},
        {6, "DFM_LeverSpringConst", "-3", 40.0, 0.0},
        {6, "DFM_LeverSpringConst", "0", 40.0, 0.0},
        {6, "DFM_LeverSpringConst", "1e999", 40.0, 0.0},
        {6, "DFM_LeverSpringConst", "", 40.0, 0.0},
        {6, "AFM_LeverSpringConst", "9", 40.0, 0.0},
        {4, "AFM_LeverSpringConst", "9", 9.0, 0.0},
        {9, "R-AFM_LeverSpringConst", "11", 11.0, 0.0},
        {0, "SPM_LeverSpringConst", "12", 12.0, 0.0},
        {2, "R-STM_LeverSpringConst", "13", 40.0, -1.0},    // STM: no override, approach from -1
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.name) + "=" + row.value + " head type " + std::to_string(row.headType));
        SetRegistry(row.name, row.value);
        // -1 means no network. An earlier row may have installed one, so it is taken away
        // explicitly.
        if (row.headType >= 0)
            InstallSystem(row.headType);
        else
            UninstallSystem();
        CScanHeadCalibration c;
        AddStandardSignals(c);
        EXPECT_TRUE(Load(c, "lever.tqh"));
        EXPECT_EQ(c.GetLeverSpringConst(), row.lever);
        // Head type 2 starts its approach from -1 here because lever.tqh has no ApproachStartPos;
        // the others start from 0.
        EXPECT_EQ(c.GetApproachStartPos(), row.approach);
        // An empty value counts as none, so this keeps the entry from reaching later rows that use
        // the same name.
        SetRegistry(row.name, "");
    }

    // The head type's default of the approach start applies only when the file has none.
    Write("approach.tqh", Version2({"ApproachStartPos=0.5"}));
    // Head type 2 would give -1, so the 0.5 checked below can only come from the file.
    InstallSystem(2);
    CScanHeadCalibration c;
    AddStandardSignals(c);
    EXPECT_TRUE(Load(c, "approach.tqh"));
    EXPECT_EQ(c.GetApproachStartPos(), 0.5);
}
} // namespace
