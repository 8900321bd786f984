// The rectangle tools on the image P in a document: area roughness published at once, on every
// release and for invalid rectangles, stored and reset; the cut-out of both tools into a new
// document (exact samples, square with Shift, one row refused, raw under a levelling, channel and
// groups), and the beep without an area.
#include "core/BaseWnd.h"
#include "platform/MessageBox.h"
#include "tests/tools/DocumentToolFixture.h"
#include "tools/AreaRoughnessTool.h"
#include "tools/CutOutAreaTool.h"
#include "tools/RectMarker.h"

#include <cstring>

namespace
{
class AreaToolsTest : public DocumentToolFixture
{
protected:
    // The one buffer of the document opened last, which must be a new one.
    CDataBuffer* CutBuffer() const
    {
        TessaroView* view = NewDocument();
        if (!view)
            return nullptr;
        const CDataSet* data = view->GetDocument()->GetDataSet();
        EXPECT_EQ(data->GetChannelName(0), "Topography");
        EXPECT_EQ(data->GetGroupName(0), "Scan");
        EXPECT_EQ(data->GetGroupName(1), "Sample");
        return data->GetBuffer(0, 0);
    }
    // Points x0 .. of lines y0 .. of the fixture's image, raw.
    void ExpectCut(const CDataBuffer* cut, int x0, int y0, int points, int lines) const
    {
        ASSERT_NE(cut, nullptr);
        ASSERT_EQ(cut->GetPoints(), points);
        ASSERT_EQ(cut->GetLines(), lines);
        for (WORD y = 0; y < lines; ++y)
            ASSERT_EQ(std::memcmp(cut->GetLine(y), m_buffer->GetLine(static_cast<WORD>(y0 + y)) + x0, points), 0) << y;
    }
};

TEST_F(AreaToolsTest, AreaRoughnessIsPublishedAtOnceAndOnEveryRelease)
{
    Area()->SetTool(new CAreaRoughnessTool);
    EXPECT_EQ(Results()->GetResultTitle(), "Area Roughness");
    EXPECT_EQ(Results()->GetView(), m_set);
    EXPECT_EQ(ResultRows(), kAreaRowsOfP);
    EXPECT_EQ(ToolInfo()->GetInfo1Label(), "Width");
    EXPECT_EQ(ToolInfo()->GetInfo2Label(), "Height");

    // Levelled to a plane, the image is flat: a click off the grips publishes it again.
    m_source->SetLineOperation(CLineOperationList::kPlane);
    ASSERT_NE(Area()->GetTool(), nullptr);
    SimulateClick(Area(), CPoint(20, 44));
    EXPECT_EQ(ResultRows(), (Rows{{"Area", "40.96um^2"},
                                 {"Sa", "0nm"},
                                 {"Sq", "0nm"},
                                 {"Sy", "0nm"},
                                 {"Sp", "0nm"},
                                 {"Sv", "0nm"},
                                 {"Sm", "0nm"}}));

    // One point by three lines is too few.
    Drag(CPoint(10, 10), CPoint(11, 13));
    EXPECT_EQ(ResultRows(), (Rows{{"No valid area selected", ""}}));
    // The drag showed the rectangle's size.
    EXPECT_EQ(std::string(ToolInfo()->GetInfo1Text().GetString()), "0.1um");
    EXPECT_EQ(std::string(ToolInfo()->GetInfo2Text().GetString()), "0.3um");

    // A right click ends the tool: the panel follows nothing and is empty.
    SimulateMouse(Area(), WM_RBUTTONDOWN, CPoint(30, 30));
    SimulateMouse(Area(), WM_RBUTTONUP, CPoint(30, 30));
    EXPECT_EQ(Area()->GetTool(), nullptr);
    EXPECT_EQ(Results()->GetResultTitle(), "Result");
    EXPECT_TRUE(Results()->GetRows().empty());
    EXPECT_EQ(Results()->GetView(), nullptr);
    EXPECT_EQ(NewDocument(), nullptr);
}

TEST_F(AreaToolsTest, AreaRoughnessStoresAndCutsOutOnADoubleClick)
{
    Area()->SetTool(new CAreaRoughnessTool);
    Results()->Store();
    EXPECT_EQ(m_data->GetGroupName(0), "Area Roughness");
    EXPECT_EQ(m_data->GetGroupInfo("Area Roughness", "Sq").GetString(), CString("26.1nm"));
    m_data->RemoveGroup("Area Roughness");

    Drag(CPoint(8, 8), CPoint(24, 40));
    EXPECT_EQ(ResultRows().front(), (std::pair<std::string, std::string>{"Area", "5.12um^2"}));
    SimulateDoubleClick(Area(), CPoint(50, 50));
    EXPECT_EQ(Area()->GetTool(), nullptr);
    ExpectCut(CutBuffer(), 8, 24, 16, 32);
    EXPECT_EQ(NewDocument()->GetDataSetView()->GetViewCount(), 1);
    EXPECT_EQ(Results()->GetResultTitle(), "Result");
    EXPECT_TRUE(Results()->GetRows().empty());
}

TEST_F(AreaToolsTest, CutOutTakesTheMarkedSamples)
{
    // Raw samples even under a levelling; "Size:" follows the drag.
    m_source->SetLineOperation(CLineOperationList::kPlane);
    Area()->SetTool(new CCutOutAreaTool);
    EXPECT_EQ(ToolInfo()->GetInfo1Label(), "Size");
    Drag(CPoint(8, 8), CPoint(24, 40));
    EXPECT_EQ(std::string(ToolInfo()->GetInfo1Text().GetString()), "1.6um");
    SimulateDoubleClick(Area(), CPoint(50, 50));
    EXPECT_EQ(Area()->GetTool(), nullptr);
    ExpectCut(CutBuffer(), 8, 24, 16, 32);
    CBufferView* shown = NewDocument()->GetDataSetView()->GetViewAt(0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetLineOperation(), CLineOperationList::kPlane);
}

TEST_F(AreaToolsTest, CutOutSquareWithShiftAndNothingForOneRow)
{
    // 64 points by 32 lines on the 64-pixel area: a square of 16 pixels holds 16 by 8 samples.
    m_buffer->Resize(64, 32, 0);
    FillImage(*m_buffer, SampleP);
    m_buffer->SetDataChanged();
    Pump();
    ASSERT_EQ(GetClientSize(Area()), CSize(64, 64));
    Area()->SetTool(new CCutOutAreaTool);
    Drag(CPoint(8, 8), CPoint(24, 24), MK_SHIFT);
    ASSERT_TRUE(static_cast<CCutOutAreaTool*>(Area()->GetTool())->GetMarker()->IsSquareDrag());
    SimulateDoubleClick(Area(), CPoint(50, 50));
    ExpectCut(CutBuffer(), 8, 20, 8, 8);
}

TEST_F(AreaToolsTest, OneRowMakesNoDocumentAndNoAreaBeeps)
{
    Area()->SetTool(new CCutOutAreaTool);
    Drag(CPoint(8, 8), CPoint(24, 9));
    SimulateDoubleClick(Area(), CPoint(50, 50));
    EXPECT_EQ(Area()->GetTool(), nullptr);
    EXPECT_EQ(NewDocument(), nullptr);

    ClearBeepLog();
    CCutOutAreaTool unattached;
    EXPECT_FALSE(unattached.Apply());
    EXPECT_EQ(GetBeepLog(), (std::vector<UINT>{CTool::kRefusedBeep}));
}
} // namespace
