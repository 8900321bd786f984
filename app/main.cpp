// Tessaro: the windowed program.
#include "app/TessaroApp.h"

int main(int argc, char** argv)
{
    TessaroApp app(argc, argv);
    // A file for the program already running goes there, and this start ends.
    if (app.ForwardToRunningInstance())
        return 0;
    return app.Execute();
}
