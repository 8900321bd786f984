// The posted message of a signal (see Signals.h). Private to platform .cpp files.
#pragma once

#include "platform/Messages.h"

// Posted to no window: wParam the signal's number.
constexpr UINT kCloseSignalMessage = 0x7FF0;

// Delivery of a message posted to no window.
void DeliverSignalMessage(const MSG& msg);
