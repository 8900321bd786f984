// The line tools on a document's image: the cross-section's live profile (corner to corner,
// too short, following the source view) and its document; every data tool ending with its
// window in the middle of a drag; line roughness of the default line and of a short one, stored
// into the profile's document; the levelled copy of the line-level tool.
#include "core/BaseWnd.h"
#include "core/ByteRange.h"
#include "platform/MessageBox.h"
#include "tests/tools/DocumentToolFixture.h"
#include "tools/AreaRoughnessTool.h"
#include "tools/CrossSectionTool.h"
#include "tools/CutOutAreaTool.h"
#include "tools/LineLevelTool.h"
#include "tools/LineMarker.h"
#include "tools/LineRoughnessTool.h"

#include <functional>
#include <vector>

namespace
{
class LineToolsTest : public DocumentToolFixture
{
protected:
    // The section display's profile.
    static std::vector<int> Profile()
    {
        std::vector<int> samples;
        CBufferView* section = ToolInfo()->GetSectionView();
        const CDataBuffer* profile = section ? section->GetDataSet()->GetBuffer(0, 0) : nullptr;
        // No section display or no buffer gives an empty list, so a test that expects 89 zeros
        // also proves that the profile exists.
        if (!profile)
            return samples;
        for (int i = 0; i < profile->GetPoints(); ++i)
            samples.push_back(profile->GetLine(0)[i]);
        return samples;
    }
    // The samples met on the way from corner (0, 0) to (63, 63) of a 64 x 64 image. The length is
    // 63 * 1.414 = 89.1, hence 89 samples; index 88 reaches 63 exactly, and index 44 gives 2772 /
    // 88 = 31.5, cut to 31.
    static std::vector<int> Diagonal(const std::function<int(int, int)>& sample)
    {
        std::vector<int> samples;
        for (int i = 0; i < 89; ++i)
            samples.push_back(sample(63 * i / 88, 63 * i / 88));
        return samples;
    }
    template <class TTool>
    TTool* Start()
    {
        // The area takes the tool over; nothing here deletes it, and the pointer is good only
        // until the tool ends.
        auto* tool = new TTool;
        Area()->SetTool(tool);
        return tool;
    }
    // The line set on the marker and shown, as a committed drag leaves it.
    static void SetLine(CLineMarker* marker, CPoint start, CPoint end)
    {
        marker->SetStart(start.x, start.y);
        marker->SetEnd(end.x, end.y);
        marker->Show();
    }
};

TEST_F(LineToolsTest, CrossSectionRunsCornerToCornerAndZeroWhenTooShort)
{
    auto* tool = Start<CCrossSectionTool>();
    ASSERT_NE(ToolInfo()->GetSectionView(), nullptr);
    tool->GetMarker()->SetStart(0, 64);
    tool->GetMarker()->SetEnd(63, 1);
    EXPECT_EQ(Profile(), Diagonal(SampleP));
    // 63 steps of 0.1 um on both axes: 6.3 * 1.414 = 8.91.
    EXPECT_EQ(std::string(ToolInfo()->GetInfo1Text().GetString()), "8.91um");
    EXPECT_EQ(std::string(ToolInfo()->GetInfo2Text().GetString()), "126nm");

    // One and a half samples: zeros, the size kept.
    tool->GetMarker()->SetEnd(1, 63);
    EXPECT_EQ(Profile(), std::vector<int>(89, 0));
}

TEST_F(LineToolsTest, CrossSectionFollowsTheSourceView)
{
    // A second channel and a second frame of the first, each with samples of their own.
    m_data->AddChannel("Error", -1, 1);
    m_data->SetFrameCount(1, 1);
    m_data->CreateBuffer(1, 0, 64, 64, 0);
    // The two extra buffers differ along the diagonal, one rising from -40 and one falling from
    // 20, so a profile shows which buffer it was read from.
    FillImage(*m_data->GetBuffer(1, 0), [](int x, int) { return x - 40; });
    m_data->SetFrameCount(0, 2);
    m_data->CreateBuffer(0, 1, 64, 64, 0);
    FillImage(*m_data->GetBuffer(0, 1), [](int, int y) { return 20 - y; });
    SetHeightDimensions(*m_data->GetBuffer(1, 0));
    SetHeightDimensions(*m_data->GetBuffer(0, 1));

    auto* tool = Start<CCrossSectionTool>();
    tool->GetMarker()->SetStart(0, 64);
    tool->GetMarker()->SetEnd(63, 1);
    ASSERT_EQ(Profile(), Diagonal(SampleP));

    // Buffer (1, 0) is the one read at frame 1, buffer (0, 1) the one read at channel 1.
    m_source->SetFrame(1);
    EXPECT_EQ(Profile(), Diagonal([](int x, int) { return x - 40; }));
    // The frame goes back to 0 first, because no buffer was created for frame 1 of channel 1.
    m_source->SetFrame(0);
    m_source->SetChannel(1);
    EXPECT_EQ(Profile(), Diagonal([](int, int y) { return 20 - y; }));
    m_source->SetChannel(0);
    ASSERT_EQ(Profile(), Diagonal(SampleP));

    // No operation reads zeros; a levelling its rows.
    m_source->SetLineOperation(0xFFFF);
    EXPECT_EQ(Profile(), std::vector<int>(89, 0));
    // Plane levels every row of P to zero, so these zeros are a computed result; going back to raw
    // shows that the stored samples weren't changed.
    m_source->SetLineOperation(CLineOperationList::kPlane);
    EXPECT_EQ(Profile(), std::vector<int>(89, 0));
    m_source->SetLineOperation(CLineOperationList::kRaw);
    ASSERT_EQ(Profile(), Diagonal(SampleP));

    // A new Z range: the display takes it and the profile is read again.
    FillImage(*m_buffer, [](int, int) { return 7; });
    // No SetDataChanged follows the fill, so it is the range change that has to make the tool read
    // the buffer again and find the sevens.
    m_source->SetZRange(CByteRange(-50, 50));
    EXPECT_EQ(Profile(), std::vector<int>(89, 7));
    EXPECT_EQ(ToolInfo()->GetSectionView()->GetZRange().GetMin(), -50);
    EXPECT_EQ(ToolInfo()->GetSectionView()->GetZRange().GetMax(), 50);
}

TEST_F(LineToolsTest, ClosingTheSourceEndsEveryDataTool)
{
    // Each tool on a copy of the image in a window of its own, which is then closed.
    const std::function<CTool*()> tools[] = {
        [] { return new CCrossSectionTool; }, [] { return new CLineRoughnessTool; },
        [] { return new CAreaRoughnessTool; }, [] { return new CCutOutAreaTool; },
        [] { return new CLineLevelTool; },
    };
    for (const auto& make : tools) {
        TessaroView* copy = App().NewDocumentView();
        ASSERT_NE(copy, nullptr);
        copy->CopyDataSetView(m_set, TRUE);
        Pump();
        CBufferView* view = copy->GetDataSetView()->GetFirstView();
        ASSERT_NE(view, nullptr);
        CViewArea* area = view->GetView()->GetArea();
        CTool* tool = make();
        // The type is read now because the tool is gone once its window has closed, and the
        // messages below still need it.
        const int type = tool->GetType();
        area->SetTool(tool);
        // A press and a move without a release: the drag is still running when the window goes.
        SimulateMouse(area, WM_LBUTTONDOWN, CPoint(10, 50));
        SimulateMouse(area, WM_MOUSEMOVE, CPoint(50, 12), MK_LBUTTON);
        copy->GetDocument()->SetModifiedFlag(FALSE);
        copy->GetParent()->DestroyWindow();
        Pump();
        EXPECT_EQ(ToolInfo()->GetSectionView(), nullptr) << type;
        EXPECT_TRUE(ToolInfo()->IsCleared()) << type;
        EXPECT_EQ(Results()->GetView(), nullptr) << type;
        EXPECT_EQ(NewDocument(), nullptr) << type;
    }
}

TEST_F(LineToolsTest, CrossSectionOpensTheProfileAsADocument)
{
    auto* tool = Start<CCrossSectionTool>();
    SetLine(tool->GetMarker(), CPoint(0, 64), CPoint(63, 1));
    // These three settings are checked again on the profile's view below, which takes them over
    // from the source view.
    m_source->SetViewMode(1);
    m_source->SetViewSize(100);
    m_source->SetGraphMode(1);
    Pump();
    CDataSet* data = ApplyByDoubleClick(CPoint(40, 12));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetChannelName(0), "CrossSection");
    ASSERT_EQ(data->GetGroupCount(), 3);
    EXPECT_EQ(data->GetGroupName(0), "Section");
    EXPECT_EQ(data->GetGroupName(1), "Scan");
    EXPECT_EQ(data->GetGroupName(2), "Sample");
    data->SelectGroup("Section");
    ASSERT_EQ(data->GetInfoCount(), 2);
    EXPECT_EQ(data->GetInfoName(0), "SectionLen");
    EXPECT_EQ(data->GetInfoValue(0).GetString(), CString("8.91um"));
    EXPECT_EQ(data->GetInfoName(1), "SectionRange");
    EXPECT_EQ(data->GetInfoValue(1).GetString(), CString("254nm"));
    const CDataBuffer* profile = data->GetBuffer(0, 0);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->GetPoints(), 89);
    EXPECT_EQ(profile->GetLine(0)[88], 63);
    CBufferView* shown = NewDocument()->GetDataSetView()->GetFirstView();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetViewKind(), CViewTypes::kLineView);
    EXPECT_EQ(shown->GetGraphMode(), 1);
    EXPECT_EQ(shown->GetViewMode(), 1);
    EXPECT_EQ(shown->GetViewSize(), 100);
    EXPECT_EQ(ToolInfo()->GetSectionView(), nullptr);
}

TEST_F(LineToolsTest, LineRoughnessOfTheDefaultLineAndOfAShortOne)
{
    FillImage(*m_buffer, SampleQ);
    m_buffer->SetDataChanged();
    Pump();
    auto* tool = Start<CLineRoughnessTool>();
    // The default line spans the full width at half height and drops by one pixel, from (0, 32) to
    // (64, 33).
    EXPECT_EQ(tool->GetMarker()->GetStart(), CPoint(0, 32));
    EXPECT_EQ(tool->GetMarker()->GetEnd(), CPoint(64, 33));
    std::vector<int> row;
    for (int x = 0; x < 64; ++x)
        row.push_back(SampleQ(x, 0));
    EXPECT_EQ(Profile(), row);
    EXPECT_EQ(Results()->GetResultTitle(), "Line Roughness");
    EXPECT_EQ(Results()->GetView(), m_set);
    EXPECT_EQ(ResultRows(), kLineRowsOfQ);

    // Four samples are too few.
    Drag(CPoint(10, 20), CPoint(14, 20));
    // Unlike the cross-section's short line, which gives zeros in the old size, this profile
    // shrinks to its 4 samples, and a single message replaces the results.
    EXPECT_EQ(Profile().size(), 4u);
    EXPECT_EQ(ResultRows(), (Rows{{"No valid line selected", ""}}));
}

TEST_F(LineToolsTest, LineRoughnessStoresIntoTheProfileDocument)
{
    FillImage(*m_buffer, SampleQ);
    m_buffer->SetDataChanged();
    Start<CLineRoughnessTool>();
    CDataSet* data = ApplyByDoubleClick(CPoint(40, 12));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetChannelName(0), "CrossSection");
    EXPECT_EQ(data->GetGroupName(0), "Line Roughness");
    EXPECT_EQ(data->GetGroupInfo("Line Roughness", "Ra").GetString(), CString("100nm"));
    // 64 pixels across and 1 down at 0.1 um each: the root of 6.4 * 6.4 + 0.1 * 0.1 is 6.4008,
    // shown as 6.401.
    EXPECT_EQ(data->GetGroupInfo("Line Roughness", "Length").GetString(), CString("6.401um"));
    EXPECT_EQ(data->FindGroup("Section"), -1);
    EXPECT_EQ(m_data->FindGroup("Line Roughness"), -1);
    EXPECT_EQ(Results()->GetResultTitle(), "Result");
    EXPECT_TRUE(Results()->GetRows().empty());
}

TEST_F(LineToolsTest, LineLevelOpensTheLevelledCopy)
{
    FillImage(*m_buffer, [](int x, int y) { return x - 32 + (y == 0 || y == 63 ? 0 : (y % 2 ? 1 : -1) * (1 + y % 20)); });
    m_buffer->SetDataChanged();
    auto* tool = Start<CLineLevelTool>();
    EXPECT_EQ(ToolInfo()->GetInfo1Label(), "Length");
    EXPECT_EQ(ToolInfo()->GetInfo2Label(), "DeltaZ");
    SetLine(tool->GetMarker(), CPoint(32, 64), CPoint(32, 1));
    const CDataSet* data = ApplyByDoubleClick(CPoint(50, 12));
    ASSERT_NE(data, nullptr);
    // The measured data set's groups, the running tool's readout among them.
    EXPECT_EQ(data->GetChannelName(0), "Topography");
    ASSERT_EQ(data->GetGroupCount(), 3);
    EXPECT_EQ(data->GetGroupName(0), "Tool");
    EXPECT_EQ(data->GetGroupInfo("Tool", "Length").GetString(), CString("6.3um"));
    EXPECT_EQ(data->GetGroupName(1), "Scan");
    EXPECT_EQ(data->GetGroupName(2), "Sample");
    const CDataBuffer* levelled = data->GetBuffer(0, 0);
    ASSERT_NE(levelled, nullptr);
    for (WORD y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(levelled->GetLine(y)[x], x - 32) << y << " " << x;
    CBufferView* shown = NewDocument()->GetDataSetView()->GetFirstView();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetLineOperation(), CLineOperationList::kRaw);
    EXPECT_EQ(shown->GetZRange().GetMin(), shown->GetAutoZRange().GetMin());
    EXPECT_EQ(shown->GetZRange().GetMax(), shown->GetAutoZRange().GetMax());
}

TEST_F(LineToolsTest, LineLevelAlongAScanLineGivesTheRawCopy)
{
    m_source->SetLineOperation(CLineOperationList::kPlane);
    auto* tool = Start<CLineLevelTool>();
    // Rows 30 and 31 are neighbouring lines, fewer than two apart, so nothing is levelled and the
    // copy must hold the raw samples, not the zeros that the view's Plane operation gives.
    SetLine(tool->GetMarker(), CPoint(2, 30), CPoint(60, 31));
    const CDataSet* data = ApplyByDoubleClick(CPoint(50, 12));
    ASSERT_NE(data, nullptr);
    const CDataBuffer* copy = data->GetBuffer(0, 0);
    ASSERT_NE(copy, nullptr);
    for (WORD y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(copy->GetLine(y)[x], SampleP(x, y)) << y << " " << x;

    ClearBeepLog();
    // A tool never set on an area has nothing to level: Apply refuses with one beep. The log is
    // cleared first so that beeps from the steps above don't count.
    CLineLevelTool unattached;
    EXPECT_FALSE(unattached.Apply());
    EXPECT_EQ(GetBeepLog().size(), 1u);
}
} // namespace
