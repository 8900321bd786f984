// The document gallery: the hand-typed data file opened in the main window, its document
// window written as a PNG into the folder named by TESSARO_SCREENSHOT_DIR (default:
// "screenshots" in the test's working folder), with the whole main frame around it.
#include "tests/gallery/AppGallery.h"
#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "platform/Folders.h"
#include "platform/WindowImage.h"
#include "tests/support/FileBytes.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
// The document window renders its views before it shows them.
constexpr int kRenderMs = 200;

class DocumentGallery : public CAppGallery
{
};

TEST_F(DocumentGallery, TheFixturesWindow)
{
    const auto bytes = ReadFileBytes(std::string(TESSARO_APP_DATA_DIR) + "/fixture.tqd");
    ASSERT_TRUE(bytes.has_value());
    const CString path = Environment().GetWorkFolder() + "/fixture.tqd";
    WriteFileBytes(path.Str(), *bytes);
    CMainFrame* frame = MainFrame();
    frame->MoveWindow(0, 0, 800, 600);
    frame->ShowWindow(SW_SHOW);
    auto* doc = dynamic_cast<TessaroDoc*>(App().OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    Shoot(doc->GetFrames().front(), "fixture-window", kRenderMs);
    Shoot(frame, "fixture-mainframe", kRenderMs);
}
} // namespace
