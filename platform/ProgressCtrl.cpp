/*
 * Backs a progress bar window class with a QProgressBar. Registration supplies the widget maker,
 * the wrapper maker and the window procedure. The procedure looks the bar up for each message and
 * keeps no state of its own: range and position live in the widget.
 */
#include "platform/ProgressCtrl.h"

#include "platform/WndClass_p.h"
#include "platform/Wnd_p.h"

#include <QProgressBar>

#include <algorithm>

namespace
{
QProgressBar* BarOf(HWND hwnd)
{
    return dynamic_cast<QProgressBar*>(WidgetOfWindow(hwnd));
}

QWidget* MakeProgressWidget(HWND, DWORD, DWORD, QWidget* parent, Qt::WindowFlags)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFocusPolicy(Qt::NoFocus);
    return bar;
}

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    QProgressBar* bar = BarOf(hwnd);
    if (!bar)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case PBM_SETRANGE: {
        const LRESULT old = MAKELPARAM(static_cast<WORD>(bar->minimum()), static_cast<WORD>(bar->maximum()));
        // The casts through short restore the sign: a bound of -10 arrives as 0xFFF6 and reads as
        // -10 again.
        const int lower = static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam)));
        const int upper = static_cast<short>(HIWORD(static_cast<uintptr_t>(lParam)));
        bar->setRange(std::min(lower, upper), std::max(lower, upper));
        return old;
    }
    case PBM_SETPOS: {
        // Qt resets a bar whose value falls outside a new range, which leaves the value below the
        // minimum; report the minimum then.
        const int old = bar->value() < bar->minimum() ? bar->minimum() : bar->value();
        const int wanted = static_cast<int>(static_cast<intptr_t>(wParam));
        // QProgressBar ignores values outside its range: unclamped, 150 on 0 to 100 would not move
        // the bar.
        bar->setValue(std::clamp(wanted, bar->minimum(), bar->maximum()));
        return old;
    }
    case PBM_GETPOS:
        return bar->value() < bar->minimum() ? bar->minimum() : bar->value();
    case WM_PAINT:
        bar->update();
        return DefWindowProc(hwnd, message, wParam, lParam);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
} // namespace

void RegisterProgressClass()
{
    SWndClass record;
    record.name = CProgressCtrl::kClassName;
    record.proc = &ProgressProc;
    record.cursor = LoadStandardCursor(IDC_ARROW);
    record.makeWidget = &MakeProgressWidget;
    record.makeWrapper = [] { return static_cast<CWnd*>(new CProgressCtrl); };
    RegisterBuiltInClass(record);
}
