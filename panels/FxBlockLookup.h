// How the dialogs reach the blocks: through the application's network, looked up anew on every
// use, so a dialog never holds a block that has gone.
#pragma once

#include "platform/Types.h"

class CFxBlock;

// The first block of that kind in the application's network; NULL without the application,
// its network or such a block.
CFxBlock* FindFxBlock(DWORD kind);
