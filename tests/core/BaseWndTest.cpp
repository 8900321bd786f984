/*
 * Checks how CBaseWnd shares window classes, measures and moves windows, and reports their
 * destruction, with windows created under the fixture's main window or inside one another. The
 * fixture lends its own vector to the logging windows through a global pointer, and they append an
 * entry on destruction and on deletion, so a test can compare the order of events. Windows held by
 * value turn auto-delete off before they are created; the heap windows leave it on and are deleted
 * by their destruction.
 */
#include "core/BaseWnd.h"

#include "platform/Button.h"
#include "platform/Dialog.h"
#include "platform/WinApp.h"
#include "platform/WndClass.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Points at the running test's m_log between SetUp and TearDown and is null otherwise, which is
// why each writer checks it first.
std::vector<std::string>* g_log = nullptr;

class CLoggingWnd : public CBaseWnd
{
public:
    explicit CLoggingWnd(std::string name) : CBaseWnd(CS_DBLCLKS), m_name(std::move(name)) {}
    ~CLoggingWnd() override
    {
        if (g_log)
            g_log->push_back("delete " + m_name);
    }

    BOOL CreateChild(CWnd* parent, const CRect& rect, DWORD extraStyle = 0)
    {
        return Create(GetRegisteredClassName(), m_name.c_str(), WS_CHILD | WS_VISIBLE | extraStyle,
                      rect, parent, 1);
    }

    void OnDestroyed() override
    {
        if (g_log)
            g_log->push_back("destroyed " + m_name);
    }

private:
    std::string m_name;
};

// Has the same style as CLoggingWnd but another C++ type, so equal class names show that the type
// plays no part.
class CPlainWnd : public CBaseWnd
{
public:
    CPlainWnd() : CBaseWnd(CS_DBLCLKS) {}
};

class BaseWndTest : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        g_log = &m_log;
    }
    void TearDown() override
    {
        // Cleared before the base teardown, so a window destroyed there adds no entry.
        g_log = nullptr;
        TessaroTest::TearDown();
    }

    std::vector<std::string> m_log;
};

TEST_F(BaseWndTest, EqualClassRequestsShareOneClass)
{
    CLoggingWnd logging("a");
    logging.SetAutoDelete(FALSE);
    CPlainWnd plain;
    EXPECT_FALSE(logging.GetRegisteredClassName().IsEmpty());
    EXPECT_EQ(logging.GetRegisteredClassName(), plain.GetRegisteredClassName());
    // One more style bit asks for another class, while style 0 gives an empty name.
    EXPECT_NE(CBaseWnd(CS_DBLCLKS | CS_HREDRAW).GetRegisteredClassName(), plain.GetRegisteredClassName());
    EXPECT_TRUE(CBaseWnd(0).GetRegisteredClassName().IsEmpty());
}

TEST_F(BaseWndTest, PositionAndSizeInTheParentsClientCoordinates)
{
    // A bordered parent shifts its client area by one pixel, so screen and client positions
    // differ: the operations must work in the parent's client coordinates.
    CLoggingWnd parent("parent");
    parent.SetAutoDelete(FALSE);
    ASSERT_TRUE(parent.CreateChild(MainWindow(), CRect(10, 10, 210, 160), WS_BORDER));
    CLoggingWnd child("child");
    child.SetAutoDelete(FALSE);
    ASSERT_TRUE(child.CreateChild(&parent, CRect(5, 6, 45, 26)));

    EXPECT_EQ(child.GetPosition(), CPoint(5, 6));
    // MoveTo returns the position before the move, so repeating the same target returns the target
    // itself.
    EXPECT_EQ(child.MoveTo(20, 30), CPoint(5, 6));
    EXPECT_EQ(child.MoveTo(20, 30), CPoint(20, 30));
    EXPECT_EQ(child.GetPosition(), CPoint(20, 30));
    // Resize returns the old size: 45 - 5 = 40 by 26 - 6 = 20.
    EXPECT_EQ(child.Resize(70, 50), CSize(40, 20));
    EXPECT_EQ(GetWindowSize(&child), CSize(70, 50));
    EXPECT_EQ(child.GetPosition(), CPoint(20, 30));
    EXPECT_EQ(ChildLeft(&parent, &child), 20);
    EXPECT_EQ(ChildTop(&parent, &child), 30);
    MoveChildBy(&parent, &child, -3, 4);
    EXPECT_EQ(child.GetPosition(), CPoint(17, 34));
    EXPECT_EQ(GetWindowSize(&child), CSize(70, 50));
}

TEST_F(BaseWndTest, SetClientSizeOfABorderedChildMovesItByItsBorder)
{
    CLoggingWnd child("child");
    child.SetAutoDelete(FALSE);
    ASSERT_TRUE(child.CreateChild(MainWindow(), CRect(10, 20, 60, 50), WS_BORDER));
    // The outer size is 50 by 30; one pixel of border on each side leaves 48 by 28.
    EXPECT_EQ(GetClientSize(&child), CSize(48, 28));

    EXPECT_EQ(child.SetClientSize(100, 40), CSize(48, 28));
    EXPECT_EQ(child.GetPosition(), CPoint(11, 21));
    EXPECT_EQ(GetWindowSize(&child), CSize(100, 40));
}

TEST_F(BaseWndTest, NullChildrenDoNothing)
{
    MoveChildBy(MainWindow(), nullptr, 5, 5);
    EXPECT_EQ(ChildLeft(MainWindow(), nullptr), 0);
    EXPECT_EQ(ChildTop(MainWindow(), nullptr), 0);
}

TEST_F(BaseWndTest, SetClientSizeOfACaptionedDialogKeepsItsOuterCorner)
{
    static const SDialogItem items[] = {{"Button", "OK", IDOK, 5, 5, 40, 14, BS_DEFPUSHBUTTON}};
    RegisterDialogTemplate({4711, "Sized", 20, 20, 100, 60, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, items});
    CDialog dialog(4711, MainWindow());
    ASSERT_TRUE(dialog.Create(4711, MainWindow()));
    CRect before;
    dialog.GetWindowRect(&before);

    // The free function sets the client area to exactly this size; caption and frame come on top,
    // and the outer top left corner must not move.
    SetClientSize(&dialog, 321, 123);

    EXPECT_EQ(GetClientSize(&dialog), CSize(321, 123));
    CRect after;
    dialog.GetWindowRect(&after);
    EXPECT_EQ(after.TopLeft(), before.TopLeft());
    dialog.DestroyWindow();
}

TEST_F(BaseWndTest, FinalDestructionReportsThenDeletesEachHeapWindowOnce)
{
    auto* parent = new CLoggingWnd("parent");
    ASSERT_TRUE(parent->CreateChild(MainWindow(), CRect(0, 0, 200, 200), WS_BORDER));
    auto* first = new CLoggingWnd("first");
    ASSERT_TRUE(first->CreateChild(parent, CRect(0, 0, 50, 50)));
    auto* grandchild = new CLoggingWnd("grandchild");
    ASSERT_TRUE(grandchild->CreateChild(first, CRect(0, 0, 10, 10)));
    CLoggingWnd byValue("second");
    byValue.SetAutoDelete(FALSE);
    ASSERT_TRUE(byValue.CreateChild(parent, CRect(60, 0, 110, 50)));

    parent->DestroyWindow();

    // Each window reports only after its children are gone, so the deepest comes first. The window
    // held by value has no delete entry here: its destructor runs when the test body ends, after
    // the comparison.
    const std::vector<std::string> expected = {
        "destroyed grandchild", "delete grandchild", "destroyed first", "delete first",
        "destroyed second", "destroyed parent", "delete parent"};
    EXPECT_EQ(m_log, expected);
    EXPECT_EQ(byValue.GetSafeHwnd(), nullptr);
}

} // namespace
