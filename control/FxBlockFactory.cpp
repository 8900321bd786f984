/*
 * Builds function blocks by kind id and holds the device link they share. The kKinds table drives
 * the names and the enumeration, while CreateBlock has a switch of its own, so a new kind must be
 * entered in both. A created block is handed this factory, and CMeassureSystem gets the link from
 * it when it connects. The enumeration position is a member, so a walk must begin with FirstKind,
 * and two walks at once on one factory disturb each other.
 */
#include "control/FxBlockFactory.h"

#include "comm/DeviceLink.h"
#include "comm/ST9Device.h"
#include "control/FeedbackControl.h"
#include "control/FxBlock.h"
#include "control/MeassureSystem.h"
#include "control/TipApproach.h"
#include "control/Spectroscopy.h"
#include "control/TipScan.h"

namespace
{
struct SKind
{
    DWORD kind;
    const char* name;
};

// In the order of enumeration.
constexpr SKind kKinds[] = {
    {CFxBlock::kMeassureSystem, "MeassureSystem"},
    {CFxBlock::kTipApproach, "TipApproach"},
    {CFxBlock::kFeedbackControl, "FeedbackControl"},
    {CFxBlock::kTipScan, "TipScan"},
    {CFxBlock::kSpectroscopy, "Spectroscopy"},
};
constexpr WORD kKindCount = sizeof kKinds / sizeof kKinds[0];

// The electronics' own link, with its simulator and serial transport.
CDeviceLink* CreateDefaultDevice()
{
    return new CST9Device();
}
} // namespace

CFxBlockFactory::CFxBlockFactory() : CFxBlockFactory(DeviceCreator()) {}

CFxBlockFactory::CFxBlockFactory(DeviceCreator creator) : m_creator(std::move(creator))
{
    // An empty std::function throws when it is called, so GetDevice relies on a creator being set
    // here.
    if (!m_creator)
        m_creator = &CreateDefaultDevice;
}

CFxBlockFactory::~CFxBlockFactory()
{
    if (m_device) {
        m_device->Close(2);
        delete m_device;
        m_device = nullptr;
    }
}

int CFxBlockFactory::GetVersion()
{
    return 256;
}

CFxBlock* CFxBlockFactory::CreateBlock(DWORD kind)
{
    CFxFactoryBlock* block = nullptr;
    CString name;
    // Each block class enters its kind here as it joins the program.
    switch (kind) {
    case CFxBlock::kMeassureSystem:
        block = new CMeassureSystem(kind, CStringValue(KindName(name, kind)));
        break;
    case CFxBlock::kTipApproach:
        block = new CTipApproach(kind, CStringValue(KindName(name, kind)));
        break;
    case CFxBlock::kFeedbackControl:
        block = new CFeedbackControl(kind, CStringValue(KindName(name, kind)));
        break;
    case CFxBlock::kTipScan:
        block = new CTipScan(kind, CStringValue(KindName(name, kind)));
        break;
    case CFxBlock::kSpectroscopy:
        block = new CSpectroscopy(kind, CStringValue(KindName(name, kind)));
        break;
    default:
        break;
    }
    // An unknown kind leaves the pointer null, and there is nothing to hand the factory to.
    if (block)
        block->SetFactory(this);
    return block;
}

CString& CFxBlockFactory::KindName(CString& out, DWORD kind)
{
    out.Empty();
    for (const SKind& entry : kKinds) {
        if (entry.kind == kind) {
            out = entry.name;
            break;
        }
    }
    return out;
}

DWORD CFxBlockFactory::FirstKind()
{
    m_kindCursor = 0;
    return kKinds[0].kind;
}

DWORD CFxBlockFactory::NextKind()
{
    // The cursor stops on the last entry: with five kinds and the cursor at 4, 4 + 1 reaches the
    // count and the cursor stays at 4, so asking again gives the end mark again.
    if (m_kindCursor + 1 >= kKindCount)
        return kEndOfKinds;
    ++m_kindCursor;
    return kKinds[m_kindCursor].kind;
}

int CFxBlockFactory::KindCount()
{
    return kKindCount;
}

CDeviceLink* CFxBlockFactory::GetDevice()
{
    // A creator that returns NULL leaves the member null, so the next call asks it again.
    if (!m_device)
        m_device = m_creator();
    return m_device;
}
