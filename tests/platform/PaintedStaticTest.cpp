// Statics that the program draws itself once it takes them over, and cursor pictures by
// resource id.
#include "platform/Cursor.h"
#include "platform/Dc.h"
#include "platform/InputSimulation.h"
#include "platform/Static.h"
#include "platform/WinApp.h"
#include "tests/platform/TestDialogs.h"
#include "tests/support/PlatformTest.h"

#include <vector>

namespace
{
constexpr UINT IDD_STATICS = 110;
constexpr int IDC_PAINTED = 1101;
constexpr UINT kCursorId = 4711;

// Runs before each test, so the same id is registered repeatedly. The item table is static and
// therefore still exists after the function returns.
void RegisterStaticsDialog()
{
    static const SDialogItem items[] = {
        {"Static", "Painted", IDC_PAINTED, 7, 7, 60, 12, SS_LEFT | WS_VISIBLE},
        {"Static", "Plain", IDC_LABEL, 7, 25, 60, 12, SS_LEFT | WS_VISIBLE},
    };
    RegisterDialogTemplate({IDD_STATICS, "Statics", 0, 0, 80, 45, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, items});
}

// A static that paints its left half red and its right half green, and counts its paints and
// clicks; over itself it shows the cursor it is given.
class CPaintedStatic : public CStatic
{
public:
    int paints = 0;
    int clicks = 0;
    // While null, the base class chooses the cursor.
    HCURSOR cursor = nullptr;

protected:
    void OnPaint() override
    {
        // Constructing the paint context validates the window; without it the same area would stay
        // invalid.
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        // Both rectangles share the edge at Width() / 2, so there is no gap or overlap. An odd
        // width gives the spare column to the right half: 61 splits into columns 0 to 29 and 30 to
        // 60.
        const CRect left(0, 0, client.Width() / 2, client.Height());
        const CRect right(client.Width() / 2, 0, client.Width(), client.Height());
        dc.FillSolidRect(&left, RGB(255, 0, 0));
        dc.FillSolidRect(&right, RGB(0, 255, 0));
        ++paints;
    }
    void OnLButtonUp(UINT, CPoint) override { ++clicks; }
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override
    {
        // Returning TRUE ends the search for a cursor; outside the client area the base class
        // still decides.
        if (cursor && hitTest == HTCLIENT) {
            SetCursor(cursor);
            return TRUE;
        }
        return CStatic::OnSetCursor(wnd, hitTest, message);
    }
};

class PaintedStaticTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        RegisterStaticsDialog();
        ASSERT_TRUE(m_dialog.Create(IDD_STATICS, nullptr));
        // Attaches the object to a control that the dialog has already created, so Create must
        // come first. From here on the control's messages pass through the object's handlers.
        ASSERT_TRUE(m_static.SubclassDlgItem(IDC_PAINTED, &m_dialog));
        // Delivers the paint that the tests expect to have happened before they start.
        GetApp()->PumpMessages();
    }
    void TearDown() override
    {
        // The window goes while the dialog and static objects still exist, and before the base
        // fixture takes down its own part.
        m_dialog.DestroyWindow();
        PlatformTest::TearDown();
    }

    CDialog m_dialog;
    CPaintedStatic m_static;
};

TEST_F(PaintedStaticTest, ItsPaintAndClientContextsDrawWhatTheWindowShows)
{
    // A lower bound, because the number of paints during start-up is not fixed.
    EXPECT_GE(m_static.paints, 1);
    CRect client;
    m_static.GetClientRect(&client);
    // From width 5 on, the left half has at least two columns, so (1, 1) lies in it.
    ASSERT_GT(client.Width(), 4);
    EXPECT_EQ(GetWindowPixel(&m_static, CPoint(1, 1)), RGB(255, 0, 0));
    EXPECT_EQ(GetWindowPixel(&m_static, CPoint(client.Width() - 1, client.Height() - 1)), RGB(0, 255, 0));
    // The label's text is kept but no longer drawn: the picture shows only the two halves.
    EXPECT_EQ(m_static.GetWindowText(), CString("Painted"));
    const SRgbImage image = GetWindowImage(&m_static);
    ASSERT_EQ(image.width, client.Width());
    // Every pixel is checked against the split that OnPaint uses, so a trace of the label's text
    // would fail here.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            ASSERT_EQ(image.At(x, y), x < client.Width() / 2 ? RGB(255, 0, 0) : RGB(0, 255, 0)) << x << "," << y;

    {
        // Drawn over the finished picture without a paint message. The square covers columns and
        // rows 2 and 3, as right and bottom edges are exclusive.
        CClientDC dc(&m_static);
        const CRect square(2, 2, 4, 4);
        dc.FillSolidRect(&square, RGB(0, 0, 255));
    }
    EXPECT_EQ(GetWindowPixel(&m_static, CPoint(3, 3)), RGB(0, 0, 255));

    // An invalidation brings the object's own WM_PAINT again.
    const int before = m_static.paints;
    m_static.Invalidate(TRUE);
    GetApp()->PumpMessages();
    // Exactly one more paint, and it covers the blue square with red again.
    EXPECT_EQ(m_static.paints, before + 1);
    EXPECT_EQ(GetWindowPixel(&m_static, CPoint(3, 3)), RGB(255, 0, 0));
}

TEST_F(PaintedStaticTest, MouseInputStillReachesTheObject)
{
    SimulateClick(&m_static, CPoint(3, 3));
    EXPECT_EQ(m_static.clicks, 1);
}

TEST_F(PaintedStaticTest, AStaticNotTakenOverHasNoSurface)
{
    // This label was never attached to an object that paints it, so there are no pixels to read
    // and CLR_INVALID comes back.
    EXPECT_EQ(GetWindowPixel(m_dialog.GetDlgItem(IDC_LABEL), CPoint(1, 1)), CLR_INVALID);
}

TEST_F(PaintedStaticTest, RegisteredCursorsAreFoundByIdAndShownOverTheStatic)
{
    // An id nobody registered gives null instead of some default cursor.
    EXPECT_EQ(LoadCursor(kCursorId + 1), nullptr);
    std::vector<DWORD> pixels(16 * 16, 0xFF000000u);
    EXPECT_EQ(RegisterCursor(kCursorId, 0, 16, pixels.data(), CPoint(0, 0)), nullptr);
    // Valid columns are 0 to 15, so a hot spot at x = 16 is refused.
    EXPECT_EQ(RegisterCursor(kCursorId, 16, 16, pixels.data(), CPoint(16, 0)), nullptr);   // hot spot outside
    const HCURSOR cursor = RegisterCursor(kCursorId, 16, 16, pixels.data(), CPoint(7, 8));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(LoadCursor(kCursorId), cursor);
    // The id is registered again with a white picture. It keeps its handle, so a cursor loaded
    // earlier still belongs to the id.
    pixels.assign(pixels.size(), 0xFFFFFFFFu);
    EXPECT_EQ(RegisterCursor(kCursorId, 16, 16, pixels.data(), CPoint(0, 0)), cursor);   // same handle

    m_static.cursor = LoadCursor(kCursorId);
    // The move over the client area leads to OnSetCursor with HTCLIENT, which sets the cursor
    // stored just above.
    SimulateMouse(&m_static, WM_MOUSEMOVE, CPoint(3, 3));
    EXPECT_EQ(GetCursor(), LoadCursor(kCursorId));
}
} // namespace
