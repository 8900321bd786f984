// The base of the galleries on the started program: the shot folder made before each test, and
// each window's picture taken once what waits for it (paints, renders) had settleMs.
#pragma once

#include "tests/gallery/GalleryShots.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/TessaroTest.h"

class CAppGallery : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        m_folder = GalleryFolder();
    }

    void Shoot(CWnd* window, const char* name, int settleMs = 20)
    {
        RunFor(settleMs);
        SaveWindowShot(window, m_folder, name);
    }

    CString m_folder;
};
