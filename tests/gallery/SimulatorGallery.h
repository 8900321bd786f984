// The base of the galleries that show windows worked on the simulator: a start-up to ready,
// and each shot written as a PNG of its window into the folder named by
// TESSARO_SCREENSHOT_DIR (default: "screenshots" in the test's working folder).
#pragma once

#include "tests/gallery/GalleryShots.h"
#include "platform/Folders.h"
#include "platform/WindowImage.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

class CSimulatorGallery : public CReadySimulatorFixture
{
protected:
    void WhenReady() override { m_folder = GalleryFolder(); }

    // The window's picture as name.png.
    void Shoot(CWnd* window, const char* name)
    {
        ASSERT_NE(window, nullptr) << name;
        RunFor(20);   // pending paints first
        window->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
        SaveWindowShot(window, m_folder, name);
    }

    CString m_folder;
};
