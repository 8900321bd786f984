// Windows: creation, geometry, showing, stacking, text, destruction order and deferred deletion.
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/ModalLoop.h"
#include "platform/Static.h"
#include "platform/WinApp.h"
#include "tests/platform/RecordingWnd.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/PlatformTest.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
// Covers the life of a window from creation to the freeing of its object, comparing the lines that
// recording windows write to a shared log with the expected order. Geometry and stacking tests
// place windows under the main window and read their positions back. The later tests destroy
// windows or delete objects from inside handlers, a nested loop and a message box, and check that
// a self-deleting object lives until the call running on it has returned. Flags handed to those
// objects show when they are freed.
class WndTest : public PlatformTest
{
protected:
    CLog m_log;
};

TEST_F(WndTest, CreateSendsCreateSizeAndMoveAndKnowsItsPlace)
{
    CRecordingWnd child(&m_log, "C");
    child.logSizes = true;
    ASSERT_TRUE(child.Create(nullptr, "text", WS_CHILD | WS_TABSTOP, CRect(10, 5, 90, 29), MainWindow(), 42));
    // The rectangle (10,5)-(90,29) gives a size of 80x24 and a place of 10,5; creation is told
    // before size and move.
    EXPECT_EQ(m_log, (CLog{"C create text", "C size 80x24", "C move 10,5"}));
    EXPECT_TRUE(IsWindow(child.GetSafeHwnd()));
    EXPECT_EQ(CWnd::FromHandle(child.GetSafeHwnd()), &child);
    EXPECT_EQ(child.GetParent(), MainWindow());
    EXPECT_EQ(MainWindow()->GetDlgItem(42), &child);
    EXPECT_EQ(MainWindow()->GetDlgItem(43), nullptr);
    EXPECT_EQ(child.GetDlgCtrlID(), 42);
    EXPECT_EQ(child.SetDlgCtrlID(7), 42);
    EXPECT_EQ(child.GetDlgCtrlID(), 7);
    EXPECT_EQ(child.GetStyle(), WS_CHILD | WS_TABSTOP);
}

TEST_F(WndTest, FailedCreationLeavesNoWindow)
{
    CRecordingWnd refused(&m_log, "R");
    // A create handler that returns -1 refuses the window; it is then taken down through the full
    // destroy sequence, so cleanup code in those handlers runs too.
    refused.createResult = -1;
    EXPECT_FALSE(refused.CreateChild(MainWindow()));
    EXPECT_EQ(refused.GetSafeHwnd(), nullptr);
    EXPECT_EQ(m_log, (CLog{"R create R", "R destroy", "R ncdestroy", "R postncdestroy"}));

    CRecordingWnd orphan(&m_log, "O");
    EXPECT_FALSE(orphan.CreateChild(nullptr));   // a child needs a live parent
    CRecordingWnd twice(&m_log, "T");
    ASSERT_TRUE(twice.CreateChild(MainWindow()));
    EXPECT_FALSE(twice.CreateChild(MainWindow()));
}

TEST_F(WndTest, HandlesAreNeverReused)
{
    CRecordingWnd a(&m_log, "A");
    ASSERT_TRUE(a.CreateChild(MainWindow()));
    const HWND first = a.GetSafeHwnd();
    a.DestroyWindow();
    ASSERT_TRUE(a.CreateChild(MainWindow()));
    // The same object gets a different handle, so a handle kept from before cannot reach the new
    // window by mistake.
    EXPECT_NE(a.GetSafeHwnd(), first);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(CWnd::FromHandle(first), nullptr);
    EXPECT_TRUE(a.DestroyWindow());
    EXPECT_FALSE(a.DestroyWindow());
}

TEST_F(WndTest, RectanglesAndCoordinateConversions)
{
    // The test main window's client area starts at (100, 200) on the screen.
    CRecordingWnd child(&m_log, "C");
    // On the screen this child runs from (100+10, 200+5) to (100+90, 200+29), that is (110,205) to
    // (190,229).
    ASSERT_TRUE(child.CreateChild(MainWindow(), CRect(10, 5, 90, 29)));
    CRecordingWnd grandchild(&m_log, "G");
    ASSERT_TRUE(grandchild.CreateChild(&child, CRect(3, 4, 13, 24)));

    CRect rect;
    child.GetClientRect(&rect);
    EXPECT_EQ(rect, CRect(0, 0, 80, 24));
    child.GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(110, 205, 190, 229));
    grandchild.GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(113, 209, 123, 229));

    CPoint point(1, 2);
    // The point (1,2) in the grandchild becomes (113+1, 209+2) = (114,211); taking off the child's
    // corner (110,205) leaves (4,6).
    grandchild.ClientToScreen(&point);
    EXPECT_EQ(point, CPoint(114, 211));
    child.ScreenToClient(&point);
    EXPECT_EQ(point, CPoint(4, 6));
    CRect area(0, 0, 5, 5);
    grandchild.ClientToScreen(&area);
    MainWindow()->ScreenToClient(&area);
    EXPECT_EQ(area, CRect(13, 9, 18, 14));
}

TEST_F(WndTest, MovingSendsSizeAndMoveOnlyForWhatChanged)
{
    CRecordingWnd child(&m_log, "C");
    ASSERT_TRUE(child.CreateChild(MainWindow(), CRect(0, 0, 50, 40)));
    child.logSizes = true;
    struct SCase
    {
        CRect rect;
        CLog expected;
    };
    // The cases build on each other, since every MoveWindow starts from the rectangle the one
    // before left: (5,6,25,16) after (5,6,55,46) keeps the corner and changes the size to 20x10.
    // The first repeats the present place and sends nothing.
    const SCase cases[] = {
        {CRect(0, 0, 50, 40), {}},
        {CRect(5, 6, 55, 46), {"C move 5,6"}},
        {CRect(5, 6, 25, 16), {"C size 20x10"}},
        {CRect(-3, 1, 7, 2), {"C size 10x1", "C move -3,1"}},
    };
    for (const SCase& c : cases) {
        m_log.clear();
        child.MoveWindow(c.rect);
        EXPECT_EQ(m_log, c.expected);
        CRect placed;
        child.GetWindowRect(&placed);
        MainWindow()->ScreenToClient(&placed);
        EXPECT_EQ(placed, c.rect);
    }
    m_log.clear();
    // SWP_NOSIZE makes the 30, 30 count for nothing here, and SWP_NOMOVE the 99, 99 in the next
    // call, so one line comes from each.
    child.SetWindowPos(nullptr, 1, 1, 30, 30, SWP_NOSIZE | SWP_NOZORDER);
    child.SetWindowPos(nullptr, 99, 99, 30, 30, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(m_log, (CLog{"C move 1,1", "C size 30x30"}));
}

TEST_F(WndTest, HiddenWindowsStayHiddenUntilShown)
{
    CRecordingWnd frame(&m_log, "F");
    ASSERT_TRUE(frame.Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100), nullptr, 0));
    CRecordingWnd hidden(&m_log, "H");
    ASSERT_TRUE(hidden.CreateChild(&frame));
    CRecordingWnd shown(&m_log, "S");
    ASSERT_TRUE(shown.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 5), &frame, 0));

    EXPECT_FALSE(frame.IsWindowVisible());
    EXPECT_FALSE(shown.IsWindowVisible());           // its parent is hidden
    // The style bit belongs to the window alone, while IsWindowVisible also needs the parent to be
    // visible.
    EXPECT_TRUE(shown.GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(frame.ShowWindow(SW_SHOW));         // it was hidden
    EXPECT_TRUE(frame.IsWindowVisible());
    EXPECT_TRUE(shown.IsWindowVisible());
    EXPECT_FALSE(hidden.IsWindowVisible());
    EXPECT_FALSE(hidden.GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(frame.ShowWindow(SW_HIDE));
    EXPECT_FALSE(shown.IsWindowVisible());
}

TEST_F(WndTest, BringWindowToTopRaisesAmongSiblings)
{
    CRecordingWnd a(&m_log, "A");
    CRecordingWnd b(&m_log, "B");
    ASSERT_TRUE(a.CreateChild(MainWindow()));
    ASSERT_TRUE(b.CreateChild(MainWindow()));
    a.BringWindowToTop();
    EXPECT_EQ(MainWindow()->GetTopWindow(), &a);
    // Sending a to the bottom leaves b on top; placing b after a then makes a the top one again.
    a.SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(MainWindow()->GetTopWindow(), &b);
    b.SetWindowPos(&a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);   // below a
    EXPECT_EQ(MainWindow()->GetTopWindow(), &a);
}

TEST_F(WndTest, WindowTextIsKeptAsBytes)
{
    CRecordingWnd a(&m_log, "A");
    ASSERT_TRUE(a.CreateChild(MainWindow()));
    // The literal is split because a hex escape takes every hex digit that follows: C would be
    // read as part of the escape.
    const char degree[] = "25 \xB0" "C";                     // Windows-1252
    const char utf8[] = "\xE2\x82\xAC 5";                     // UTF-8
    for (const char* text : {degree, utf8, ""}) {
        a.SetWindowText(text);
        EXPECT_EQ(a.GetWindowText(), text);
        // The length counts bytes, not characters: the euro text has 3 characters and 5 bytes.
        EXPECT_EQ(a.GetWindowTextLength(), static_cast<int>(strlen(text)));
    }
}

TEST_F(WndTest, HiddenStaticChildServesAsTimerWindow)
{
    CStatic timerWindow;
    ASSERT_TRUE(timerWindow.Create("Dummy", WS_CHILD, CRect(10, 5, 90, 29), MainWindow(), static_cast<UINT>(-1)));
    CString text;
    EXPECT_EQ(timerWindow.GetWindowText(text), 5);
    EXPECT_EQ(text, "Dummy");
    EXPECT_EQ(timerWindow.GetDlgCtrlID(), -1);
    CRect rect;
    timerWindow.GetWindowRect(&rect);
    MainWindow()->ScreenToClient(&rect);
    EXPECT_EQ(rect, CRect(10, 5, 90, 29));
    EXPECT_FALSE(timerWindow.GetStyle() & WS_VISIBLE);
    EXPECT_NE(timerWindow.SetTimer(26505, 100), 0u);
    EXPECT_TRUE(timerWindow.KillTimer(26505));
}

TEST_F(WndTest, DestructionNotifiesTopDownAndFinishesChildrenFirst)
{
    CRecordingWnd parent(&m_log, "P");
    CRecordingWnd a(&m_log, "A");
    CRecordingWnd a1(&m_log, "A1");
    CRecordingWnd b(&m_log, "B");
    CRecordingWnd owned(&m_log, "O");
    ASSERT_TRUE(parent.CreateChild(MainWindow()));
    ASSERT_TRUE(a.CreateChild(&parent));
    ASSERT_TRUE(a1.CreateChild(&a));
    ASSERT_TRUE(b.CreateChild(&parent));
    // A popup made with a parent is owned by it rather than being its child: it goes through its
    // whole destruction before the parent is told of its own.
    ASSERT_TRUE(owned.Create(nullptr, "owned", WS_POPUP, CRect(0, 0, 10, 10), &parent, 0));
    EXPECT_EQ(owned.GetParent(), &parent);
    m_log.clear();

    EXPECT_TRUE(parent.DestroyWindow());
    // The destroy message goes down the tree, parent before child; the final destroy comes back
    // up, so A1 finishes before A and P comes last.
    EXPECT_EQ(m_log, (CLog{"O destroy", "O ncdestroy", "O postncdestroy",
                           "P destroy", "A destroy", "A1 destroy", "B destroy",
                           "A1 ncdestroy", "A1 postncdestroy", "A ncdestroy", "A postncdestroy",
                           "B ncdestroy", "B postncdestroy", "P ncdestroy", "P postncdestroy"}));
    for (const CWnd* w : std::initializer_list<const CWnd*>{&parent, &a, &a1, &b, &owned})
        EXPECT_EQ(w->GetSafeHwnd(), nullptr);
}

TEST_F(WndTest, SelfDeletingChildrenAreFreedBeforeTheParentsFinalDestroy)
{
    bool deletedA = false;
    bool deletedB = false;
    CRecordingWnd parent(&m_log, "P");
    ASSERT_TRUE(parent.CreateChild(MainWindow()));
    // These objects free themselves after their final destroy, so they have to come from new and
    // the test must not delete them.
    ASSERT_TRUE((new CSelfDeletingWnd(&m_log, "A", &deletedA))->CreateChild(&parent));
    ASSERT_TRUE((new CSelfDeletingWnd(&m_log, "B", &deletedB))->CreateChild(&parent));
    m_log.clear();
    parent.DestroyWindow();
    EXPECT_TRUE(deletedA && deletedB);
    EXPECT_EQ(m_log, (CLog{"P destroy", "A destroy", "B destroy",
                           "A ncdestroy", "A postncdestroy", "A deleted",
                           "B ncdestroy", "B postncdestroy", "B deleted",
                           "P ncdestroy", "P postncdestroy"}));
}

TEST_F(WndTest, WindowDestroyedInsideItsOwnHandlerIsFreedAfterTheHandlerReturns)
{
    bool deleted = false;
    auto* self = new CSelfDeletingWnd(&m_log, "S", &deleted);
    ASSERT_TRUE(self->CreateChild(MainWindow()));
    // Starts as true so that a handler which never runs fails the check below.
    bool deletedDuringHandler = true;
    self->onUser = [&](UINT, WPARAM, LPARAM) {
        // DestroyWindow finishes the whole sequence before it returns, but the object's deletion
        // waits for the running handler; the Log call below depends on that.
        self->DestroyWindow();
        deletedDuringHandler = deleted;
        self->Log("still here");         // the object is alive until the handler returns
        return 0;
    };
    m_log.clear();
    EXPECT_TRUE(self->PostMessage(WM_USER, 0));
    GetApp()->PumpMessages();
    EXPECT_FALSE(deletedDuringHandler);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(m_log, (CLog{"S user 0 0", "S destroy", "S ncdestroy", "S postncdestroy", "S still here", "S deleted"}));
}

TEST_F(WndTest, WindowDestroyedUnderANestedLoopRunForItIsFreedWhenTheLoopReturns)
{
    bool deleted = false;
    auto* dialog = new CSelfDeletingWnd(&m_log, "D", &deleted);
    ASSERT_TRUE(dialog->CreateChild(MainWindow()));
    CRecordingWnd other(&m_log, "X");
    ASSERT_TRUE(other.CreateChild(MainWindow()));
    bool deletedInLoop = true;
    other.onTimer = [&](UINT_PTR id) {
        other.KillTimer(id);
        dialog->DestroyWindow();        // from a timer that fires inside the loop
        deletedInLoop = deleted;
    };
    // The loop runs for the dialog. The posted message makes X move the clock by 50, X's timer
    // fires and destroys the dialog, and onDestroy ends the loop; the dialog object is freed by
    // the time Run has returned.
    CModalLoop loop(dialog);
    dialog->onDestroy = [&] { loop.End(); };
    // Inside the loop the clock moves on from a posted message's handler.
    other.onUser = [&](UINT, WPARAM, LPARAM) {
        AdvanceClock(50);
        return 0;
    };
    other.SetTimer(1, 50);
    other.PostMessage(WM_USER, 0);
    EXPECT_TRUE(loop.Run());
    EXPECT_FALSE(deletedInLoop);
    EXPECT_TRUE(deleted);
}

TEST_F(WndTest, OwnerDestroyedWhileItsMessageBoxIsUpIsFreedAfterTheBox)
{
    bool deleted = false;
    auto* owner = new CSelfDeletingWnd(&m_log, "W", &deleted);
    ASSERT_TRUE(owner->CreateChild(MainWindow()));
    CMessageBoxResponder responder(IDOK);
    bool deletedWhileShown = true;
    // The function runs while the box is up. MessageBox was called on the owner, so the object
    // must live until that call returns, and the box still gives its answer after the owner's
    // window is gone.
    responder.SetWhileShown([&] {
        owner->DestroyWindow();
        deletedWhileShown = deleted;
    });
    EXPECT_EQ(owner->MessageBox("Sure?", "Q", MB_OKCANCEL), IDOK);
    EXPECT_FALSE(deletedWhileShown);
    EXPECT_TRUE(deleted);
}

// An object its owner deletes from the window's own handler (a timer whose callback deletes
// the timer) is never touched after the handler returns; checked by AddressSanitizer.
TEST_F(WndTest, ObjectDeletedFromItsOwnHandlerIsNotTouchedAfter)
{
    class CDeletesItself : public CRecordingWnd
    {
    public:
        using CRecordingWnd::CRecordingWnd;
    protected:
        void OnTimer(UINT_PTR id) override
        {
            CRecordingWnd::OnTimer(id);
            // After this no member may be used, so the base handler, which logs, has to run first;
            // code further up the call must not touch the object either.
            delete this;
        }
    };
    auto* timer = new CDeletesItself(&m_log, "T");
    ASSERT_TRUE(timer->CreateChild(MainWindow()));
    CRecordingWnd later(&m_log, "L");
    ASSERT_TRUE(later.CreateChild(MainWindow()));
    m_log.clear();
    timer->SetTimer(1, 10);
    later.SetTimer(1, 10);
    AdvanceClock(100);
    EXPECT_EQ(m_log.front(), "T timer 1 @10");
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "T timer 1 @20"), 0);
    // The other window's tenth firing, at 10 x 10 = 100, shows that the deletion did not stop the
    // remaining timers.
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "L timer 1 @100"), 1);
}

TEST_F(WndTest, DeletingTheObjectOfALiveWindowDestroysItAndItsChildren)
{
    auto parent = std::make_unique<CRecordingWnd>(&m_log, "P");
    CRecordingWnd child(&m_log, "C");
    ASSERT_TRUE(parent->CreateChild(MainWindow()));
    ASSERT_TRUE(child.CreateChild(parent.get()));
    const HWND handle = parent->GetSafeHwnd();
    m_log.clear();
    parent.reset();
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(child.GetSafeHwnd(), nullptr);
    // P has no lines: a base class destructor in C++ no longer reaches the overrides of a derived
    // class. The child object is whole and logs as usual.
    EXPECT_EQ(m_log, (CLog{"C destroy", "C ncdestroy", "C postncdestroy"}));
}

TEST_F(WndTest, ObjectDeletedByItsOwnFinalDestroyHandlerEndsCleanly)
{
    class CDeletesInNcDestroy : public CRecordingWnd
    {
    public:
        using CRecordingWnd::CRecordingWnd;
    protected:
        void OnNcDestroy() override
        {
            CRecordingWnd::OnNcDestroy();
            delete this;
        }
    };
    CRecordingWnd parent(&m_log, "P");
    ASSERT_TRUE(parent.CreateChild(MainWindow()));
    ASSERT_TRUE((new CDeletesInNcDestroy(&m_log, "D"))->CreateChild(&parent));
    m_log.clear();
    parent.DestroyWindow();
    // D has no postncdestroy line, as its object is deleted before that step; the parent still
    // goes on to its own end.
    EXPECT_EQ(m_log, (CLog{"P destroy", "D destroy", "D ncdestroy", "P ncdestroy", "P postncdestroy"}));
}
} // namespace
