// The fake block lives with the other application test support.
#pragma once

#include "tests/support/app/FakeFxBlock.h"
