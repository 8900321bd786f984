/*
 * Keeps accelerator tables in a map from handle to copied entries, and turns a key message into
 * the command of the first entry that matches it. Create and destroy only edit the map;
 * translation looks the handle up in it and reads the modifier keys at that moment.
 */
#include "platform/Accelerator.h"

#include "platform/Wnd.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace
{
std::unordered_map<HACCEL, std::vector<ACCEL>>& Tables()
{
    static std::unordered_map<HACCEL, std::vector<ACCEL>> tables;
    return tables;
}

uintptr_t g_lastTable = 0x60000;

BYTE CurrentModifiers()
{
    BYTE modifiers = 0;
    if (GetKeyState(VK_SHIFT) & 0x8000)
        modifiers |= FSHIFT;
    if (GetKeyState(VK_CONTROL) & 0x8000)
        modifiers |= FCONTROL;
    if (GetKeyState(VK_MENU) & 0x8000)
        modifiers |= FALT;
    return modifiers;
}
} // namespace

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count)
{
    if (!entries || count <= 0)
        return nullptr;
    // Handles are plain counted numbers, the first 0x60004, and not pointers to follow; a
    // destroyed table's number is not handed out again.
    g_lastTable += 4;
    const HACCEL table = reinterpret_cast<HACCEL>(g_lastTable);
    Tables().emplace(table, std::vector<ACCEL>(entries, entries + count));
    return table;
}

BOOL DestroyAcceleratorTable(HACCEL table)
{
    return Tables().erase(table) ? TRUE : FALSE;
}

BOOL TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg)
{
    const auto found = Tables().find(table);
    if (!msg || found == Tables().end())
        return FALSE;
    CWnd* wnd = CWnd::FromHandle(hwnd);
    if (!wnd || !wnd->IsWindowEnabled())
        return FALSE;
    const bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key && !character)
        return FALSE;
    const BYTE modifiers = CurrentModifiers();
    for (const ACCEL& entry : found->second) {
        const bool virtualKey = (entry.fVirt & FVIRTKEY) != 0;
        // Past the check above, a message that is no key is a character, so one comparison pairs
        // both kinds.
        if (virtualKey != key || entry.key != msg->wParam)
            continue;
        // With Ctrl+Shift down, an entry of FVIRTKEY | FCONTROL is passed over.
        if (virtualKey && (entry.fVirt & (FSHIFT | FCONTROL | FALT)) != modifiers)
            continue;
        wnd->SendMessage(WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
        return TRUE;
    }
    return FALSE;
}
