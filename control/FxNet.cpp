/*
 * Keeps a list of function blocks and applies starting, stopping, defaults, loading and saving to
 * the whole list. Adding or removing a block on a running network stops all blocks, changes the
 * list and starts them again, so the list does not change under running blocks. Walks that call
 * into blocks share the list's single cursor and put it back after each call, whereas searches go
 * by index. The free functions at the end reach the network through the application services.
 */
#include "control/FxNet.h"

#include "control/FxBlock.h"
#include "core/AppServices.h"
#include "core/ProfileSection.h"

#include <utility>
#include <vector>

namespace
{
constexpr const char* kCountKey = "FxBlockCount";
constexpr const char* kBlockKey = "FxBlock";
constexpr const char* kVersionKey = "Version";

CStringValue BlockKey(int index)
{
    // Index 2 gives "FxBlock2"; BlockSection adds the kind in decimal, so index 0 with kind
    // 0x10105 gives "FxBlock0-65797".
    return CStringValue(kBlockKey) + CStringValue(index);
}

CStringValue BlockSection(int index, const CStringValue& kindText)
{
    return BlockKey(index) + "-" + kindText;
}
} // namespace

CFxNet::CFxNet() = default;

CFxNet::~CFxNet()
{
    // Stopping comes first, while the blocks are still listed and can still reach the network from
    // their Stop.
    StopAll();
    // Blocks outliving the network must not reach it through their pointer.
    for (int i = 0; i < m_blocks.GetCount(); ++i)
        BlockAt(i)->SetNet(nullptr);
    m_blocks.RemoveAll();
    // The services may hold another network by now, and that one must stay in place.
    if (CAppServices* app = GetAppServices(); app && app->GetFxNet() == this)
        app->SetFxNet(nullptr);
}

void CFxNet::AddBlock(CFxBlock* block)
{
    // A block held twice would be started twice, and the walks that re-find the block just
    // called would never get past its second place.
    if (!block || m_blocks.IndexOf(block) >= 0)
        return;
    // StopAll clears m_running, so the earlier state has to be remembered for the restart.
    const BOOL wasRunning = m_running;
    if (wasRunning)
        StopAll();
    m_blocks.Insert(block);
    block->SetNet(this);
    if (wasRunning)
        StartAll();
}

void CFxNet::RemoveBlock(CFxBlock* block)
{
    if (!block || m_blocks.IndexOf(block) < 0)
        return;
    const BOOL wasRunning = m_running;
    if (wasRunning)
        StopAll();
    block->SetNet(nullptr);
    m_blocks.Remove(block);
    if (wasRunning)
        StartAll();
}

void CFxNet::StartAll()
{
    if (m_running)
        return;
    for (auto* block = static_cast<CFxBlock*>(m_blocks.GetFirst()); block;) {
        block->Start();
        // The list has one cursor, which a block's Start may have moved. Finding the block again
        // puts the cursor back on it, so GetNext gives its successor.
        m_blocks.Find(block);  // the block may have walked the network
        block = static_cast<CFxBlock*>(m_blocks.GetNext());
    }
    // Set only after the last Start, so a block asking IsRunning from its own Start is told FALSE.
    m_running = TRUE;
}

void CFxNet::StopAll()
{
    if (!m_running)
        return;
    for (auto* block = static_cast<CFxBlock*>(m_blocks.GetFirst()); block;) {
        block->Stop();
        // Restores the cursor as in StartAll, since a block may walk the network from its Stop
        // too.
        m_blocks.Find(block);
        block = static_cast<CFxBlock*>(m_blocks.GetNext());
    }
    m_running = FALSE;
}

void CFxNet::SetDefaultsAll()
{
    for (auto* block = static_cast<CFxBlock*>(m_blocks.GetFirst()); block;) {
        block->LoadDefaults();
        m_blocks.Find(block);
        block = static_cast<CFxBlock*>(m_blocks.GetNext());
    }
}

CFxBlock* CFxNet::FindBlock(DWORD kind) const
{
    for (int i = 0; i < m_blocks.GetCount(); ++i) {
        if (CFxBlock* block = BlockAt(i); block->GetKind() == kind)
            return block;
    }
    return nullptr;
}

CFxBlock* CFxNet::GetFirstBlock()
{
    return static_cast<CFxBlock*>(m_blocks.GetFirst());
}

CFxBlock* CFxNet::GetNextBlock()
{
    return static_cast<CFxBlock*>(m_blocks.GetNext());
}

BOOL CFxNet::Load(CProfileSection& profile, CStringValue section)
{
    profile.SetSection(section);
    // An absent count reads as 0 and loads no block; an absent version reads as 1, which suits
    // files from Save, as it writes no version.
    const auto count = static_cast<WORD>(profile.GetValue(kCountKey, "0").ToULong());
    const auto version = static_cast<WORD>(profile.GetValue(kVersionKey, "1").ToULong());
    if (version > 1) {
        m_lastError = FileVersionMessage(version, "FxNet");
        return FALSE;
    }

    BOOL result = TRUE;
    // Each block switches the profile to its own section.
    for (const auto& [n, kindText] : profile.GetNumberedValues(kBlockKey, count)) {
        // A listed kind that the network does not hold is skipped and does not count as an error.
        CFxBlock* block = FindBlock(kindText.ToULong());
        if (!block)
            continue;
        if (!block->LoadParams(profile, BlockSection(n, kindText))) {
            result = FALSE;
            m_lastError = block->TakeLastError();
        }
    }
    return result;
}

BOOL CFxNet::Save(CProfileSection& profile, CStringValue section)
{
    const int count = m_blocks.GetCount();
    profile.SetSection(section);
    // Every key of the network section first: each block switches to its own section.
    std::vector<std::pair<CStringValue, CStringValue>> keys;
    // One place more than there are blocks, for the count key.
    keys.reserve(static_cast<size_t>(count) + 1);
    keys.emplace_back(kCountKey, CStringValue(count));
    for (int n = 0; n < count; ++n)
        keys.emplace_back(BlockKey(n), CStringValue(static_cast<unsigned int>(BlockAt(n)->GetKind())));
    profile.SetValues(keys);
    for (int n = 0; n < count; ++n) {
        CFxBlock* block = BlockAt(n);
        block->SaveParams(profile, BlockSection(n, CStringValue(static_cast<unsigned int>(block->GetKind()))));
    }
    return TRUE;
}

CString CFxNet::TakeLastError()
{
    // The copy is taken before the member is emptied, so a second call returns an empty text.
    CString text = m_lastError;
    m_lastError.Empty();
    return text;
}

CFxBlock* CFxNet::BlockAt(int index) const
{
    return static_cast<CFxBlock*>(m_blocks.GetAt(index));
}

CFxNet* GetAppFxNet()
{
    CAppServices* app = GetAppServices();
    return app ? app->GetFxNet() : nullptr;
}

CFxBlock* FindFxBlock(DWORD kind)
{
    const CFxNet* net = GetAppFxNet();
    return net ? net->FindBlock(kind) : nullptr;
}
