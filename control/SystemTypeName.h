// The system type name of a head type: the key of the head's calibration file in the registry
// section "Calibrations", the prefix of the spring-constant override and part of the default
// file names.
#pragma once

#include "core/StringValue.h"
#include "platform/Types.h"

// 2 "R-STM", 4 "AFM", 6 and 7 "DFM", 9 "R-AFM", any other "SPM": the one table of head-type
// labels, which the status bar shows too. The text is static.
const char* SystemTypeText(LONG headType);
// The same as a text value.
CStringValue SystemTypeName(LONG headType);
