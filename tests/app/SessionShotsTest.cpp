// The session's pictures: taken only for a named folder, one file per shown top-level window,
// named by its title or class, and one of the screen.
#include "tests/app/OperatorSession.h"

#include "platform/Folders.h"
#include "platform/Wnd.h"
#include "tests/support/app/AppSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// Runs SessionShot against plain popup windows and judges it only by the file names it leaves in a
// folder. Each test sets or clears TESSARO_SCREENSHOT_DIR before the call, since SessionShot reads
// it every time, and TearDown clears it again so that later tests in the process take no pictures.
class SessionShots : public AppSession
{
protected:
    void TearDown() override
    {
        ::unsetenv("TESSARO_SCREENSHOT_DIR");
        AppSession::TearDown();
    }

    // Lists one level only, without descending. The error code overload makes a folder that does
    // not exist give an empty set instead of throwing.
    static std::set<std::string> FilesIn(const CString& folder)
    {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder.GetString(), error))
            names.insert(entry.path().filename().string());
        return names;
    }

    CWnd* Shown(const char* title, int x, DWORD visible = WS_VISIBLE)
    {
        auto* wnd = new CWnd;
        m_windows.emplace_back(wnd);
        EXPECT_TRUE(wnd->Create(nullptr, title, WS_POPUP | visible, CRect(x, 0, x + 60, 40), nullptr, 0));
        return wnd;
    }

    // Owns the windows, so they are still there when SessionShot walks the top-level windows.
    std::vector<std::unique_ptr<CWnd>> m_windows;
};

TEST_F(SessionShots, WithoutAFolderNothingIsTaken)
{
    ::unsetenv("TESSARO_SCREENSHOT_DIR");
    Shown("Scan Panel", 0);
    const std::set<std::string> before = FilesIn(Environment().GetWorkFolder());
    SOperatorSession session{*this, Environment().GetWorkFolder() + "/out"};
    SessionShot(session, "03-approach");
    EXPECT_EQ(FilesIn(Environment().GetWorkFolder()), before);
}

TEST_F(SessionShots, EachShownTopLevelWindowByItsTitleOrClass)
{
    // Not created here: SessionShot makes the folder itself.
    const CString folder = Environment().GetWorkFolder() + "/shots";
    ASSERT_EQ(::setenv("TESSARO_SCREENSHOT_DIR", folder.GetString(), 1), 0);
    Shown("Scan Panel", 0);
    Shown("Scan Panel", 70);
    CWnd* untitled = Shown("", 140);
    Shown("Veltrion Tessaro DFM - scan1.tqd", 210);
    Shown("Area Roughness: a title longer than forty characters", 280);
    // "screen" is already taken by the picture of the whole screen, so this one becomes
    // "screen-2".
    Shown("Screen", 350);
    // Without WS_VISIBLE the window is passed over, and the exact set below has no file for it.
    Shown("Hidden", 420, 0);
    SOperatorSession session{*this, Environment().GetWorkFolder() + "/out"};
    SessionShot(session, "08-roughness");

    // Lower case alone gives the expected name only while the class name is all letters and
    // digits, 40 at most.
    CString className = untitled->GetClassName();
    className.MakeLower();
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{
                                   "08-roughness-scan-panel.png",
                                   "08-roughness-scan-panel-2.png",
                                   "08-roughness-" + std::string(className.GetString()) + ".png",
                                   "08-roughness-veltrion-tessaro-dfm-scan1-tqd.png",
                                   "08-roughness-area-roughness-a-title-longer-than-forty.png",
                                   "08-roughness-screen-2.png",
                                   "08-roughness-screen.png",
                               }));
}
} // namespace
