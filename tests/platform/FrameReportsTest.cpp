// A top-level window's frame as the window manager reports it, and its place while the display
// tells of it late: the reports go in through the window layer's own entry (as the display's
// notices hand them over) and the display's moves through the window's widget, as Qt passes on
// what the display tells of a top-level window.
#include "platform/FrameReports_p.h"
#include "platform/SystemMetrics.h"
#include "platform/Wnd.h"
#include "platform/Wnd_p.h"
#include "tests/platform/TestDialogs.h"
#include "tests/support/PlatformTest.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// A frame as a window manager draws it: thin borders and a title bar of its own height.
const CRect kDrawn(1, 20, 1, 5);

class FrameReportsTest : public PlatformTest
{
protected:
    void TearDown() override
    {
        if (wnd.GetSafeHwnd())
            wnd.DestroyWindow();
        PlatformTest::TearDown();
    }

    // A titled, sizable top-level window at the rectangle.
    void Create(const CRect& rect, DWORD style = WS_OVERLAPPEDWINDOW)
    {
        ASSERT_TRUE(wnd.Create(nullptr, "framed", style, rect, nullptr, 0));
    }

    void Report(const CRect& extents) { WindowFrameReported(wnd.GetSafeHwnd(), extents); }

    // The display tells that the window's client area lies at this rectangle of the screen.
    void DisplayTells(const CRect& client)
    {
        WidgetOfWindow(wnd.GetSafeHwnd())->setGeometry(client.left, client.top, client.Width(), client.Height());
    }

    // The display tells of a hidden window: Qt moves its widget and passes the news on at once,
    // where it holds a hidden widget's own moves back until it is shown.
    void DisplayTellsHidden(const CRect& client)
    {
        QWidget* widget = WidgetOfWindow(wnd.GetSafeHwnd());
        const QPoint oldPos = widget->pos();
        const QSize oldSize = widget->size();
        DisplayTells(client);
        QMoveEvent move(widget->pos(), oldPos);
        QCoreApplication::sendEvent(widget, &move);
        QResizeEvent resize(widget->size(), oldSize);
        QCoreApplication::sendEvent(widget, &resize);
    }

    CRect WindowRect() const
    {
        CRect r;
        wnd.GetWindowRect(&r);
        return r;
    }

    CRect ClientOnScreen() const
    {
        CRect r;
        wnd.GetClientRect(&r);
        wnd.ClientToScreen(&r);
        return r;
    }

    // Where Qt has the window's client area.
    CRect WidgetRect() const
    {
        const QRect g = WidgetOfWindow(wnd.GetSafeHwnd())->geometry();
        return CRect(g.x(), g.y(), g.x() + g.width(), g.y() + g.height());
    }

    CWnd wnd;
};

TEST_F(FrameReportsTest, AReportedFrameIsTheWindowsFrameAndItsOuterRectangleStays)
{
    Create(CRect(100, 50, 500, 350));
    wnd.ShowWindow(SW_SHOW);
    Report(kDrawn);
    EXPECT_EQ(WindowRect(), CRect(100, 50, 500, 350));
    EXPECT_EQ(ClientOnScreen(), CRect(101, 70, 499, 345));
    EXPECT_EQ(WidgetRect(), ClientOnScreen());
}

// However wide or tall the frame the window manager draws, a window held to its least size
// keeps a client area of at least one pixel each way.
TEST_F(FrameReportsTest, AFrameLargerThanTheLeastSizeStillLeavesAClientArea)
{
    const CSize least(GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK));
    const CRect frames[] = {CRect(least.cx, 10, 30, 10), CRect(2, least.cy, 2, 20), CRect(90, 30, 90, 30)};
    for (const CRect& frame : frames) {
        SCOPED_TRACE(testing::Message() << frame.left << "," << frame.top << "," << frame.right << "," << frame.bottom);
        Create(CRect(0, 0, 600, 400));
        wnd.ShowWindow(SW_SHOW);
        Report(frame);
        wnd.MoveWindow(10, 10, 1, 1);
        CRect client;
        wnd.GetClientRect(&client);
        EXPECT_GE(client.Width(), 1);
        EXPECT_GE(client.Height(), 1);
        EXPECT_GE(WindowRect().Width(), std::max<LONG>(least.cx, frame.left + frame.right + 1));
        EXPECT_GE(WindowRect().Height(), std::max<LONG>(least.cy, frame.top + frame.bottom + 1));
        wnd.DestroyWindow();
    }
}

TEST_F(FrameReportsTest, AFramedWindowCreatedSmallerThanItsLeastSizeIsHeldToIt)
{
    const CSize least(GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK));
    Create(CRect(30, 40, 35, 45));
    EXPECT_EQ(WindowRect(), CRect(CPoint(30, 40), least));
    CRect client;
    wnd.GetClientRect(&client);
    EXPECT_GT(client.Width(), 0);
    EXPECT_GT(client.Height(), 0);
}

// A window manager lets a window go as it is hidden with a report of no frame at all: a titled
// window keeps the frame it is shown with. A window without a title bar may have none.
TEST_F(FrameReportsTest, AReportOfNoFrameIsTakenOnlyForAWindowWithoutATitleBar)
{
    Create(CRect(100, 50, 500, 350));
    wnd.ShowWindow(SW_SHOW);
    Report(kDrawn);
    wnd.ShowWindow(SW_HIDE);
    Report(CRect(0, 0, 0, 0));
    EXPECT_EQ(WindowRect(), CRect(100, 50, 500, 350));
    EXPECT_EQ(ClientOnScreen(), CRect(101, 70, 499, 345));
    wnd.ShowWindow(SW_SHOW);
    EXPECT_EQ(ClientOnScreen(), CRect(101, 70, 499, 345));
    wnd.DestroyWindow();

    Create(CRect(100, 50, 500, 350), WS_POPUP | WS_BORDER);
    wnd.ShowWindow(SW_SHOW);
    Report(CRect(0, 0, 0, 0));
    EXPECT_EQ(ClientOnScreen(), CRect(100, 50, 500, 350));
}

// A window hidden and shown again is where the display shows it next, also at the client
// origin it had before its frame was reported.
TEST_F(FrameReportsTest, AWindowShownAgainFollowsTheDisplayToAnyPlace)
{
    Create(CRect(100, 50, 500, 350));
    wnd.ShowWindow(SW_SHOW);
    const CRect before = ClientOnScreen();
    Report(kDrawn);
    ASSERT_NE(ClientOnScreen(), before);
    wnd.ShowWindow(SW_HIDE);
    wnd.ShowWindow(SW_SHOW);
    DisplayTells(before);
    EXPECT_EQ(ClientOnScreen(), before);
    EXPECT_EQ(WindowRect().TopLeft(), before.TopLeft() - CSize(kDrawn.left, kDrawn.top));
}

// The display tells of a window's first place, where it was shown before the program put it at
// its own (a panel centred as it is made, then placed by the workspace), only after the move:
// neither that report nor the frame reported after it moves the window back; the window keeps
// its place and size, and its widget goes there with the frame that is drawn, also when the
// display tells of an earlier place after that. A place it never had is the window manager's
// or the operator's, and from then on any place the display tells of is.
TEST_F(FrameReportsTest, AWindowsFirstPlaceReportedLateIsNeverTakenForItsPlace)
{
    const CRect put(889, 561, 1108, 875);
    Create(CRect(0, 0, 219, 314), WS_CAPTION | WS_SYSMENU | WS_DLGFRAME);
    wnd.MoveWindow(851, 383, 219, 314);
    wnd.ShowWindow(SW_SHOW);
    const CRect first = ClientOnScreen();
    wnd.MoveWindow(put);
    const CRect putWithGuessedFrame = ClientOnScreen();
    DisplayTells(first);
    EXPECT_EQ(WindowRect(), put);
    Report(kDrawn);
    EXPECT_EQ(WindowRect(), put);
    const CRect client(put.left + kDrawn.left, put.top + kDrawn.top, put.right - kDrawn.right, put.bottom - kDrawn.bottom);
    EXPECT_EQ(ClientOnScreen(), client);
    EXPECT_EQ(WidgetRect(), client);
    // Told of an earlier place or size once framed, the window asks for its own place again.
    for (const CRect& late : {first, putWithGuessedFrame, CRect(client.TopLeft(), putWithGuessedFrame.Size())}) {
        DisplayTells(late);
        EXPECT_EQ(WindowRect(), put);
        EXPECT_EQ(ClientOnScreen(), client);
        EXPECT_EQ(WidgetRect(), client);
    }
    const CRect dragged(CPoint(400, 300), client.Size());
    DisplayTells(dragged);
    EXPECT_EQ(ClientOnScreen(), dragged);
    DisplayTells(first);
    EXPECT_EQ(ClientOnScreen(), first);
}

// The display tells late of the place the program gave a window before; the window asks for
// its own place again and the display shows it there, which Qt passes on as no news. A move by
// the operator (or a snap of the window manager) that lands exactly on the earlier place is
// then the operator's: the window stays where it was moved. So is an earlier place the window
// manager keeps the window at however often the window asked for its own.
TEST_F(FrameReportsTest, AMoveOntoAnEarlierPlaceIsNeverUndone)
{
    const CRect first(851, 383, 1070, 697);
    const CRect put(889, 561, 1108, 875);
    for (const bool shownWherePut : {true, false}) {
        SCOPED_TRACE(shownWherePut ? "shown where put, then moved" : "kept at the earlier place");
        Create(CRect(0, 0, 219, 314), WS_CAPTION | WS_SYSMENU | WS_DLGFRAME);
        wnd.MoveWindow(first);
        wnd.ShowWindow(SW_SHOW);
        Report(kDrawn);
        const CRect earlier = ClientOnScreen();
        wnd.MoveWindow(put);
        const CRect client = ClientOnScreen();
        DisplayTells(earlier);
        EXPECT_EQ(ClientOnScreen(), client);
        EXPECT_EQ(WidgetRect(), client);
        if (shownWherePut) {
            WindowPlaceShown(wnd.GetSafeHwnd());
        } else {
            for (int asked = 1; asked < 3; ++asked) {
                DisplayTells(earlier);
                EXPECT_EQ(ClientOnScreen(), client);
            }
        }
        DisplayTells(earlier);
        EXPECT_EQ(ClientOnScreen(), earlier);
        EXPECT_EQ(WidgetRect(), earlier);
        EXPECT_EQ(WindowRect(), first);
        // Any place told from then on is the display's own word.
        DisplayTells(client);
        EXPECT_EQ(ClientOnScreen(), client);
        DisplayTells(earlier);
        EXPECT_EQ(ClientOnScreen(), earlier);
        wnd.DestroyWindow();
    }
}

// Where the window manager reports frames, a window shown is on its way until its frame is
// reported: whatever the display tells of it meanwhile (the window taken over at the origin of
// its frame) is not its place. A place told after the frame, other than an earlier one, is.
TEST_F(FrameReportsTest, AWindowOnItsWayToItsFrameKeepsItsPlace)
{
    struct SFramesFollowed
    {
        SFramesFollowed() { SetFrameReportsFollowedOverride(true); }
        ~SFramesFollowed() { SetFrameReportsFollowedOverride(std::nullopt); }
    } followed;
    const CRect put(300, 200, 700, 500);
    Create(put);
    wnd.ShowWindow(SW_SHOW);
    DisplayTells(CRect(0, 0, 392, 273));
    EXPECT_EQ(WindowRect(), put);
    Report(kDrawn);
    EXPECT_EQ(WindowRect(), put);
    const CRect moved(CPoint(500, 400), ClientOnScreen().Size());
    DisplayTells(moved);
    EXPECT_EQ(ClientOnScreen(), moved);
}

// Sized by its client area, a window keeps that area when its frame is reported; sized by its
// outer rectangle, it keeps that. Either way its top-left corner stays, and a client size given
// once the frame is known is exact.
TEST_F(FrameReportsTest, AWindowKeepsTheSizeItWasGivenWhenItsFrameIsReported)
{
    Create(CRect(0, 0, 300, 200));
    wnd.MoveWindow(120, 80, 500, 400);
    SetWindowClientSize(&wnd, 640, 480);
    wnd.ShowWindow(SW_SHOW);
    Report(kDrawn);
    EXPECT_EQ(ClientOnScreen(), CRect(121, 100, 761, 580));
    EXPECT_EQ(WindowRect(), CRect(120, 80, 762, 585));
    SetWindowClientSize(&wnd, 300, 200);
    EXPECT_EQ(ClientOnScreen(), CRect(121, 100, 421, 300));
    wnd.DestroyWindow();

    Create(CRect(0, 0, 300, 200));
    SetWindowClientSize(&wnd, 640, 480);
    wnd.MoveWindow(120, 80, 500, 400);
    wnd.ShowWindow(SW_SHOW);
    Report(kDrawn);
    EXPECT_EQ(WindowRect(), CRect(120, 80, 620, 480));
}
// A dialog's template gives its client area, whatever frame the window manager draws around
// it: thin, thick or a title bar alone, reported before the dialog is placed at its size or
// after. Its place is the frame's top-left; its client area grown later is grown within the
// frame.
TEST_F(FrameReportsTest, ADialogFromATemplateKeepsItsClientAreaUnderEveryFrame)
{
    RegisterTestDialogs();
    const CRect frames[] = {CRect(1, 24, 1, 1), CRect(5, 27, 5, 5), CRect(4, 28, 4, 4), CRect(0, 35, 0, 0)};
    for (const CRect& frame : frames) {
        for (const bool reportedFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << frame.left << "," << frame.top << "," << frame.right << ","
                                            << frame.bottom << (reportedFirst ? ", reported first" : ""));
            CLog log;
            CRecordingDialog dialog(&log, "D", IDD_PANEL);
            ASSERT_TRUE(dialog.Create());
            CRect client;
            dialog.GetClientRect(&client);
            const CSize fromTemplate = client.Size();
            dialog.ShowWindow(SW_SHOW);
            const CPoint place(239, 786);
            CRect rect;
            if (reportedFirst)
                WindowFrameReported(dialog.GetSafeHwnd(), frame);
            dialog.GetWindowRect(&rect);
            dialog.MoveWindow(CRect(place, rect.Size()));
            if (!reportedFirst)
                WindowFrameReported(dialog.GetSafeHwnd(), frame);
            dialog.GetClientRect(&client);
            EXPECT_EQ(client.Size(), fromTemplate);
            dialog.GetWindowRect(&rect);
            EXPECT_EQ(rect, CRect(place, fromTemplate + CSize(frame.left + frame.right, frame.top + frame.bottom)));
            SetWindowClientSize(&dialog, fromTemplate.cx, fromTemplate.cy + 20);
            dialog.GetWindowRect(&rect);
            EXPECT_EQ(rect.TopLeft(), place);
            dialog.GetClientRect(&client);
            EXPECT_EQ(client.Size(), fromTemplate + CSize(0, 20));
            dialog.DestroyWindow();
        }
    }
}

// A window manager answers the place asked for at a show by its own rule: one puts the client
// area where the frame's top-left was asked for, up and left by the frame's widths (the display
// tells of that before or after the frame it reports again). A window shown again asks for its
// place again and stands where it stood, show after show; where it was dragged after a show,
// it stays there.
TEST_F(FrameReportsTest, AWindowShownAgainStandsWhereItStoodWhateverTheWindowManagersRule)
{
    struct SFramesFollowed
    {
        SFramesFollowed() { SetFrameReportsFollowedOverride(true); }
        ~SFramesFollowed() { SetFrameReportsFollowedOverride(std::nullopt); }
    } followed;
    for (const bool toldFirst : {true, false}) {
        SCOPED_TRACE(toldFirst ? "told before the frame" : "told after the frame");
        Create(CRect(885, 475, 1037, 624), WS_CAPTION | WS_SYSMENU | WS_DLGFRAME);
        wnd.ShowWindow(SW_SHOW);
        Report(kDrawn);
        const CRect client = ClientOnScreen();
        DisplayTells(client);
        WindowPlaceShown(wnd.GetSafeHwnd());
        const CRect frame = WindowRect();
        for (int show = 1; show <= 4; ++show) {
            SCOPED_TRACE(show);
            wnd.ShowWindow(SW_HIDE);
            wnd.ShowWindow(SW_SHOW);
            const CRect landed(client.TopLeft() - CSize(kDrawn.left, kDrawn.top), client.Size());
            if (toldFirst)
                DisplayTells(landed);
            Report(kDrawn);
            if (!toldFirst)
                DisplayTells(landed);
            EXPECT_EQ(WidgetRect(), client);
            EXPECT_EQ(ClientOnScreen(), client);
            EXPECT_EQ(WindowRect(), frame);
            DisplayTells(client);
            WindowPlaceShown(wnd.GetSafeHwnd());
        }
        const CRect dragged(CPoint(300, 200), client.Size());
        DisplayTells(dragged);
        EXPECT_EQ(ClientOnScreen(), dragged);
        wnd.DestroyWindow();
    }
}

// A window read back at its stored outer size is shown with the frame the layer guesses; the
// window manager reports the thinner one it draws, so the window asks for the client area that
// outer size means under it. The window manager answers the earlier client size late, after it
// showed the one asked for (which the display confirms), whether or not it told of it before
// too: the window keeps the client area the stored size meant.
TEST_F(FrameReportsTest, AnEarlierSizeAnsweredAfterTheOneAskedForIsNeverTaken)
{
    const CRect stored(401, 786, 616, 969);
    for (const bool toldBefore : {true, false}) {
        SCOPED_TRACE(toldBefore ? "told before the place was shown too" : "told only after it");
        Create(CRect(0, 0, 300, 200), WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
        wnd.MoveWindow(stored);
        wnd.ShowWindow(SW_SHOW);
        const CRect guessed = ClientOnScreen();
        const CRect thin(1, 20, 1, 4);
        ASSERT_NE(CSize(guessed.Width() + thin.left + thin.right, guessed.Height() + thin.top + thin.bottom), stored.Size());
        Report(thin);
        const CRect client(stored.left + thin.left, stored.top + thin.top, stored.right - thin.right, stored.bottom - thin.bottom);
        ASSERT_EQ(ClientOnScreen(), client);
        const CRect late(client.TopLeft(), guessed.Size());
        if (toldBefore) {
            DisplayTells(late);
            EXPECT_EQ(WidgetRect(), client);
        }
        DisplayTells(client);
        WindowPlaceShown(wnd.GetSafeHwnd());
        DisplayTells(late);
        EXPECT_EQ(WidgetRect(), client);
        EXPECT_EQ(ClientOnScreen(), client);
        EXPECT_EQ(WindowRect(), stored);
        wnd.DestroyWindow();
    }
}

// A panel shown and hidden again as a workspace is read, before the window manager framed it,
// then placed and sized while hidden: the window manager maps it late, reports its frame and
// lets it go again where and at the size it had it then, which the display tells while the
// window is hidden. The window keeps the place and size the program gave it, and shown, it is
// there.
TEST_F(FrameReportsTest, WhatTheDisplayTellsOfAHiddenWindowIsNoNews)
{
    Create(CRect(850, 437, 1071, 623), WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
    wnd.ShowWindow(SW_SHOW);
    wnd.ShowWindow(SW_HIDE);
    const CPoint shownAt = ClientOnScreen().TopLeft();
    const CRect stored(401, 786, 616, 969);
    wnd.MoveWindow(stored);
    const CRect thin(1, 20, 1, 4);
    Report(thin);
    const CRect client(stored.left + thin.left, stored.top + thin.top, stored.right - thin.right, stored.bottom - thin.bottom);
    ASSERT_EQ(ClientOnScreen(), client);
    // Where it was shown, at the client size the stored outer size meant under a thicker frame.
    DisplayTellsHidden(CRect(shownAt, client.Size() - CSize(6, 3)));
    EXPECT_EQ(WindowRect(), stored);
    EXPECT_EQ(ClientOnScreen(), client);
    wnd.ShowWindow(SW_SHOW);
    EXPECT_EQ(WidgetRect(), client);
    EXPECT_EQ(WindowRect(), stored);
}

// On a display: the window layer takes a place as shown only where the display has the
// window's client area at that origin and of that size.
class FrameReportsOnDisplay : public PlatformTest
{
};

TEST_F(FrameReportsOnDisplay, APlaceIsConfirmedOnlyWhereTheDisplayHasTheWindow)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X display (its test entry runs it on one)";
    CWnd window;
    ASSERT_TRUE(window.Create(nullptr, "placed", WS_CAPTION | WS_SYSMENU, CRect(120, 90, 420, 290), nullptr, 0));
    window.ShowWindow(SW_SHOW);
    QWidget* widget = WidgetOfWindow(window.GetSafeHwnd());
    ASSERT_NE(widget, nullptr);
    const QWindow* handle = widget->windowHandle();
    ASSERT_TRUE(WaitFor([&] { return handle && handle->isExposed(); }));
    const CFrameReports reports;
    const QPoint origin = widget->geometry().topLeft();
    ASSERT_TRUE(WaitFor([&] { return !reports.AwaitsPlace(handle, origin); })) << "the display never has the window there";
    EXPECT_TRUE(reports.AwaitsPlace(handle, origin + QPoint(7, 0)));
    EXPECT_TRUE(reports.AwaitsPlace(handle, origin + QPoint(0, -3)));
    window.DestroyWindow();
}
} // namespace
