// The main toolbar's resource: its items and the 23 x 18 images of its buttons, drawn from a
// few shapes each.
#include "app/resources/CommandIds.h"
#include "app/resources/Resources.h"
#include "platform/Dc.h"
#include "platform/Font.h"
#include "platform/GdiObject.h"
#include "platform/ToolBar.h"

#include <span>

namespace
{
// A 0 separates groups and has no image, so images are numbered by counting the commands alone:
// FilePrint is image 2 and ApproachPanel, after the gap, is image 3. The 20 commands use images 0
// to 19. Adding or moving a button shifts the numbers after it, and the cases in PaintImage must
// be shifted to match.
const UINT kItems[] = {
    Cmd::FileOpen, Cmd::FileSave, Cmd::FilePrint, 0,
    Cmd::ApproachPanel, Cmd::ScanPanel, Cmd::FeedbackPanel, Cmd::SpectroscopyPanel, 0,
    Cmd::ViewPanel, Cmd::DataInfoPanel, Cmd::ToolInfoPanel, Cmd::ResultPanel, 0,
    Cmd::MeasureLength, Cmd::MeasureDistance, Cmd::MeasureAngle, 0,
    Cmd::CrossSection, Cmd::CutOutArea, 0,
    Cmd::LineRoughness, Cmd::AreaRoughness, 0,
    Cmd::SideViewCamera, Cmd::TopViewCamera, 0,
};

// A COLORREF keeps red in its lowest byte, the reverse of the ARGB values used for the icons:
// kYellow is 0x0028C8F0. Values cannot be copied from one kind to the other.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kYellow = RGB(240, 200, 40);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kRed = RGB(192, 0, 0);
constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr COLORREF kTeal = RGB(0, 128, 128);

// Drawing at the image's origin.
struct SArtist
{
    // Borrowed from the caller of PaintImage, so an artist must not outlive that call.
    CDC& dc;
    // Added to every coordinate, so the shapes are written as if the image began at 0, 0.
    CPoint o;

    // Fills the whole rectangle with the edge colour, then covers all but a one pixel rim with the
    // fill.
    void Box(int x, int y, int cx, int cy, COLORREF fill, COLORREF edge = kBlack)
    {
        dc.FillSolidRect(o.x + x, o.y + y, cx, cy, edge);
        // Without an inner area the box stays in its edge colour. A 7 x 3 box still has an inside
        // of 5 x 1.
        if (cx > 2 && cy > 2)
            dc.FillSolidRect(o.x + x + 1, o.y + y + 1, cx - 2, cy - 2, fill);
    }
    void Line(int x0, int y0, int x1, int y1, COLORREF color, int width = 1)
    {
        CPen pen(PS_SOLID, width, color);
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(o.x + x0, o.y + y0);
        dc.LineTo(o.x + x1, o.y + y1);
        // LineTo stops short of its end point, so that pixel is set separately; joined segments
        // and end marks rely on it.
        dc.SetPixel(o.x + x1, o.y + y1, color);
        // The old pen goes back before the local one is destroyed, because a pen that is still
        // selected cannot be deleted.
        dc.SelectObject(old);
    }
    void Text(int x, int y, const char* text, COLORREF color)
    {
        CFont font;
        // The negative height asks for characters of 11 pixels, not counting the font's internal
        // leading; 700 is bold.
        font.CreateFont(-11, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        CFont* old = dc.SelectObject(&font);
        // Leaves the pixels between the strokes as they are, so the letter sits on the shape drawn
        // before it.
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(color);
        dc.TextOut(o.x + x, o.y + y, text);
        dc.SelectObject(old);
    }
    // A panel: a small window with a caption and a letter.
    void Panel(const char* letter, COLORREF caption)
    {
        Box(2, 1, 19, 16, kWhite);
        // The box spans columns 2 to 20, so 17 pixels from column 3 fill its inside exactly and
        // leave the rim visible.
        dc.FillSolidRect(o.x + 3, o.y + 2, 17, 3, caption);
        const CSize extent = dc.GetTextExtent(letter);
        Text(12 - extent.cx / 2 - 1, 4, letter, caption);
    }
    void Camera(const char* letter)
    {
        Box(2, 5, 14, 10, kGrey);
        // Starts at column 16, right after the body's last column, 15.
        Box(16, 7, 5, 6, kGrey);
        dc.FillSolidRect(o.x + 4, o.y + 3, 4, 2, kBlack);
        Text(5, 3, letter, kWhite);
    }
};

// Paints one button's image with its top left corner at the given point. Later shapes cover
// earlier ones, so the order within a case matters: the printer's body hides the lower end of the
// first sheet, and the second sheet then lies over the body. Pixels that no shape touches keep
// what the device context held.
void PaintImage(CDC& dc, int image, CPoint at)
{
    SArtist a{dc, at};
    switch (image) {
    case 0:     // open: a folder
        a.Box(1, 5, 16, 11, kYellow);
        a.Box(1, 3, 7, 3, kYellow);
        a.Line(17, 8, 21, 4, kBlack);
        a.Line(19, 4, 21, 4, kBlack);
        break;
    case 1:     // save: a disk
        a.Box(3, 1, 17, 16, kNavy);
        a.Box(6, 2, 11, 6, kWhite);
        a.Box(7, 11, 9, 6, kGrey);
        break;
    case 2:     // print: a printer with its sheet
        a.Box(6, 1, 11, 7, kWhite);
        a.Box(2, 7, 19, 8, kGrey);
        a.Box(5, 12, 13, 5, kWhite);
        dc.FillSolidRect(at.x + 17, at.y + 9, 2, 1, kGreen);
        break;
    case 3: a.Panel("A", kNavy); break;
    case 4: a.Panel("S", kNavy); break;
    case 5: a.Panel("F", kNavy); break;
    case 6: a.Panel("Sp", kNavy); break;
    case 7: a.Panel("V", kTeal); break;
    case 8: a.Panel("D", kTeal); break;
    case 9: a.Panel("T", kTeal); break;
    case 10: a.Panel("R", kTeal); break;
    case 11:    // length: a line between two end marks
        a.Line(3, 14, 19, 4, kRed);
        a.Line(1, 12, 5, 16, kBlack);
        a.Line(17, 2, 21, 6, kBlack);
        break;
    case 12:    // distance: two parallel lines and the gap between
        a.Line(2, 12, 14, 2, kRed);
        a.Line(8, 16, 20, 6, kRed);
        a.Line(7, 6, 13, 13, kBlack);
        break;
    case 13:    // angle
        a.Line(3, 15, 20, 15, kRed);
        a.Line(3, 15, 16, 2, kRed);
        a.Line(10, 9, 12, 15, kBlack);
        break;
    case 14:    // cross-section: a profile over a cut line
        a.Line(1, 16, 21, 16, kBlack);
        a.Line(1, 12, 5, 6, kGreen);
        a.Line(5, 6, 10, 10, kGreen);
        a.Line(10, 10, 15, 3, kGreen);
        a.Line(15, 3, 21, 11, kGreen);
        break;
    case 15: {  // cut out area: a dotted frame
        // Dotted pens exist only at a width of one pixel, which is what 0 asks for.
        CPen pen(PS_DOT, 0, kBlack);
        CPen* old = dc.SelectObject(&pen);
        // Without a hollow brush, Rectangle would fill the frame's inside with the brush in use.
        dc.SelectStockObject(NULL_BRUSH);
        // The right and bottom edges are exclusive: the frame covers columns 2 to 20 and rows 2 to
        // 15.
        dc.Rectangle(at.x + 2, at.y + 2, at.x + 21, at.y + 16);
        dc.SelectObject(old);
        dc.FillSolidRect(at.x + 6, at.y + 6, 11, 6, kTeal);
        break;
    }
    case 16:    // line roughness: a jagged line
        // Even steps rise and odd ones fall, each starting where the last one ended: (1,12) to
        // (3,6), then (3,6) to (5,12), up to column 21.
        for (int i = 0; i < 10; ++i)
            a.Line(1 + 2 * i, (i & 1) ? 6 : 12, 3 + 2 * i, (i & 1) ? 12 : 6, kRed);
        break;
    case 17:    // area roughness: jagged lines in a box
        a.Box(1, 1, 21, 16, kWhite);
        // Each row is a zigzag two pixels high, at rows 4 to 6, 8 to 10 and 12 to 14. Nine steps
        // of two columns run from 2 to 20, just inside the box.
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 9; ++i)
                a.Line(2 + 2 * i, 4 + 4 * row + ((i & 1) ? 0 : 2), 4 + 2 * i, 4 + 4 * row + ((i & 1) ? 2 : 0), kRed);
        break;
    case 18: a.Camera("S"); break;
    // Image 19, the top view camera, and also any number without a case of its own.
    default: a.Camera("T"); break;
    }
}
} // namespace

void RegisterMainToolBar()
{
    // The size must agree with PaintImage, whose boxes and lines are laid out by hand for 23 x 18
    // and do not scale.
    RegisterToolBarResource(kMainFrameResource, kItems, CSize(23, 18), &PaintImage);
}
