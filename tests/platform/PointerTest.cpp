// The cursor (WM_SETCURSOR, SetCursor), the pointer position, the deferred-delete guard, a paint
// nested in a window's own paint, and window images.
#include "platform/Button.h"
#include "platform/Cursor.h"
#include "platform/Dc.h"
#include "platform/InputSimulation.h"
#include "platform/SystemMetrics.h"
#include "platform/WndClass.h"
#include "tests/platform/RecordingWnd.h"
#include "tests/support/PlatformTest.h"

#include <algorithm>
#include <string>

namespace
{
// A child that answers WM_SETCURSOR as the test says, logging each one.
class CCursorWnd : public CRecordingWnd
{
public:
    CCursorWnd(CLog* log, std::string name) : CRecordingWnd(log, std::move(name)) {}

    HCURSOR own = nullptr;     // set and report handled when not NULL

protected:
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override
    {
        Log("setcursor " + std::to_string(hitTest) + " " + std::to_string(message) + (wnd == this ? " self" : " child"));
        if (own) {
            SetCursor(own);
            return TRUE;
        }
        return CWnd::OnSetCursor(wnd, hitTest, message);
    }
};

class PointerTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_TRUE(m_frame.Create(nullptr, "frame", WS_POPUP | WS_VISIBLE, CRect(100, 50, 300, 150), nullptr, 0));
        const char* cross = RegisterWndClass(CS_DBLCLKS, LoadStandardCursor(IDC_CROSS));
        ASSERT_TRUE(m_parent.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), &m_frame, 0));
        ASSERT_TRUE(m_child.Create(cross, "", WS_CHILD | WS_VISIBLE, CRect(5, 5, 25, 25), &m_parent, 0));
        m_log.clear();
    }

    CLog m_log;
    CRecordingWnd m_frame{nullptr, "F"};
    CCursorWnd m_parent{&m_log, "P"};
    CCursorWnd m_child{&m_log, "C"};
};

TEST_F(PointerTest, EachMoveAsksTheWindowUnderThePointerAndItsParentFirst)
{
    SimulateMouse(&m_child, WM_MOUSEMOVE, CPoint(2, 3));
    // The child's default handling asks the parent, whose default asks the frame; nobody sets
    // it, so the child's class cursor shows.
    EXPECT_EQ(m_log, (CLog{"C setcursor 1 512 self", "P setcursor 1 512 child"}));
    EXPECT_EQ(GetCursor(), LoadStandardCursor(IDC_CROSS));

    m_log.clear();
    m_parent.own = LoadStandardCursor(IDC_HAND);
    SimulateMouse(&m_child, WM_MOUSEMOVE, CPoint(4, 3));
    EXPECT_EQ(GetCursor(), LoadStandardCursor(IDC_HAND));

    // Over the parent itself its class (the default class) cursor would show; it sets its own.
    m_parent.own = nullptr;
    SimulateMouse(&m_parent, WM_MOUSEMOVE, CPoint(50, 40));
    EXPECT_EQ(GetCursor(), LoadStandardCursor(IDC_ARROW));
}

TEST_F(PointerTest, NoSetCursorWhileCapturedAndSetCursorReturnsThePrevious)
{
    m_child.own = LoadStandardCursor(IDC_SIZEALL);
    SimulateMouse(&m_child, WM_MOUSEMOVE, CPoint(2, 3));
    EXPECT_EQ(SetCursor(LoadStandardCursor(IDC_WAIT)), LoadStandardCursor(IDC_SIZEALL));
    EXPECT_EQ(GetCursor(), LoadStandardCursor(IDC_WAIT));

    m_child.SetCapture();
    m_log.clear();
    SimulateMouse(&m_parent, WM_MOUSEMOVE, CPoint(60, 30), MK_LBUTTON);
    EXPECT_TRUE(m_log.empty());
    ReleaseCapture();
}

TEST_F(PointerTest, PositionsAreThoseOfTheLastMouseMessageOnTheScreen)
{
    CPoint seenInHandler;
    m_child.onMouse = [&](UINT, CPoint) {
        const DWORD pos = GetMessagePos();
        seenInHandler = CPoint(static_cast<SHORT>(LOWORD(pos)), static_cast<SHORT>(HIWORD(pos)));
    };
    SimulateMouse(&m_child, WM_LBUTTONDOWN, CPoint(3, 4));
    CPoint expected(3, 4);
    m_child.ClientToScreen(&expected);
    EXPECT_EQ(seenInHandler, expected);
    CPoint cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor, expected);

    // Outside any mouse message both tell the last one.
    SimulateMouse(&m_parent, WM_MOUSEMOVE, CPoint(70, 40));
    CPoint moved(70, 40);
    m_parent.ClientToScreen(&moved);
    const DWORD pos = GetMessagePos();
    EXPECT_EQ(CPoint(static_cast<SHORT>(LOWORD(pos)), static_cast<SHORT>(HIWORD(pos))), moved);
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor, moved);
}

// A heap window that deletes itself after its final destroy, and counts it.
class CSelfDeletingWnd : public CWnd
{
public:
    explicit CSelfDeletingWnd(int* deleted) : m_deleted(deleted) {}
    ~CSelfDeletingWnd() override { ++*m_deleted; }

protected:
    void PostNcDestroy() override { DeleteWhenSafe(); }

private:
    int* m_deleted;
};

TEST_F(PointerTest, DeleteGuardKeepsTheObjectUntilItEndsAndTellsOfTheDestruction)
{
    int deleted = 0;
    auto* wnd = new CSelfDeletingWnd(&deleted);
    ASSERT_TRUE(wnd->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &m_frame, 0));
    {
        CWndDeleteGuard guard(wnd);
        EXPECT_FALSE(guard.IsDestroyed());
        {
            CWndDeleteGuard inner(wnd);
            wnd->DestroyWindow();
            EXPECT_TRUE(inner.IsDestroyed());
        }
        EXPECT_EQ(deleted, 0);
        EXPECT_TRUE(guard.IsDestroyed());
    }
    EXPECT_EQ(deleted, 1);
}

TEST_F(PointerTest, DeleteGuardOfAWindowDeletedOutrightReportsItGone)
{
    auto* wnd = new CWnd;
    ASSERT_TRUE(wnd->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &m_frame, 0));
    CWndDeleteGuard guard(wnd);
    delete wnd;
    EXPECT_TRUE(guard.IsDestroyed());
}

// A window whose first paint invalidates and updates itself from inside its WM_PAINT, the way
// a view renders on its first paint.
class CNestedPaintWnd : public CWnd
{
public:
    int paints = 0;
    int depth = 0;
    int deepest = 0;

protected:
    void OnPaint() override
    {
        ++paints;
        ++depth;
        deepest = std::max(deepest, depth);
        CPaintDC dc(this);
        if (paints == 1) {
            Invalidate(TRUE);
            UpdateWindow();
            dc.FillSolidRect(0, 0, 5, 5, RGB(255, 0, 0));
        } else {
            dc.FillSolidRect(0, 0, 20, 20, RGB(0, 0, 255));
        }
        --depth;
    }
};

TEST_F(PointerTest, PaintInsideTheWindowsOwnPaintRunsAtOnce)
{
    CNestedPaintWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), &m_frame, 0));
    wnd.UpdateWindow();
    EXPECT_EQ(wnd.paints, 2);
    EXPECT_EQ(wnd.deepest, 2);
    EXPECT_EQ(GetWindowPixel(&wnd, CPoint(1, 1)), RGB(255, 0, 0));
    EXPECT_EQ(GetWindowPixel(&wnd, CPoint(10, 10)), RGB(0, 0, 255));
    CRect update;
    EXPECT_FALSE(wnd.GetUpdateRect(&update));
}

TEST_F(PointerTest, WindowImageComposesDescendantsAsTheyShow)
{
    // An opaque frame child, a transparent child drawn on in part, and a push button.
    const char* face = RegisterWndClass(CS_DBLCLKS, nullptr, GetSysColorBrush(COLOR_3DFACE));
    CWnd host;
    ASSERT_TRUE(host.Create(face, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 120, 80), &m_frame, 0));
    CWnd clear;
    ASSERT_TRUE(clear.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 40, 30), &host, 0));
    CButton button;
    ASSERT_TRUE(button.Create("OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(60, 40, 110, 70), &host, 1));
    host.UpdateWindow();
    clear.UpdateWindow();
    {
        CClientDC dc(&clear);
        dc.FillSolidRect(0, 0, 5, 5, RGB(0, 128, 0));
    }
    const SRgbImage image = GetWindowImage(&host);
    ASSERT_EQ(image.width, 118);
    ASSERT_EQ(image.height, 78);
    // Each pixel is what the topmost window there shows.
    for (const CPoint p : {CPoint(1, 1), CPoint(59, 39), CPoint(117, 77)})
        EXPECT_EQ(image.At(p.x, p.y), GetWindowPixel(&host, p)) << p.x << "," << p.y;
    for (const CPoint p : {CPoint(12, 12), CPoint(20, 15)})
        EXPECT_EQ(image.At(p.x, p.y), GetWindowPixel(&clear, p - CSize(10, 10))) << p.x << "," << p.y;
    EXPECT_EQ(image.At(12, 12), RGB(0, 128, 0));
    EXPECT_EQ(image.At(20, 15), GetSysColor(COLOR_3DFACE));
    // The button's own pixels differ from the face somewhere inside it.
    bool buttonShows = false;
    for (int y = 41; y < 69 && !buttonShows; ++y)
        for (int x = 61; x < 109 && !buttonShows; ++x)
            buttonShows = image.At(x, y) != GetSysColor(COLOR_3DFACE);
    EXPECT_TRUE(buttonShows);

    const std::string path = std::string(Environment().GetWorkFolder()) + "/host.png";
    ASSERT_TRUE(WriteWindowPng(&host, path.c_str()));
    SRgbImage read;
    ASSERT_TRUE(ReadImageRgb(path.c_str(), &read));
    EXPECT_EQ(read, image);
}
} // namespace
