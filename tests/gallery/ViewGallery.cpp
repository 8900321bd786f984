// The view gallery: the data views as the operator sees them, each written as a PNG into the
// folder named by TESSARO_SCREENSHOT_DIR (default: "screenshots" in the test's working folder):
// the scanned test image in TopView and ShadeView, in black and white and in colour, in the line,
// dual line and 3D views, on screen and drawn for export, and the palette dialog in its modes;
// the measuring and steering tools' figures with the Tool Info readout; the Scan panel in the
// middle of a frame on the simulator; and a test card of the drawing layer. `make screenshots`
// runs it on a virtual display; the test run runs it offscreen, so it keeps working.
#include "tests/gallery/GalleryShots.h"
#include "control/TipScan.h"
#include "core/DataBuffer.h"
#include "panels/ScanPanel.h"
#include "platform/Bitmap.h"
#include "platform/Dc.h"
#include "platform/Folders.h"
#include "platform/Font.h"
#include "platform/GdiObject.h"
#include "platform/ImageCapture.h"
#include "platform/InputSimulation.h"
#include "platform/Palette.h"
#include "platform/SystemMetrics.h"
#include "platform/WindowImage.h"
#include "platform/WndClass.h"
#include "tests/demo/ViewScenes.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
class ViewGallery : public CSimulatorFixture
{
protected:
    void SetUp() override
    {
        CSimulatorFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_folder = GalleryFolder();
    }

    std::string Folder() const { return std::string(m_folder.GetString()); }

    CString m_folder;
};

TEST_F(ViewGallery, TheImageViewsOnScreenAndForExport)
{
    // Eight image scenes, the palette dialog in its three modes and the line views' scenes.
    const std::vector<SGalleryShot> shots = RunViewGallery(Folder());
    EXPECT_EQ(shots.size(), 21u);
}

TEST_F(ViewGallery, TheViewPanels)
{
    // The View panel on a TopView, the Data Info panel with scan infos, the Tool Info panel
    // with its section display.
    EXPECT_EQ(RunPanelGallery(Folder()).size(), 3u);
}

TEST_F(ViewGallery, TheToolsMarkersAndReadouts)
{
    // Six committed markers with their readouts, and a band in the middle of a drag.
    EXPECT_EQ(RunToolGallery(Folder()).size(), 13u);
}

TEST_F(ViewGallery, TheScanPanelInTheMiddleOfAFrame)
{
    StartReady();
    ASSERT_FALSE(HasFatalFailure());
    scan->SetValue(CTipScan::ParamDatapoints, CFxValue(CVector3(128, 128, 0)));
    scan->SetValue(CTipScan::ParamMeasureMask, CFxValue(3L));
    scan->SetValue(CTipScan::ParamScanRange, CFxValue(CVector3(10, 10, 0)));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 10000));
    auto* panel = dynamic_cast<CScanPanel*>(scan->GetPanel());
    ASSERT_NE(panel, nullptr);
    panel->Show();
    // Room for both views side by side; the panel lays its view out.
    panel->MoveWindow(0, 0, 760, 560);
    RunFor(50);
    CBufferView* image = panel->GetDataSetView()->GetViewAt(1);
    ASSERT_NE(image, nullptr);
    scan->Trigger(CTipScan::CmdStartScanning);
    ASSERT_TRUE(RunUntil([&] { return image->GetBuffer() && image->GetBuffer()->GetCurLine() >= 64; }, 60000));
    RunFor(50);
    const CWindowImage picture(panel);
    ASSERT_FALSE(picture.IsEmpty());
    EXPECT_TRUE(picture.SavePng(m_folder + "/scanpanel-midframe.png"));
    scan->Trigger(CTipScan::CmdStopScanning);
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 60000));
}

TEST_F(ViewGallery, ATestCardOfTheDrawingLayer)
{
    const char* face = RegisterWndClass(CS_DBLCLKS, nullptr, GetSysColorBrush(COLOR_3DFACE));
    CWnd card;
    ASSERT_TRUE(card.Create(face, "Test card", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 300), nullptr, 0));
    card.UpdateWindow();
    {
        CClientDC dc(&card);
        // Primitives: lines, a dotted pen, rectangles, a polygon, XOR.
        CPen red(PS_SOLID, 1, RGB(200, 0, 0));
        CPen dots(PS_DOT, 0, RGB(0, 0, 0));
        CBrush blue(RGB(40, 80, 200));
        CPen* oldPen = dc.SelectObject(&red);
        for (int i = 0; i < 8; ++i) {
            dc.MoveTo(10, 10 + i * 6);
            dc.LineTo(110, 10 + i * 12);
        }
        dc.SelectObject(&dots);
        dc.MoveTo(10, 120);
        dc.LineTo(110, 120);
        CBrush* oldBrush = dc.SelectObject(&blue);
        dc.Rectangle(10, 130, 60, 170);
        const CPoint triangle[3] = {CPoint(70, 170), CPoint(110, 130), CPoint(110, 170)};
        dc.Polygon(triangle, 3);
        dc.SetROP2(R2_XORPEN);
        dc.SelectObject(&red);
        dc.Rectangle(30, 150, 90, 190);
        dc.SetROP2(R2_COPYPEN);
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
        // Palettes: a ramp through a palette of our own, the default palette's colours, RGB.
        struct
        {
            LOGPALETTE header;
            PALETTEENTRY more[63];
        } ramp;
        ramp.header.palNumEntries = 64;
        PALETTEENTRY* entries = ramp.header.palPalEntry;
        for (int i = 0; i < 64; ++i)
            entries[i] = PALETTEENTRY{static_cast<BYTE>(i * 4), static_cast<BYTE>(255 - i * 4), 128, 0};
        CPalette palette;
        palette.CreatePalette(&ramp.header);
        CPalette* oldPalette = dc.SelectPalette(&palette, TRUE);
        dc.RealizePalette();
        for (int i = 0; i < 64; ++i)
            dc.FillSolidRect(130 + i * 2, 10, 2, 20, PALETTEINDEX(static_cast<WORD>(i)));
        dc.SelectPalette(oldPalette, TRUE);
        for (int i = 0; i < 20; ++i)
            dc.FillSolidRect(130 + i * 6, 35, 6, 20, PALETTEINDEX(static_cast<WORD>(i)));
        for (int i = 0; i < 64; ++i)
            dc.FillSolidRect(130 + i * 2, 60, 2, 20, RGB(i * 4, 0, 255 - i * 4));
        // Fonts and turned text.
        dc.SetBkMode(TRANSPARENT);
        CFont arial;
        arial.CreateFont(-18, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial");
        CFont bold;
        bold.CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, FF_ROMAN, "Times New Roman");
        CFont turned;
        turned.CreateFont(-12, 0, kFontEscapementUp, kFontEscapementUp, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial");
        CFont* oldFont = dc.SelectObject(&arial);
        dc.TextOut(130, 90, "Topography 12.5\xB5m");
        dc.SelectObject(&bold);
        dc.TextOut(130, 115, "Serif bold 0.16 s");
        dc.SelectObject(&turned);
        dc.TextOut(390, 200, "turned by 90");
        dc.SelectObject(oldFont);
        // Edges.
        CRect raised(130, 140, 230, 180);
        dc.DrawEdge(&raised, EDGE_RAISED, BF_RECT);
        CRect soft(240, 140, 340, 180);
        dc.DrawEdge(&soft, EDGE_RAISED, BF_SOFT | BF_RECT);
        // A stretched bitmap: an 8 x 8 checker blown up.
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap checker;
        checker.CreateCompatibleBitmap(&dc, 8, 8);
        CBitmap* oldBitmap = memory.SelectObject(&checker);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                memory.SetPixel(x, y, (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 90, 0));
        dc.SetStretchBltMode(COLORONCOLOR);
        dc.StretchBlt(10, 200, 120, 80, &memory, 0, 0, 8, 8, SRCCOPY);
        memory.SelectObject(oldBitmap);
    }
    const CWindowImage picture(&card);
    ASSERT_FALSE(picture.IsEmpty());
    EXPECT_TRUE(picture.SavePng(m_folder + "/testcard.png"));
    card.DestroyWindow();
}
} // namespace
