// The folders of the program and its user, and path helpers. Environment variables are read at
// every call, so a change of HOME or an XDG variable takes effect at once. Folders come back
// without a trailing "/" (except the root itself).
#pragma once

#include "platform/FileFailure.h"
#include "platform/String.h"

// The folder of the running program file.
CString GetApplicationDirectory();

// $HOME, else the home folder of the user's account entry.
CString GetHomeFolder();

// The XDG documents folder: XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (with "$HOME"
// expanded), else $HOME/Documents. The folder need not exist.
CString GetPersonalDocumentsFolder();

// $XDG_DATA_HOME, else $HOME/.local/share.
CString GetLocalAppDataFolder();

// $XDG_CONFIG_HOME, else $HOME/.config.
CString GetUserConfigFolder();

// The first folder of $XDG_CONFIG_DIRS, else /etc/xdg.
CString GetMachineConfigFolder();

// $TMPDIR when it is absolute, else /tmp: every use of the temporary folder goes through here, so
// a relative TMPDIR is ignored alike by all of them.
CString GetTempFolder();

// The user's private runtime folder, where only the user can make files: $XDG_RUNTIME_DIR when
// it is absolute, the user's own and of mode 0700 (a relative one would differ per working
// folder, a shared one would hold other users' files); else GetPrivateRuntimeFolder. "" when
// neither can be had: then refused, when given, names the fallback found to be a link or another
// user's.
CString GetUserRuntimeFolder(CString* refused = nullptr);
// Before the toolkit is made: XDG_RUNTIME_DIR set to the folder GetUserRuntimeFolder chose, so
// that the toolkit takes that one too, neither warning of a missing one nor making a folder of
// its own (its fallback would follow a relative TMPDIR). A relative WAYLAND_DISPLAY, found in the
// folder set before, is made absolute when that folder is replaced. Nothing changes when the
// folder set is the one chosen, or when none can be had.
void SetRuntimeFolderForToolkit();
// "runtime-<user>" in the temporary folder, made 0700 and narrowed to 0700 when it is the user's
// own; "" (and refused, when given, names it) when it is a link, no folder or another user's.
CString GetPrivateRuntimeFolder(CString* refused = nullptr);

// The path made absolute against the current directory, with empty and "." parts dropped
// (".." is kept: through a symbolic link it does not mean the lexical parent). A relative path
// comes back as it is when there is no current directory (it was removed): callers that need an
// absolute one check for the leading "/".
CString GetAbsolutePath(const CString& path);

// The folder part of a path ("" for a bare name, "/" for a file in the root).
CString GetFolderOfPath(const CString& path);

// The file name of a path without its folder, split at the last "/" or "\" (paths from
// Windows files and registry values keep their backslashes): "C:\cal\SN1234.map" gives
// "SN1234.map".
CString GetFileNameOfPath(const CString& path);
// The file name without its extension (from its last "."): "C:\cal\SN1234.map" gives "SN1234".
CString GetFileTitleOfPath(const CString& path);

// Creates the folder and every missing folder above it. TRUE when it exists as a folder after.
BOOL CreateFolderPath(const CString& folder);

// Creates a new empty file (mode 0600) with a unique name (prefix, random characters, suffix)
// in the folder, or in GetTempFolder () when folder is empty, so that no other program can have
// chosen the same name. Returns its path, or the empty text when it could not be created (errno
// then says why).
CString CreateTempFile(const CString& folder = CString(), const CString& prefix = "tessaro",
                       const CString& suffix = CString());
// The same, the file left open for writing: its descriptor in fd (-1 when nothing was made).
CString CreateOpenTempFile(const CString& folder, const CString& prefix, const CString& suffix, int& fd);

// Whether a path names a file that can be opened for reading (None), and else why not
// (NotFound, AccessDenied, Folder, NotAFile, Unreadable). Anything but a regular file is
// refused by its status alone: a FIFO or a device is never opened, so the check cannot block or
// touch a device.
EFileFailure CheckReadableFile(const CString& path);

// Writes all of size bytes to the open file fd, going on after interruptions and short writes.
// 0, else the errno of the failure (EIO when the file takes no more).
int WriteAllTo(int fd, const char* bytes, size_t size);
