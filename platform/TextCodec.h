// Conversion between the system's byte texts and display text (UTF-8) where text meets the
// windowing toolkit. Texts of the system are Windows-1252 bytes; text that a user types and that
// Windows-1252 cannot hold is kept as UTF-8.
#pragma once

#include "platform/String.h"

#include <string>
#include <string_view>

// Bytes as display text: valid UTF-8 passes through unchanged, anything else is read as
// Windows-1252 with all 256 bytes mapped (its five unassigned bytes 0x81, 0x8D, 0x8F, 0x90 and
// 0x9D become the control characters U+0081, U+008D, U+008F, U+0090 and U+009D).
std::string ToDisplayUtf8(std::string_view bytes);

// Display text as bytes: Windows-1252 when every character has a byte there, else the UTF-8
// unchanged. Also UTF-8 when the Windows-1252 bytes would themselves read as valid UTF-8 (a typed
// "Ã©" would otherwise come back as "é"), so ToDisplayUtf8(FromDisplayUtf8(t)) == t for every
// valid UTF-8 text t. Text that is not valid UTF-8 is returned unchanged.
CString FromDisplayUtf8(std::string_view utf8);

// A file's name or path as the system shows it: its bytes decoded as the toolkit decodes file
// names, as UTF-8 (valid UTF-8 stays as it is; every byte that does not decode becomes U+FFFD,
// so a name that is not UTF-8 never passes for another, readable one). Put into ASCII text, it
// shows so. For showing only: files are opened by their bytes.
CString FileNameText(const CString& path);
