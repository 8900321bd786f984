// Tessaro: the windowed program.
#include "app/TessaroApp.h"

int main(int argc, char** argv)
{
    TessaroApp app(argc, argv);
    return app.Execute();
}
