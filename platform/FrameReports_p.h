// What the window manager of an X display reports of the frames it draws around the top-level
// windows it manages (_NET_FRAME_EXTENTS). The window layer takes a reported frame as the
// window's own; the screen pictures wait for it. Private to platform .cpp files.
#pragma once

#include "platform/Messages.h"
#include "platform/Types.h"

#include <cstdint>
#include <optional>
#include <vector>

class QPoint;
class QWindow;
struct xcb_connection_t;

class CFrameReports
{
public:
    // Reads what the window manager names on the root window once: none without an X display.
    CFrameReports();

    // A window manager reports frames on this display.
    bool Reported() const { return m_reported; }
    // The property the reports are in.
    uint32_t ExtentsAtom() const { return m_extents; }

    // The widths of the frame the window manager reported for the window (left, top, right,
    // bottom); none before it has reported one.
    std::optional<CRect> Extents(const QWindow* window) const;

    // Whether the window still waits for its frame: shown, a kind a window manager frames, and
    // the window manager has reported none yet, or Qt or the window layer do not have it yet.
    bool Awaits(const QWindow* window) const;

    // Whether the window still waits for its place: a window manager may put a window it maps
    // where it likes first and only then take the place the program gave it. The window is in
    // place once the display has its client area at the program's origin, and Qt has it there.
    bool AwaitsPlace(const QWindow* window, const QPoint& placed) const;

    // Takes a window the program has hidden back from the display where the window manager
    // mapped it anyway (a map it had not answered when the window was hidden again): unmapped,
    // and withdrawn from the window manager as a hidden window is.
    void Withdraw(uint32_t window) const;

private:
    uint32_t Atom(const char* name) const;
    // The 32-bit values of a window's property of the type; none when it has no such property.
    std::vector<uint32_t> Values(uint32_t window, uint32_t property, uint32_t type) const;

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    uint32_t m_extents = 0;
    bool m_reported = false;
};

// The window of ours whose widget the Qt window shows; none for Qt's own windows.
HWND WindowOfQtWindow(const QWindow* window);

// Whether the window manager reports the frames of our top-level windows and FollowFrameReports
// follows them, so that a window shown waits for its frame. Tests may say so for any display.
bool FrameReportsFollowed();
void SetFrameReportsFollowedOverride(std::optional<bool> followed);

// From now on, each frame the window manager reports for one of our top-level windows becomes
// that window's frame (WindowFrameReported), handed over from the event loop. Nothing without
// an X display; once per application.
void FollowFrameReports();
