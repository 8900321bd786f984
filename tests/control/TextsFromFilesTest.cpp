// Texts longer than a text value holds, from workspaces and calibration files: each is cut to
// 65535 characters where it is read, so no length query of a text value ever meets a longer
// one (a build with assertions would stop there), and what follows reads as before.
#include "control/ScanHeadCalibration.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "tests/core/TestPanel.h"
#include "tests/support/FileBytes.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{
constexpr size_t kCut = CStringValue::kMaxLength;

// length characters of a pattern that shows where a text was cut.
std::string Filler(size_t length)
{
    std::string text;
    text.reserve(length);
    for (size_t i = 0; i < length; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

// text lengthened to length characters with what no reader of it takes.
std::string PaddedTo(std::string text, size_t length, char pad)
{
    text.resize(length, pad);
    return text;
}

class TextsFromFilesTest : public PanelFrameTest
{
protected:
    static BOOL ReadPanels(CPanelManager& manager, const std::string& bytes)
    {
        WriteFileBytes("long.tqw", bytes);
        CProfileSection profile(CStringValue("long.tqw"));
        return manager.ReadIni(&profile, "S", TRUE);
    }

};

TEST_F(TextsFromFilesTest, EachIsCutAtTheLengthOfATextValue)
{
    for (const size_t length : {size_t{65535}, size_t{65536}, size_t{70000}}) {
        SCOPED_TRACE(length);
        const size_t kept = std::min(length, kCut);

        // A profile key and a profile value: the cache holds them cut, the next key as it is.
        {
            const std::string key = Filler(length);
            const std::string value = Filler(length);
            WriteFileBytes("long.ini", "[S]\r\n" + key + "=1\r\nKey=" + value + "\r\nNext=2\r\n");
            CProfileSection profile(CStringValue("long.ini"));
            profile.SetSection("S");
            ASSERT_EQ(profile.GetEntryCount(), 3);
            EXPECT_EQ(profile.GetKeyAt(0).GetLength(), kept);
            EXPECT_EQ(profile.GetKeyAt(0).GetCString().Str(), key.substr(0, kept));
            const CStringValue read = profile.GetValue("Key");
            EXPECT_EQ(read.GetLength(), kept);
            EXPECT_EQ(read.GetCString().Str(), value.substr(0, kept));
            EXPECT_EQ(profile.GetValue("Next"), "2");
        }

        // A panel position: the corner its numbers give, whatever follows them.
        {
            CPanelManager manager;
            CTestPanel* panel = new CTestPanel(&manager, 1);
            EXPECT_TRUE(ReadPanels(manager, "[S]\r\nPanelCount=1\r\nPanel0=1\r\n[Panel0-1]\r\nPanelPos=" +
                                                PaddedTo("120,80", length, 'x') + "\r\n"));
            CRect rect;
            panel->GetWindowRect(&rect);
            EXPECT_EQ(rect.TopLeft(), CPoint(120, 80));
        }

        // The collected error text of refused panel sections: kept up to the length of a text
        // value, the rest dropped.
        {
            CPanelManager manager;
            CTestPanel* one = new CTestPanel(&manager, 1);
            CTestPanel* two = new CTestPanel(&manager, 2);
            const std::string first = Filler(40000);
            const std::string second = Filler(length - first.size() - 1);
            one->readError = CString(first);
            two->readError = CString(second);
            EXPECT_FALSE(ReadPanels(manager, "[S]\r\nPanelCount=3\r\nPanel0=1\r\nPanel1=2\r\nPanel2=1\r\n"));
            const CStringValue error = manager.TakeLastError();
            EXPECT_EQ(error.GetLength(), kept);
            EXPECT_EQ(error.GetCString().Str(), (first + "\n" + second + "\n" + first).substr(0, kept));
        }

        // A calibration's signal entry, read as cut, so its values still count; and its serial
        // number, kept cut.
        {
            CScanHeadCalibration calibration;
            calibration.SetInputSignal(1, CSignal(1, "Channel1", "ZOutput", "um", 10.0, 0.0));
            const std::string serial = Filler(length);
            WriteFileBytes("long.tqh", "[MicroscopeCalibration]\r\nVersion=2\r\nHeadTyp=AFM\r\nScanFit=Pomfit\r\n"
                                       "SerialNo=" + serial + "\r\nInCount=1\r\nIn0=" +
                                           PaddedTo("1,Channel1,Height,nm,5000,0,", length, 'x') + "\r\n");
            CProfileSection profile(CStringValue("long.tqh"));
            EXPECT_TRUE(calibration.Load(profile));
            EXPECT_EQ(calibration.GetSerialNumber().GetCString().Str(), serial.substr(0, kept));
            CSignal signal;
            calibration.GetInputSignal(signal, 1);
            EXPECT_EQ(signal.GetDisplayName(), "Height");
            EXPECT_EQ(signal.GetUnit(), "nm");
            EXPECT_EQ(signal.GetFullScaleValue(), 5000.0);
        }
    }
}
} // namespace
