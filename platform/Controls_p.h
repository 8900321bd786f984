// Helpers of the Qt-driven controls. Private to platform .cpp files.
#pragma once

#include "platform/Messages.h"
#include "platform/String.h"

#include <QString>

// A control tells its parent: WM_COMMAND with its id and the code, and itself as lParam. The
// parent offers it to the control first (OnChildNotify).
void NotifyParent(HWND control, WORD code);

// Display text of a control's text: "&x" marks a mnemonic, "&&" is an ampersand. Buttons keep
// "&&" for Qt, which would make "&x" a shortcut; labels show plain text.
QString ButtonDisplayText(const CString& text);
QString LabelDisplayText(const CString& text);
