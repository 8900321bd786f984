/*
 * Walks from the application services to the network, giving NULL at the first missing link.
 */
#include "panels/FxBlockLookup.h"

#include "control/FxNet.h"
#include "core/AppServices.h"

CFxBlock* FindFxBlock(DWORD kind)
{
    const CAppServices* app = GetAppServices();
    const CFxNet* net = app ? app->GetFxNet() : nullptr;
    return net ? net->FindBlock(kind) : nullptr;
}
