/*
 * Turns a head type number into its fixed label through a single switch; the text-value form calls
 * the same function, so both agree for unlisted numbers too.
 */
#include "control/SystemTypeName.h"

#include "control/MeassureSystem.h"

const char* SystemTypeText(LONG headType)
{
    switch (headType) {
    case CMeassureSystem::HeadTypeRStm:
        return "R-STM";
    case CMeassureSystem::HeadTypeAfm:
        return "AFM";
    case CMeassureSystem::HeadTypeDfm6:
    case CMeassureSystem::HeadTypeDfm7:
        return "DFM";
    case CMeassureSystem::HeadTypeRAfm:
        return "R-AFM";
    default:
        return "SPM";
    }
}

CStringValue SystemTypeName(LONG headType)
{
    return SystemTypeText(headType);
}
