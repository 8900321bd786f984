#include "app/EventTraceDlg.h"

#include <gtest/gtest.h>

namespace
{
TEST(EventTraceDlgTest, StartsEmptyWithEveryCategoryShown)
{
    CEventTraceDlg dlg(nullptr);
    EXPECT_EQ(dlg.GetMask(), 255);
    EXPECT_EQ(dlg.GetLineCount(), 0);
    EXPECT_EQ(dlg.GetParent(), nullptr);
}

// The masks the five category switches give: 1 is always part of them.
TEST(EventTraceDlgTest, LineIsListedWhenAnyOfItsCategoryBitsIsShown)
{
    constexpr BYTE kAll = 1 | 2 | 4 | 8 | 16 | 32;
    struct SCase
    {
        BYTE mask;
        UINT traceClass;
        bool listed;
    };
    const SCase cases[] = {
        {255, 1, true}, {255, 2, true}, {255, 6, true}, {255, 0, false}, {255, 256, false},
        {kAll & ~2, 1, true}, {kAll & ~2, 2, false}, {kAll & ~2, 6, true},      // "Attributs" off
        {kAll & ~4, 6, true},                                                  // "Commands" off
        {kAll & ~(2 | 4), 6, false}, {kAll & ~(2 | 4), 1, true},                // both off
        {0, 1, true}, {0, 2, false},                                           // 1 stays in the mask
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << int(c.mask) << ", class " << c.traceClass);
        CEventTraceDlg dlg(nullptr);
        dlg.SetMask(c.mask);
        EXPECT_EQ(dlg.GetMask(), c.mask | 1);
        dlg.AddLine("Attr: x", c.traceClass);
        EXPECT_EQ(dlg.GetLineCount(), c.listed ? 1 : 0);
    }
}

TEST(EventTraceDlgTest, KeepsLinesWithTheirClassesInOrderUntilCleared)
{
    CEventTraceDlg dlg(nullptr);
    dlg.AddLine("Job: 1", 1);
    dlg.AddLine("Attr: 2", 2);
    dlg.SetMask(1);                      // later lines only
    dlg.AddLine("Cmd : 3", 4);
    dlg.AddLine("Evnt: 4", 33);
    ASSERT_EQ(dlg.GetLineCount(), 3);
    EXPECT_EQ(dlg.GetLines()[0].text, "Job: 1");
    EXPECT_EQ(dlg.GetLines()[1].text, "Attr: 2");
    EXPECT_EQ(dlg.GetLines()[1].traceClass, 2u);
    EXPECT_EQ(dlg.GetLines()[2].text, "Evnt: 4");
    EXPECT_EQ(dlg.GetLines()[2].traceClass, 33u);
    dlg.Clear();
    EXPECT_EQ(dlg.GetLineCount(), 0);
    dlg.AddLine("Job: 5", 1);
    EXPECT_EQ(dlg.GetLineCount(), 1);
}
} // namespace
