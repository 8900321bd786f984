// CRepeatTimerWnd: the periodic form of CTimerWnd. It stays running after every expiry; a
// callback slower than the interval makes it fire again as soon as messages are handled, not
// once per missed period.
#pragma once

#include "core/TimerWnd.h"

class CRepeatTimerWnd : public CTimerWnd
{
public:
    CRepeatTimerWnd();
};
