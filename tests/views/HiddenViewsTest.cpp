// Views in a hidden window put their drawing off and, when the window shows, show what the same
// views shown all along show: curves, the cleared image area and the caption.
#include "tests/views/ViewFixture.h"

#include "platform/InputSimulation.h"
#include "views/DataView.h"
#include "views/ViewArea.h"
#include "views/ViewTypes.h"

#include <array>
#include <vector>

namespace
{
class HiddenViewsTest : public ViewFixture
{
protected:
    static constexpr WORD kPoints = 65;
    static constexpr std::array<WORD, 3> kKinds = {CViewTypes::kLineView, CViewTypes::kDualLineView,
                                                   CViewTypes::kTopView};

    // The same views over the data set in a hidden window and in a shown one.
    struct SViews
    {
        CDataSetView* set = nullptr;
        std::array<CBufferView*, 3> views{};
    };

    void SetUp() override
    {
        ViewFixture::SetUp();
        MakeDataSet(kPoints, 4);
        ASSERT_TRUE(m_hiddenHost.Create(nullptr, "hidden", WS_POPUP, CRect(0, 0, 800, 700), nullptr, 0));
        m_hidden = MakeViews(&m_hiddenHost);
        m_shown = MakeViews(ShownHost());
        PaintPending();
    }
    void TearDown() override
    {
        m_hiddenHost.DestroyWindow();
        ViewFixture::TearDown();
    }

    SViews MakeViews(CWnd* host)
    {
        SViews views;
        views.set = new CDataSetView(host, TRUE, TRUE, FALSE);
        views.set->Resize(700, 600);
        views.set->SetDataSet(m_dataSet.get());
        for (size_t i = 0; i < kKinds.size(); ++i)
            views.views[i] = AddLineView(views.set, 128, kKinds[i]);
        views.set->ShowWindow(SW_SHOW);
        return views;
    }

    void Write(int channel, WORD line, signed char value, std::vector<std::pair<int, signed char>> except = {})
    {
        std::vector<signed char> row(kPoints, value);
        for (auto [index, sample] : except)
            row[static_cast<size_t>(index)] = sample;
        m_dataSet->GetBuffer(channel, 0)->SetLine(line, row.data());
    }

    // The data changes a scan brings, each followed by what the shown views paint.
    void RunAScan()
    {
        for (WORD line = 0; line < 4; ++line) {
            Write(0, line, static_cast<signed char>(20 * line - 40), {{7, 127}, {8, -128}});
            Write(1, line, static_cast<signed char>(30 - 10 * line));
            PaintPending();
        }
        m_dataSet->GetBuffer(0, 0)->SetCurLine(1);
        // Another line operation: other curves, another caption.
        for (SViews* views : {&m_hidden, &m_shown})
            views->views[0]->SetLineOperation(1);
        PaintPending();
    }

    static CWnd* Area(CBufferView* view) { return view->GetView()->GetArea(); }

    CWnd m_hiddenHost;
    SViews m_hidden;
    SViews m_shown;
};

TEST_F(HiddenViewsTest, HiddenViewsOweTheirDrawingAndShowWhatShownViewsShow)
{
    RunAScan();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(IsDrawingOwed(Area(m_hidden.views[i]))) << i;
        EXPECT_FALSE(IsDrawingOwed(Area(m_shown.views[i]))) << i;
    }
    EXPECT_TRUE(IsDrawingOwed(m_hidden.views[0]));     // the caption

    // Shown, before any paint: the curves and the captions are there already.
    m_hiddenHost.ShowWindow(SW_SHOWNA);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(GetWindowImage(Area(m_hidden.views[i])), GetWindowImage(Area(m_shown.views[i]))) << i;
    const CRect caption = m_shown.views[0]->GetCaptionRect();
    const SRgbImage hiddenView = GetWindowImage(m_hidden.views[0]);
    const SRgbImage shownView = GetWindowImage(m_shown.views[0]);
    for (int y = caption.top; y < caption.bottom; ++y)
        for (int x = caption.left; x < caption.right; ++x)
            ASSERT_EQ(hiddenView.At(x, y), shownView.At(x, y)) << x << "," << y;
    PaintPending();
    for (size_t i = 0; i < kKinds.size(); ++i)
        EXPECT_EQ(GetWindowImage(m_hidden.views[i]), GetWindowImage(m_shown.views[i])) << i;
}

TEST_F(HiddenViewsTest, AHiddenAreaWithoutDataOwesTheClearedFace)
{
    RunAScan();
    m_dataSet->GetBuffer(0, 0)->Fill(0);
    m_dataSet->GetBuffer(1, 0)->Fill(0);
    PaintPending();
    for (size_t i = 0; i < kKinds.size(); ++i)
        EXPECT_TRUE(IsDrawingOwed(Area(m_hidden.views[i]))) << i;
    m_hiddenHost.ShowWindow(SW_SHOWNA);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(GetWindowImage(Area(m_hidden.views[i])), GetWindowImage(Area(m_shown.views[i]))) << i;
    // A view shown again draws at once.
    Write(0, 2, 90);
    EXPECT_FALSE(IsDrawingOwed(Area(m_hidden.views[0])));
    PaintPending();
    for (size_t i = 0; i < kKinds.size(); ++i)
        EXPECT_EQ(GetWindowImage(m_hidden.views[i]), GetWindowImage(m_shown.views[i])) << i;
}
} // namespace
