// Documents and their windows: NewDocumentView, copying a data-set view into a document, and
// closing the document window.
#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "core/BaseWnd.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/TimerWnd.h"
#include "platform/Clock.h"
#include "tests/core/DataTestHelpers.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/TessaroTest.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"

#include <memory>

namespace
{
class TessaroViewTest : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        // A block's data set shown in a data-set view of the main window, as the Bode plot and
        // the captures have it: head 7 gives two channels with a buffer each.
        m_blockData = std::make_unique<CDataSet>();
        m_blockData->AddChannel("Amplitude", -1, 0);
        m_blockData->AddChannel("Phase", -1, 5);
        for (int channel = 0; channel < 2; ++channel) {
            m_blockData->SetFrameCount(channel, 3);
            m_blockData->CreateBuffer(channel, 0, 301, 1, 0);
            m_blockData->CreateBuffer(channel, 2, 20, 3, 0);
            WritePattern(*m_blockData->GetBuffer(channel, 0), channel);
            WritePattern(*m_blockData->GetBuffer(channel, 2), channel + 2);
        }
        m_blockData->SelectGroup("Bodeplot");
        m_blockData->SetInfo("StartFrq", CStringValue("160000Hz"));
        m_source = NewPlotView();
    }

    // A data-set view of the block's data at (0, 0), 300 by 350, with a line view of frames 0
    // and 2 in graph mode 1.
    CDataSetView* NewPlotView()
    {
        auto* plot = new CDataSetView(MainFrame(), TRUE, TRUE, FALSE);
        plot->MoveWindow(0, 0, 300, 350);
        plot->SetDataSet(m_blockData.get());
        for (WORD channel : {0, 2}) {
            auto* view = new CBufferView(plot, nullptr);
            view->SetFrame(0);
            view->SetChannel(channel);
            view->SetViewKind(0);
            view->SetLineOperation(0);
            view->SetGraphMode(1);
            plot->AddView(view, nullptr);
        }
        return plot;
    }

public:
    // What the frequency calibration does in one call: a temporary view, a new document with
    // its copy, the temporary view destroyed.
    void OnPlotTimer(CTimerWnd*)
    {
        CDataSetView* plot = NewPlotView();
        if (TessaroView* view = App().NewDocumentView()) {
            view->CopyDataSetView(plot, TRUE);
            view->GetDocument()->SetModifiedFlag(FALSE);
            m_plotted = view;
        }
        plot->DestroyWindow();
    }

    TessaroView* m_plotted = nullptr;

protected:

    void TearDown() override
    {
        if (m_source)
            m_source->DestroyWindow();
        m_blockData.reset();
        TessaroTest::TearDown();
    }

    std::unique_ptr<CDataSet> m_blockData;
    CDataSetView* m_source = nullptr;
};

TEST_F(TessaroViewTest, NewDocumentViewOpensAnEmptyDocumentInTheMainWindow)
{
    const int before = App().GetDocumentCount();
    TessaroView* view = App().NewDocumentView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(App().GetDocumentCount(), before + 1);
    TessaroDoc* doc = view->GetDocument();
    EXPECT_EQ(App().GetDocument(before), doc);
    EXPECT_FALSE(doc->IsModified());
    ASSERT_NE(view->GetDataSetView(), nullptr);
    EXPECT_EQ(view->GetDataSetView()->GetDataSet(), doc->GetDataSet());
    EXPECT_EQ(view->GetParent()->GetParent(), MainFrame()->GetMDIClient());
    // The data-set view covers the view's client area.
    EXPECT_EQ(GetWindowSize(view->GetDataSetView()), GetClientSize(view));
    view->GetParent()->DestroyWindow();
    EXPECT_EQ(App().GetDocumentCount(), before);
}

TEST_F(TessaroViewTest, CopyDataSetViewCopiesDataAndLayoutIntoTheDocument)
{
    TessaroView* view = App().NewDocumentView();
    ASSERT_NE(view, nullptr);
    CWnd* frame = view->GetParent();
    // What the window showed before goes.
    CDataSetView* shown = view->GetDataSetView();
    shown->AddView(new CBufferView(shown, nullptr), nullptr);
    view->GetDocument()->SetModifiedFlag(FALSE);

    view->CopyDataSetView(m_source, TRUE);
    CDataSet* copy = view->GetDocument()->GetDataSet();
    ASSERT_EQ(copy->GetChannelCount(), 2);
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_EQ(copy->GetChannelName(channel), m_blockData->GetChannelName(channel));
        EXPECT_EQ(copy->GetChannelId(channel), m_blockData->GetChannelId(channel));
        EXPECT_EQ(copy->GetFrameCount(channel), 3);
        for (int f : {0, 2}) {
            ASSERT_NE(copy->GetBuffer(channel, f), nullptr);
            EXPECT_EQ(Samples(*copy->GetBuffer(channel, f)), Samples(*m_blockData->GetBuffer(channel, f)));
        }
        EXPECT_EQ(copy->GetBuffer(channel, 1), nullptr);
    }
    ASSERT_EQ(copy->GetEntryCount(), m_blockData->GetEntryCount());
    copy->SelectGroup("Bodeplot");
    EXPECT_EQ(copy->GetInfo("StartFrq"), "160000Hz");
    EXPECT_TRUE(view->GetDocument()->IsModified());

    // The layout: two line views of the source's settings, on the document's own data.
    ASSERT_EQ(shown->GetViewCount(), 2);
    EXPECT_EQ(shown->GetViewAt(1)->GetChannel(), 2);
    EXPECT_EQ(shown->GetViewAt(1)->GetGraphMode(), 1);
    EXPECT_EQ(shown->GetViewAt(0)->GetBuffer(), copy->GetBuffer(0, 0));
    // The document window: its frame around the source's outer size, plus 6.
    CRect expected(0, 0, 300, 350);
    AdjustWindowRectEx(&expected, frame->GetStyle(), FALSE, frame->GetExStyle());
    EXPECT_EQ(GetWindowSize(frame), CSize(expected.Width() + 6, expected.Height() + 6));

    // A copy: later data of the block do not reach it.
    m_blockData->GetBuffer(0, 0)->Fill(7);
    EXPECT_EQ(copy->GetBuffer(0, 0)->GetLine(0)[5], Pattern(0, 5, 0));
    frame->DestroyWindow();
}

TEST_F(TessaroViewTest, CopyWithoutDataKeepsTheDocumentsDataSet)
{
    TessaroView* view = App().NewDocumentView();
    ASSERT_NE(view, nullptr);
    view->CopyDataSetView(m_source, FALSE);
    EXPECT_EQ(view->GetDocument()->GetDataSet()->GetChannelCount(), 0);
    EXPECT_EQ(view->GetDataSetView()->GetViewCount(), 2);
    EXPECT_EQ(view->GetDataSetView()->GetViewAt(0)->GetBuffer(), nullptr);
    EXPECT_TRUE(view->GetDocument()->IsModified());
    view->GetParent()->DestroyWindow();
}

TEST_F(TessaroViewTest, ClosingTheDocumentWindowFreesEverything)
{
    const int views = CDataSetView::GetViewListCount();
    TessaroView* view = App().NewDocumentView();
    ASSERT_NE(view, nullptr);
    view->CopyDataSetView(m_source, TRUE);
    CWnd* frame = view->GetParent();
    const HWND frameHandle = frame->GetSafeHwnd();
    // The copy made the document modified: it asks, and is not saved.
    CMessageBoxResponder answer(IDNO);
    frame->SendMessage(WM_CLOSE);
    EXPECT_EQ(answer.GetCount(), 1);
    EXPECT_FALSE(IsWindow(frameHandle));
    EXPECT_EQ(App().GetDocumentCount(), 0);
    EXPECT_EQ(CDataSetView::GetViewListCount(), views);
    // The source and its data live on; nothing of the document listens to them (the address
    // sanitizer would catch a freed listener here).
    m_blockData->GetBuffer(0, 0)->SetCurLine(0);
    m_blockData->AddChannel("More", -1, 1);
    m_source->DestroyWindow();
    m_source = nullptr;
}
TEST_F(TessaroViewTest, TheDataSetViewsChangesReachTheDocument)
{
    TessaroView* view = App().NewDocumentView();
    ASSERT_NE(view, nullptr);
    CDataSetView* shown = view->GetDataSetView();
    shown->AddView(new CBufferView(shown, nullptr), nullptr);
    EXPECT_TRUE(view->GetDocument()->IsModified());
    shown->SetModified(FALSE);
    EXPECT_FALSE(view->GetDocument()->IsModified());
    view->GetParent()->DestroyWindow();
}

TEST_F(TessaroViewTest, APlotMadeInsideATimerCallbackOpensOneDocument)
{
    CTimerWnd timer;
    timer.SetCallback(CTimerCallback(this, &TessaroViewTest::OnPlotTimer));
    timer.SetInterval(100);
    timer.Start();
    const int views = CDataSetView::GetViewListCount();
    AdvanceClock(100);
    ASSERT_NE(m_plotted, nullptr);
    EXPECT_EQ(App().GetDocumentCount(), 1);
    EXPECT_EQ(CDataSetView::GetViewListCount(), views + 1);
    EXPECT_FALSE(m_plotted->GetDocument()->IsModified());
    ASSERT_EQ(m_plotted->GetDataSetView()->GetViewCount(), 2);
    EXPECT_EQ(m_plotted->GetDataSetView()->GetViewAt(1)->GetBuffer(),
              m_plotted->GetDocument()->GetDataSet()->GetBuffer(0, 2));
    m_plotted->GetParent()->DestroyWindow();
}

TEST_F(TessaroViewTest, DocumentsCloseWithTheMainWindow)
{
    ASSERT_NE(App().NewDocumentView(), nullptr);
    ASSERT_NE(App().NewDocumentView(), nullptr);
    EXPECT_EQ(App().GetDocumentCount(), 2);
    // The source goes with the main window as well.
    m_source = nullptr;
    RestartApplication();
    EXPECT_EQ(App().GetDocumentCount(), 0);
    EXPECT_EQ(CDataSetView::GetViewListCount(), 0);
}
} // namespace
