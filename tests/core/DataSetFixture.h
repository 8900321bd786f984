// The fixture of data-set tests: one empty set per test, made in SetUp because its info timer
// needs the test's main window.
#pragma once

#include "core/DataSet.h"
#include "tests/support/app/TessaroTest.h"

#include <memory>

class DataSetFixture : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        m_set = std::make_unique<CDataSet>();
    }
    void TearDown() override
    {
        m_set.reset();
        TessaroTest::TearDown();
    }

    CDataSet& Set() { return *m_set; }

    std::unique_ptr<CDataSet> m_set;   // a test may destroy the set itself
};
