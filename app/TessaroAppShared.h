// What the application object's source files share: the remembered folders' registry names,
// the recent-file list's length and the two kinds of settings file.
#pragma once

#include "app/TessaroApp.h"

namespace TessaroAppShared
{
inline constexpr const char* kDirectoriesSection = "Directories";
inline constexpr int kRecentFileCount = 6;
inline constexpr const char* kFolderKeys[TessaroApp::kRememberedFolders] = {
    "FileOpenPath", "WorkspaceOpenPath", "WorkspaceSavePath", "ParameterOpenPath", "ParameterSavePath"};
} // namespace TessaroAppShared

struct TessaroApp::SSettingsFile
{
    const char* extension;          // without the dot
    const char* filterList;         // the dialogs' one filter, NUL-ended pairs
    ERememberedFolder openFolder;   // where its dialogs start
    ERememberedFolder saveFolder;
    const char* defaultSection;     // the registered default files by system type
    const char* saveError;          // a failed save command
};
