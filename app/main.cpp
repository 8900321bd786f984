// Tessaro: the windowed program.
#include "app/HelpText.h"
#include "app/TessaroApp.h"
#include "platform/InstanceChannel.h"
#include "platform/Signals.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Before anything that needs a display.
    if (AsksForHelp(argc, argv)) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    // Room for the starts the hand-over holds at once.
    CInstanceServer::RaiseDescriptorLimit();
    TessaroApp app(argc, argv);
    InstallSignalHandling();
    // A file for the program already running goes there, and this start ends.
    int exitCode = 0;
    if (app.ForwardToRunningInstance(&exitCode))
        return exitCode;
    return app.Execute();
}
