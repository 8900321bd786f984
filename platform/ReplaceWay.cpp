/*
 * Chooses how a file gets its new bytes: a fully prepared new file first, the old file itself
 * where that cannot be had or the disk fills.
 */
#include "platform/ReplaceWay.h"

#include "platform/CarryOver.h"
#include "platform/FoundFile.h"
#include "platform/NewFile.h"

#include <cerrno>

namespace FileReplace
{
bool MakeReplacement(const CFoundFile& found, CNewFile& file)
{
    if (found.Stat().st_nlink != 1)
        return false;
    if (file.Create(found, 0600) != 0)
        return false;
    if (CarryOver(file.Fd(), found))
        return true;
    file.Abort();
    return false;
}

bool TryInPlaceAfter(int error, bool bytesCanBeGivenAgain)
{
    return bytesCanBeGivenAgain && (error == ENOSPC || error == EDQUOT);
}
} // namespace FileReplace
