/*
 * Implements the "Static" window class on top of QLabel. MakeStaticWidget translates the style
 * bits into alignment, frame and colours once, at creation; StaticProc then handles text and icon
 * messages and leaves the others to DefWindowProc. When an object of the program takes the window
 * over, GiveSurface lays a child surface over the label and sets painted, which switches off the
 * label's own drawing. RegisterStaticClass binds these functions into one class record.
 */
#include "platform/Static.h"

#include "platform/Controls_p.h"
#include "platform/Icon_p.h"
#include "platform/Paint_p.h"
#include "platform/QtText_p.h"
#include "platform/Surface_p.h"
#include "platform/SystemMetrics.h"
#include "platform/WndClass_p.h"
#include "platform/Wnd_p.h"

#include <QLabel>

namespace
{
class CStaticWidget : public QLabel
{
public:
    using QLabel::QLabel;
    // Kept beside the pixmap because STM_SETICON and STM_GETICON answer with the handle itself.
    HICON icon = nullptr;
    // Once the program draws the static itself, this surface covers it and the label's own
    // painting stops (its text is kept).
    CSurfaceWidget* painted = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!painted)
            QLabel::paintEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // A child widget does not follow its parent's size by itself; without this the surface
        // would keep covering the old rectangle.
        if (painted)
            painted->setGeometry(rect());
    }
};

// NULL when the window's widget is of another kind, so callers test the result.
CStaticWidget* StaticOf(HWND hwnd)
{
    return dynamic_cast<CStaticWidget*>(WidgetOfWindow(hwnd));
}

// Sets two roles to one colour: Window is what the filled rectangles show as background,
// WindowText is what a plain frame draws its lines with.
void Fill(QLabel* label, int sysColor)
{
    const COLORREF c = GetSysColor(sysColor);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    palette.setColor(QPalette::WindowText, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    label->setPalette(palette);
}

QWidget* MakeStaticWidget(HWND, DWORD style, DWORD exStyle, QWidget* parent, Qt::WindowFlags)
{
    auto* label = new CStaticWidget(parent);
    // Left to its default, QLabel guesses the format and would render text that looks like HTML as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    // The kind is a number, not a set of flags, so it is compared whole: style 0x0201 gives kind 1
    // (SS_CENTER), with SS_CENTERIMAGE tested apart.
    const DWORD kind = style & SS_TYPEMASK;
    Qt::Alignment horizontal = kind == SS_CENTER ? Qt::AlignHCenter : kind == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    label->setAlignment(horizontal | ((style & SS_CENTERIMAGE) || kind == SS_ICON ? Qt::AlignVCenter : Qt::AlignTop));
    label->setWordWrap(kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT);
    switch (kind) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT:
        label->setAutoFillBackground(true);
        Fill(label, kind == SS_BLACKRECT ? COLOR_WINDOWFRAME : kind == SS_GRAYRECT ? COLOR_BTNSHADOW : COLOR_WINDOW);
        break;
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
        label->setFrameShape(QFrame::Box);
        label->setFrameShadow(QFrame::Plain);
        Fill(label, kind == SS_BLACKFRAME ? COLOR_WINDOWFRAME : kind == SS_GRAYFRAME ? COLOR_BTNSHADOW : COLOR_WINDOW);
        break;
    case SS_ETCHEDHORZ:
        label->setFrameShape(QFrame::HLine);
        label->setFrameShadow(QFrame::Sunken);
        break;
    case SS_ETCHEDVERT:
        label->setFrameShape(QFrame::VLine);
        label->setFrameShadow(QFrame::Sunken);
        break;
    case SS_ETCHEDFRAME:
        label->setFrameShape(QFrame::Box);
        label->setFrameShadow(QFrame::Sunken);
        break;
    default:
        break;
    }
    // Done after the switch so that a sunken or edged style overrides the kind's frame:
    // SS_BLACKFRAME with SS_SUNKEN ends as a sunken panel.
    if ((style & SS_SUNKEN) || (exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE))) {
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
    }
    return label;
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CStaticWidget* label = StaticOf(hwnd);
    const SWndState* s = WindowState(hwnd);
    if (!label || !s)
        return DefWindowProc(hwnd, message, wParam, lParam);
    const DWORD kind = s->style & SS_TYPEMASK;
    switch (message) {
    case WM_SETTEXT: {
        const CString text(reinterpret_cast<const char*>(lParam));
        // SS_RIGHT is 2, so the first test takes in left, centre and right. Rectangles and frames
        // do not show their text. For an icon static the label is cleared only while it has no
        // icon, since setText on a QLabel drops its pixmap.
        if (kind <= SS_RIGHT || kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP)
            label->setText((s->style & SS_NOPREFIX) ? ToQString(text) : LabelDisplayText(text));
        else if (kind == SS_ICON && !label->icon)
            label->setText(QString());
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case STM_SETICON: {
        const HICON old = label->icon;
        label->icon = reinterpret_cast<HICON>(wParam);
        // The shorter side keeps a square icon inside the label: 40 x 24 asks for 24. A label
        // without an area yet falls back to 32.
        const int size = std::min(label->width(), label->height());
        label->setPixmap(label->icon ? PixmapOf(label->icon, size > 0 ? size : 32) : QPixmap());
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(label->icon);
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_PAINT:
        label->update();
        return DefWindowProc(hwnd, message, wParam, lParam);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
// A static taken over by an object of the program is drawn by that object: its paint and client
// contexts draw on a surface of its own.
void GiveSurface(HWND hwnd)
{
    CStaticWidget* label = StaticOf(hwnd);
    SWndState* s = WindowState(hwnd);
    if (!label || !s || s->surface)
        return;
    auto* surface = new CSurfaceWidget(label, Qt::Widget);
    // The mouse passes through to the label underneath, which is why tracking is switched on for
    // the label and not for the surface.
    surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    surface->setGeometry(label->rect());
    surface->SetFrame(s->frame, s->style, s->exStyle, false);
    // A child added to a parent that is already visible stays hidden until it is shown.
    surface->show();
    label->painted = surface;
    // The program may show a cursor of its own over it: moves count without a button held.
    label->setMouseTracking(true);
    s->surface = surface;
    WindowPlaced(hwnd, true, true);
}
} // namespace

void RegisterStaticClass()
{
    SWndClass record;
    record.name = "Static";
    record.proc = &StaticProc;
    record.cursor = LoadStandardCursor(IDC_ARROW);
    record.makeWidget = &MakeStaticWidget;
    record.makeWrapper = [] { return static_cast<CWnd*>(new CStatic); };
    record.onSubclass = &GiveSurface;
    RegisterBuiltInClass(record);
}
