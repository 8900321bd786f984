// The icon table: icons by resource id (registered by the program's resources) and the
// system's standard icons. Icon handles live for the whole run.
#pragma once

#include "platform/Handles.h"
#include "platform/Types.h"

// The system's icons
constexpr UINT IDI_APPLICATION = 32512;
constexpr UINT IDI_HAND = 32513;
constexpr UINT IDI_ERROR = IDI_HAND;
constexpr UINT IDI_QUESTION = 32514;
constexpr UINT IDI_EXCLAMATION = 32515;
constexpr UINT IDI_WARNING = IDI_EXCLAMATION;
constexpr UINT IDI_ASTERISK = 32516;
constexpr UINT IDI_INFORMATION = IDI_ASTERISK;

// Enters an icon of cx by cy pixels (0xAARRGGBB, rows top down) under a resource id; a second
// entry under the same id replaces the picture, keeping the handle. NULL for a bad size.
HICON RegisterIcon(UINT resourceId, int cx, int cy, const DWORD* pixels);
// The icon of a resource id; NULL when none is registered.
HICON LoadIcon(UINT resourceId);
// One of the system's icons above; NULL for another id.
HICON LoadStandardIcon(UINT id);
// The size of an icon's picture; FALSE for an unknown handle.
BOOL GetIconSize(HICON icon, CSize* size);
