// What the operator sees of a dialog: its picture, looked at where one of its controls lies.
#pragma once

#include "core/ResourceIds.h"
#include "platform/Dc.h"
#include "platform/WindowImage.h"
#include "platform/Wnd.h"

#include <gtest/gtest.h>

// The control's rectangle in the window's client coordinates; empty when it is missing.
inline CRect ControlRect(CWnd* window, int id)
{
    CWnd* control = window ? window->GetDlgItem(id) : nullptr;
    if (!control)
        return CRect();
    CRect rect;
    control->GetWindowRect(&rect);
    window->ScreenToClient(&rect);
    return rect;
}

// The error sign (its red disc and the white cross at its centre) shows in the window's
// picture where the icon static lies.
inline ::testing::AssertionResult ShowsErrorSign(CWnd* window, int iconId)
{
    const CRect rect = ControlRect(window, iconId);
    if (rect.IsRectEmpty())
        return ::testing::AssertionFailure() << "no icon static " << iconId;
    const CWindowImage image(window);
    const int side = std::min(rect.Width(), rect.Height());
    const int cx = rect.left + side / 2;
    const int cy = rect.top + rect.Height() / 2;
    const COLORREF centre = image.GetPixel(cx, cy);
    const COLORREF disc = image.GetPixel(cx, cy - side * 11 / 32);
    if (centre != RGB(255, 255, 255) || disc != RGB(0xD4, 0x20, 0x20))
        return ::testing::AssertionFailure() << std::hex << "centre 0x" << centre << ", disc 0x" << disc;
    return ::testing::AssertionSuccess();
}
