// The session's pictures for people to look at: the screen and each shown top-level window at
// the points the steps name, taken only when TESSARO_SCREENSHOT_DIR names their folder. Taking
// them dispatches nothing and moves no clock, so the session runs the same with and without.
#include "tests/app/OperatorSession.h"

#include "platform/Folders.h"
#include "platform/WinApp.h"
#include "platform/WindowImage.h"
#include "platform/Wnd.h"
#include "tests/support/PdfTools.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// Long enough to tell the windows apart, short enough for a file listing.
constexpr size_t kMaxWindowNameLength = 40;
// The shot of step 13 also holds the printed page.
constexpr const char* kPrintShot = "13-print";
constexpr int kPageDpi = 100;

// A window's part of its file name: its title, or its class when it has none, in lower case,
// each run of other characters than letters and digits one '-'.
std::string WindowShotName(CWnd* wnd)
{
    CString text = wnd->GetWindowText();
    if (text.IsEmpty())
        text = wnd->GetClassName();
    std::string name;
    for (const char c : std::string(text.GetString())) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::isalnum(u))
            name += static_cast<char>(std::tolower(u));
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    if (name.size() > kMaxWindowNameLength)
        name.resize(kMaxWindowNameLength);
    while (!name.empty() && name.back() == '-')
        name.pop_back();
    return name.empty() ? "window" : name;
}

// Every shown top-level window, topmost first.
std::vector<CWnd*> ShownTopLevelWindows()
{
    std::vector<CWnd*> shown;
    CWnd* any = GetMainWnd() ? GetMainWnd() : CWnd::GetActiveWindow();
    if (!any)
        return shown;
    for (CWnd* wnd = any->GetWindow(GW_HWNDFIRST); wnd; wnd = wnd->GetWindow(GW_HWNDNEXT))
        if (wnd->IsWindowVisible())
            shown.push_back(wnd);
    return shown;
}
} // namespace

void SessionShot(SOperatorSession& session, const char* name)
{
    const char* named = std::getenv("TESSARO_SCREENSHOT_DIR");
    if (!named || !*named)
        return;
    SCOPED_TRACE(std::string("screenshot ") + name);
    const CString folder(named);
    ASSERT_TRUE(CreateFolderPath(folder)) << folder.GetString();
    const std::string prefix = std::string(folder.GetString()) + "/" + name + "-";

    EXPECT_TRUE(SaveScreenPng((prefix + "screen.png").c_str())) << prefix << "screen.png";
    // Two windows of one title are told apart by a number; the fixed names stay free.
    std::set<std::string> taken{"screen", "page"};
    for (CWnd* wnd : ShownTopLevelWindows()) {
        const std::string base = WindowShotName(wnd);
        std::string unique = base;
        for (int n = 2; !taken.insert(unique).second; ++n)
            unique = base + "-" + std::to_string(n);
        const std::string path = prefix + unique + ".png";
        EXPECT_TRUE(CWindowImage(wnd).SavePng(path.c_str())) << path;
    }

    if (std::strcmp(name, kPrintShot) == 0) {
        int status = 0;
        RunTool("pdftoppm -r " + std::to_string(kPageDpi) + " -png -singlefile " + ShellQuoted(session.out + "/scan1.pdf")
                    + " " + ShellQuoted((prefix + "page").c_str()),
                &status);
        EXPECT_EQ(status, 0) << prefix << "page.png";
    }
}
