// A session of the program started as `make run` starts it, with the fixture image open, for the
// desktop tests that work on a document's views.
#pragma once

#include "tests/support/FileBytes.h"
#include "tests/support/app/AppSession.h"

#include <gtest/gtest.h>

#include <string>

class ImageSession : public AppSession
{
protected:
    void SetUp() override
    {
        AppSession::SetUp();
        ASSERT_FALSE(SeedRunStart().IsEmpty());
        const CString image = Environment().GetWorkFolder() + "/image.tqd";
        const auto bytes = ReadFileBytes(std::string(TESSARO_APP_DATA_DIR) + "/fixture.tqd");
        ASSERT_TRUE(bytes);
        WriteFileBytes(image.Str(), *bytes);
        ASSERT_TRUE(Start({"Tessaro", image}));
        ASSERT_TRUE(RunUntil(&AppSession::IsReady, kStartMs, "ready"));
    }
};
