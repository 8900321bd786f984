// CFxBlockFactory: the maker of the five block kinds and owner of the one device link that all
// blocks share. CFxBlockFactoryBase is the interface the block registry knows factories by.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>

class CDeviceLink;
class CFxBlock;

class CFxBlockFactoryBase
{
public:
    // Returned by NextKind after the last kind.
    static constexpr DWORD kEndOfKinds = 0x10000;

    virtual ~CFxBlockFactoryBase() = default;

    virtual int GetVersion() = 0;
    // A new block of the kind, which has received its factory; NULL for a kind not made here.
    virtual CFxBlock* CreateBlock(DWORD kind) = 0;
    // The kind's name; "" for a kind not made here.
    virtual CString& KindName(CString& out, DWORD kind) = 0;
    // The enumeration of the kinds made here, ended by kEndOfKinds.
    virtual DWORD FirstKind() = 0;
    virtual DWORD NextKind() = 0;
    virtual int KindCount() = 0;
};

class CFxBlockFactory : public CFxBlockFactoryBase
{
public:
    // Makes the device link on the first GetDevice; NULL from it means no link yet.
    using DeviceCreator = std::function<CDeviceLink*()>;

    // The device link is the electronics' own link (with its simulator and serial transport).
    CFxBlockFactory();
    // Tests install a link of their own; an empty creator selects the electronics' link.
    explicit CFxBlockFactory(DeviceCreator creator);
    // A device link that exists is closed with its queue flushed (Close (2)), then deleted.
    ~CFxBlockFactory() override;

    CFxBlockFactory(const CFxBlockFactory&) = delete;
    CFxBlockFactory& operator=(const CFxBlockFactory&) = delete;

    // 256.
    int GetVersion() override;
    // Constructed with (kind, KindName) and handed this factory (CFxFactoryBlock::SetFactory).
    // NULL for any other id, and for a kind whose block is not built into the program.
    CFxBlock* CreateBlock(DWORD kind) override;
    CString& KindName(CString& out, DWORD kind) override;
    // 0x10105 MeassureSystem, 0x10101 TipApproach, 0x10104 FeedbackControl, 0x10102 TipScan,
    // 0x10106 Spectroscopy; after the fifth kEndOfKinds, however often asked.
    DWORD FirstKind() override;
    DWORD NextKind() override;
    int KindCount() override;

    // The shared device link, made on the first call (when the creator gives one); the same
    // object on every later call. Blocks call it when they connect.
    CDeviceLink* GetDevice();

private:
    DeviceCreator m_creator;
    WORD m_kindCursor = 0;
    CDeviceLink* m_device = nullptr;  // owned
};
