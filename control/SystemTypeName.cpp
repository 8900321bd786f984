#include "control/SystemTypeName.h"

CStringValue SystemTypeName(LONG headType)
{
    switch (headType) {
    case 2:
        return "R-STM";
    case 4:
        return "AFM";
    case 6:
    case 7:
        return "DFM";
    case 9:
        return "R-AFM";
    default:
        return "SPM";
    }
}
