// EFileFailure: why a file could not be opened, read or written, and the one wording of it for
// the operator, the same for every reader and writer: "Access denied - <path>".
#pragma once

#include "platform/String.h"

enum class EFileFailure
{
    None,
    NotFound,       // the file to read is not there
    NoFolder,       // the folder to write into is not there
    AccessDenied,   // no permission, a read-only file or file system
    Folder,         // a folder stands there
    NotAFile,       // a device, a FIFO, a socket stands there
    DiskFull,       // no room left, a quota or a file size limit
    Exists,         // a new file was asked for and one is there
    InUse,          // another save writes the file in place
    NoCopy,         // a save in place could not keep the old bytes (its path names why)
    Unreadable,     // any other failure of a read
    Unwritable,     // any other failure of a write
};

// The failure of a read, or of a write, that failed with the system's error (0: None).
EFileFailure ReadFailureOf(int error);
EFileFailure WriteFailureOf(int error);
// The failure and the file in the operator's words, the path as FileNameText shows it; "" for
// None.
CString FileFailureText(EFileFailure failure, const CString& path);
