// Calibration files: the bytes of a scan-head calibration file loaded into the calibration that
// MeassureSystem starts with, its scan fit evaluated over the whole coordinate range, saved and
// loaded again: the values come back as saved, and a second round trip changes nothing.
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "core/ProfileSection.h"
#include "platform/IniText.h"
#include "tests/fuzz/FuzzSupport.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// %g keeps six significant digits, so two values compare equal when they agree that far:
// 0.12345678 and 0.123457 both give "0.123457".
std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A text as a file entry holds it: line ends and commas cannot stay, surrounding blanks go.
std::string Stored(const CStringValue& value)
{
    std::string text = CIniText::CleanValue(value.GetCString().Str());
    for (char& ch : text) {
        if (ch == ',')
            ch = ';';
    }
    // A text of blanks only becomes empty, since substr from npos would throw. For "  ab " first
    // is 2 and the last kept index is 3, so the length is 3 - 2 + 1 = 2.
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The lines come in a fixed order, head, modes, values and corr, then the outputs and then the
// inputs, because Compare matches them by position only. A field left out here goes unchecked by
// this harness.
std::vector<std::string> Snapshot(CScanHeadCalibration& c)
{
    std::vector<std::string> s = {
        "head " + Stored(c.GetHeadType()) + " serial " + Stored(c.GetSerialNumber()),
        "modes " + std::to_string(c.GetCtrlInPol()) + " " + std::to_string(c.GetZAxisPol()) + " "
            + std::to_string(c.GetCh0Corr()) + " " + std::to_string(c.GetSetPointCheck()) + " fit "
            + std::to_string(c.GetScanFit()),
        "values " + Number(c.GetScanCorrRotX()) + " " + Number(c.GetScanCorrRotY()) + " " + Number(c.GetLeverSpringConst())
            + " " + Number(c.GetApproachStartPos()) + " " + Number(c.GetDefaultDynRefAmp()) + " "
            + Number(c.GetDefaultForceModRefAmp()) + " " + Number(c.GetScanScaleXY()) + " " + Number(c.GetScanScaleZ()),
    };
    std::string corr = "corr";
    for (int i = 0; i < CScanHeadCalibration::kScanCorrCount; ++i)
        corr += " " + Number(c.GetScanCorr(i));
    s.push_back(corr);
    for (const bool outputs : {true, false}) {
        // GetNextOutput and GetNextInput take no position, so the calibration itself keeps the
        // place in the walk; the loop body must not start another walk on the same object.
        for (CSignal* signal = outputs ? c.GetFirstOutput() : c.GetFirstInput(); signal;
             signal = outputs ? c.GetNextOutput() : c.GetNextInput()) {
            s.push_back(std::string(outputs ? "out " : "in ") + std::to_string(signal->GetId()) + " "
                        + Stored(signal->GetName()) + "|" + Stored(signal->GetDisplayName()) + "|"
                        + Stored(signal->GetUnit()) + "|" + Number(signal->GetFullScaleValue()) + "|"
                        + Number(signal->GetZeroValue()));
        }
    }
    return s;
}

// The scan fit must be defined wherever the tip can be.
void EvaluateFit(const CScanHeadCalibration& c)
{
    // Nine values per axis give 81 pairs, with both ends of int among them. The results are
    // dropped, since the evaluation itself is the test: an overflow shows when the build checks
    // for it.
    const int coordinates[] = {INT_MIN, -8388608, -65536, -1, 0, 1, 4096, 8388607, INT_MAX};
    for (int x : coordinates) {
        for (int y : coordinates)
            (void)c.CalcScanFit(x, y);
    }
}

BOOL LoadFile(CScanHeadCalibration& c, const std::string& path)
{
    CProfileSection profile{CStringValue(CString(path))};
    return c.Load(profile);
}

BOOL SaveFile(CScanHeadCalibration& c, const std::string& path)
{
    ::unlink(path.c_str());
    // The old file is gone by now, so no entry of an earlier save can stay among the new ones.
    CProfileSection profile{CStringValue(CString(path))};
    return c.Save(profile);
}

void Compare(const std::vector<std::string>& expected, const std::vector<std::string>& got, const char* step)
{
    FUZZ_CHECK(expected.size() == got.size(), std::string(step) + ": the signals changed");
    for (size_t i = 0; i < got.size(); ++i)
        FUZZ_CHECK(expected[i] == got[i], std::string(step) + ": '" + expected[i] + "' came back as '" + got[i] + "'");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzStartApplication();
    // The calibration MeassureSystem starts with: its default signals are what a file updates.
    static const std::unique_ptr<CMeassureSystem> system =
        std::make_unique<CMeassureSystem>(CFxBlock::kMeassureSystem, CStringValue("MeassureSystem"));
    FuzzClearWorkFolder();
    {
        // Each of the three calibrations is copied from the same defaults, so what second and
        // first share beyond these has come through the saved file.
        CScanHeadCalibration first(*system->GetCalibration());
        // A refused file is a valid outcome, not a finding; the next call clears what this return
        // leaves in the folder.
        if (!LoadFile(first, FuzzWriteFile("head.tqh", FuzzBytes(data, size)))) {
            FuzzNote("refused");
            return 0;
        }
        EvaluateFit(first);
        FUZZ_CHECK(SaveFile(first, FuzzPath("saved.tqh")), "a loaded calibration does not save");
        // Profile text still held in the store is dropped, so that the load below has to go by the
        // saved file.
        CProfileStore::DiscardAll();
        CScanHeadCalibration second(*system->GetCalibration());
        FUZZ_CHECK(LoadFile(second, FuzzPath("saved.tqh")), "a saved calibration does not load");
        Compare(Snapshot(first), Snapshot(second), "saved and loaded");
        EvaluateFit(second);

        // The second round starts from values that have already been through a file, so a text
        // that shifts a little with each save shows up here.
        FUZZ_CHECK(SaveFile(second, FuzzPath("again.tqh")), "a reloaded calibration does not save");
        CProfileStore::DiscardAll();
        CScanHeadCalibration third(*system->GetCalibration());
        FUZZ_CHECK(LoadFile(third, FuzzPath("again.tqh")), "a saved calibration does not load again");
        Compare(Snapshot(second), Snapshot(third), "saved and loaded twice");
        FuzzNote("loaded, saved and loaded twice");
    }
    FuzzClearWorkFolder();
    return 0;
}
