// Whether two data sets hold the same: channels with their names, ids and frame slots, every
// buffer's shape, dimensions and rows byte for byte, and every info group with its entries.
// A data file keeps the dimensions' numbers as "%g" texts: after a round trip through one they
// are compared as those texts.
#pragma once

#include "core/DataBuffer.h"
#include "core/DataSet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Flattens the info groups into one list, a "[group]" line followed by one "name=value" line per
// entry, so two sets can be compared with a single EXPECT_EQ. Group order and entry order count as
// well as the texts. Each group has to be selected before its entries are read, and the last one
// stays selected afterwards.
inline std::vector<std::string> InfoTexts(CDataSet& set)
{
    std::vector<std::string> texts;
    for (int g = 0; g < set.GetGroupCount(); ++g) {
        const CString group = set.GetGroupName(g);
        set.SelectGroup(group);
        texts.push_back("[" + std::string(group.GetString()) + "]");
        for (int i = 0; i < set.GetInfoCount(); ++i)
            texts.push_back(std::string(set.GetInfoName(i).GetString()) + "=" + set.GetInfoValue(i).GetString());
    }
    return texts;
}

// "%g" keeps six significant digits, so 1.2345678 and 1.2345679 both become "1.23457" and count as
// equal.
inline std::string AsFileText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The counts and sizes are asserted because the loops below use them as bounds for both sets. A
// failed ASSERT leaves only this function, so the calling test runs on. The throughFile flag
// loosens just the dimensions' minimum and range; names, units, rows and infos must match exactly
// either way.
inline void ExpectSameDataSet(CDataSet& actual, CDataSet& wanted, bool throughFile = false)
{
    auto same = [throughFile](double a, double w) { return throughFile ? AsFileText(a) == AsFileText(w) : a == w; };
    ASSERT_EQ(actual.GetChannelCount(), wanted.GetChannelCount());
    for (int c = 0; c < wanted.GetChannelCount(); ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        EXPECT_EQ(actual.GetChannelName(c), wanted.GetChannelName(c));
        EXPECT_EQ(actual.GetChannelId(c), wanted.GetChannelId(c));
        ASSERT_EQ(actual.GetFrameCount(c), wanted.GetFrameCount(c));
        for (int f = 0; f < wanted.GetFrameCount(c); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const CDataBuffer* a = actual.GetBuffer(c, f);
            const CDataBuffer* w = wanted.GetBuffer(c, f);
            // Both slots are empty or both are filled, so testing w alone is enough to protect a
            // as well.
            ASSERT_EQ(a == nullptr, w == nullptr);
            if (!w)
                continue;
            EXPECT_EQ(actual.GetValueName(c, f), wanted.GetValueName(c, f));
            ASSERT_EQ(a->GetPoints(), w->GetPoints());
            ASSERT_EQ(a->GetLines(), w->GetLines());
            for (WORD dim = 0; dim < 3; ++dim) {
                EXPECT_EQ(a->GetDimName(dim), w->GetDimName(dim)) << dim;
                EXPECT_EQ(a->GetDimUnit(dim), w->GetDimUnit(dim)) << dim;
                EXPECT_TRUE(same(a->GetDimMin(dim), w->GetDimMin(dim))) << dim << ": " << a->GetDimMin(dim);
                EXPECT_TRUE(same(a->GetDimRange(dim), w->GetDimRange(dim))) << dim << ": " << a->GetDimRange(dim);
            }
            // Differing rows are counted so that a bad buffer gives one failure with a number, not
            // one per row.
            int differing = 0;
            for (WORD line = 0; line < w->GetLines(); ++line) {
                const std::vector<signed char> ra(a->GetLine(line), a->GetLine(line) + a->GetPoints());
                const std::vector<signed char> rw(w->GetLine(line), w->GetLine(line) + w->GetPoints());
                differing += ra != rw ? 1 : 0;
            }
            EXPECT_EQ(differing, 0) << "rows differ";
        }
    }
    EXPECT_EQ(InfoTexts(actual), InfoTexts(wanted));
}
