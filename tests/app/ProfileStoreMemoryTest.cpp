// The profile store when memory runs out in the middle of an edit.
#include "platform/ProfileStore.h"
#include "tests/app/FailingNew.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{
// An edit of several keys cut short at any one allocation: whatever it changed of the text, the
// generation moved, so what was read at the old one (a section's cached keys) is read again.
TEST(ProfileStoreMemoryTest, AnEditCutShortMovesTheGenerationWheneverTheTextChanged)
{
    const std::vector<std::pair<CString, CString>> entries = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    bool cutShortAfterAChange = false;
    for (size_t failAt = 0;; ++failAt) {
        CProfileStore store(CString("/memory.ini"), CProfileStore::kInMemory, "[s]\r\na=0\r\n[t]\r\n");
        const uint64_t generation = store.GetGeneration();
        const std::string before = store.GetText();
        bool failed = false;
        {
            const CFailingNew failing(failAt);
            try {
                store.SetValues("s", entries);
            }
            catch (const std::bad_alloc&) {
            }
            failed = failing.HasFailed();
        }
        const bool changed = store.GetText() != before;
        cutShortAfterAChange = cutShortAfterAChange || (failed && changed);
        if (changed) {
            EXPECT_NE(store.GetGeneration(), generation) << "allocation " << failAt;
        }
        if (!failed) {
            EXPECT_EQ(store.GetText(), "[s]\r\na=1\r\nb=2\r\nc=3\r\n[t]\r\n");
            break;
        }
    }
    EXPECT_TRUE(cutShortAfterAChange) << "no allocation failed after the text had changed";
}
} // namespace
