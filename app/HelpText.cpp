/*
 * Answers a request for help on the command line without needing the application object.
 * AsksForHelp scans the arguments, and HelpText builds the reply from the folders and files in
 * use.
 */
#include "app/HelpText.h"

#include "app/TessaroApp.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"

#include <cstring>
#include <sys/stat.h>

bool AsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        // Everything after "--" is an operand, so a file named "--help" can still be opened that
        // way.
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--help") == 0)
            return true;
    }
    return false;
}

std::string HelpText()
{
    const std::string folder = GetApplicationDirectory().Str();
    const std::string calibration = folder + "/uncal.tqh";
    struct stat st;
    // A directory of that name counts as missing.
    const bool found = ::stat(calibration.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    std::string text = "Usage: Tessaro [--help] [switch ...] [--] [file.tqd]\n";
    text += "Application directory: " + folder + "\n";
    text += "Default calibration: " + calibration + (found ? " (found)" : " (missing)") + "\n";
    text += "Settings: " + CRegistryStore(CRegistryStore::User).GetFilePath().Str() + "\n";
    text += "Data folder: " + TessaroApp::UserDataFolder().Str() + "\n";
    return text;
}
