#include "panels/FxBlockLookup.h"

#include "app/TessaroApp.h"
#include "control/FxNet.h"

CFxBlock* FindFxBlock(DWORD kind)
{
    const TessaroApp* app = GetTessaroApp();
    const CFxNet* net = app ? app->GetFxNet() : nullptr;
    return net ? net->FindBlock(kind) : nullptr;
}
