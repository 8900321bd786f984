// How deep message loops and pumps are nested below the application's top-level loop. Private
// to platform .cpp files.
#pragma once

// 0 in the top-level loop (and outside every loop).
int GetLoopDepth();

class CLoopDepthScope
{
public:
    CLoopDepthScope();
    ~CLoopDepthScope();
    CLoopDepthScope(const CLoopDepthScope&) = delete;
    CLoopDepthScope& operator=(const CLoopDepthScope&) = delete;
};

// A WM_CLOSE for the main window: TRUE when it is not to be handled now (kept as the one pending
// close while a nested loop runs, or dropped while the main window is disabled).
bool HoldMainWindowClose(HWND hwnd);
