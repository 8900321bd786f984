// Writes the default scan-head calibration "uncal.tqh" (the MeassureSystem block's default
// signals for a DFM head) to the path given, so that a fresh build starts with a calibration.
// Run by the build; exit code 1 when the file cannot be written.
#include "control/FxBlock.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "core/ProfileSection.h"
#include "platform/WinApp.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argc > 0 ? argv[0] : "MakeDefaultCalibration");
        return 1;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    CWinApp app(1, argv);
    CMeassureSystem system(CFxBlock::kMeassureSystem, "MeassureSystem");
    std::remove(argv[1]);
    CProfileSection profile{CStringValue(argv[1])};
    if (!system.GetCalibration()->Save(profile))
        return 1;
    // The defaults name no head; a calibration file without one is refused.
    profile.SetSection("MicroscopeCalibration");
    if (!profile.SetValue("HeadTyp", "DFM") || !profile.Flush())
        return 1;
    return 0;
}
