/*
 * Passes TRUE to CTimerWnd, which makes the timer a repeating one.
 */
#include "core/RepeatTimerWnd.h"

CRepeatTimerWnd::CRepeatTimerWnd() : CTimerWnd(TRUE) {}
