/*
 * Turns errno values into EFileFailure reasons and those into message text. Reading and writing
 * have separate tables because the same error can mean different things to each, and
 * FileFailureText words the result of either. The functions keep no state, so the caller passes in
 * the errno it saved from the failed call.
 */
#include "platform/FileFailure.h"

#include "platform/TextCodec.h"

#include <cerrno>

EFileFailure ReadFailureOf(int error)
{
    switch (error) {
    case 0:
        return EFileFailure::None;
    // For reading, a missing folder on the way counts as a missing file.
    case ENOENT:
    case ENOTDIR:
        return EFileFailure::NotFound;
    case EACCES:
    case EPERM:
        return EFileFailure::AccessDenied;
    case EISDIR:
        return EFileFailure::Folder;
    default:
        return EFileFailure::Unreadable;
    }
}

EFileFailure WriteFailureOf(int error)
{
    switch (error) {
    case 0:
        return EFileFailure::None;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return EFileFailure::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return EFileFailure::AccessDenied;
    // Unlike in ReadFailureOf, this points to the folder: a write that creates its file finds
    // ENOENT when the path leading to it is missing.
    case ENOENT:
    case ENOTDIR:
        return EFileFailure::NoFolder;
    case EISDIR:
        return EFileFailure::Folder;
    case ENXIO:   // a device or a FIFO stands there
        return EFileFailure::NotAFile;
    case EEXIST:
        return EFileFailure::Exists;
    case EWOULDBLOCK:   // the lock of another save in place
        return EFileFailure::InUse;
    default:
        return EFileFailure::Unwritable;
    }
}

CString FileFailureText(EFileFailure failure, const CString& path)
{
    const char* words = nullptr;
    // There is no default case: a new enumerator needs its own words here, or words stays null at
    // the return.
    switch (failure) {
    case EFileFailure::None:
        return CString();
    case EFileFailure::NotFound:
        words = "File not found - ";
        break;
    case EFileFailure::NoFolder:
        words = "Folder not found - ";
        break;
    case EFileFailure::AccessDenied:
        words = "Access denied - ";
        break;
    case EFileFailure::Folder:
        words = "A folder, not a file - ";
        break;
    case EFileFailure::NotAFile:
        words = "Not an ordinary file - ";
        break;
    case EFileFailure::DiskFull:
        words = "Disk full - ";
        break;
    case EFileFailure::Exists:
        words = "File exists - ";
        break;
    case EFileFailure::InUse:
        words = "In use by another save - ";
        break;
    // Neither table above gives this reason; it has to be set by other code. Its words run
    // straight on into the name, without a dash.
    case EFileFailure::NoCopy:
        words = "Cannot keep a copy of ";
        break;
    case EFileFailure::Unreadable:
        words = "Can't read the file - ";
        break;
    case EFileFailure::Unwritable:
        words = "Can't write to destination file - ";
        break;
    }
    // ENOSPC, for example, becomes DiskFull and reads "Disk full - " followed by the file's name
    // text.
    return words + FileNameText(path);
}
