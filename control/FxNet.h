// CFxNet: the one network of function blocks, in the order they were added. It starts and
// stops them, finds a block by kind, loads and saves every block's parameters in a parameter
// file and carries the system-loading flag, which keeps blocks from writing settings to the
// electronics while the system (re)loads. It never owns its blocks.
#pragma once

#include "core/PointerList.h"
#include "core/StringValue.h"
#include "platform/String.h"
#include "platform/Types.h"

class CFxBlock;
class CProfileSection;

class CFxNet
{
public:
    // Empty, not running, the system-loading flag set.
    CFxNet();
    // Stops the blocks and leaves them without a network; deletes none. When the application
    // services hold this network, they hold none from now on.
    virtual ~CFxNet();

    CFxNet(const CFxNet&) = delete;
    CFxNet& operator=(const CFxNet&) = delete;

    // Appends the block and sets its network; a running network is stopped around the change
    // and started again. NULL and a block already in the network are ignored.
    virtual void AddBlock(CFxBlock* block);
    // Takes the block out and clears its network, with the same stop and restart; nothing for
    // a block that is not in the network.
    virtual void RemoveBlock(CFxBlock* block);
    // When not running: Start on every block in list order, then running. A block may walk the
    // network from its Start; the walk goes on after the block it has just called.
    virtual void StartAll();
    // When running: Stop on every block in list order, then not running.
    virtual void StopAll();
    virtual BOOL IsRunning() const { return m_running; }
    // TRUE when the system-loading flag is clear.
    virtual BOOL IsReady() const { return !m_loading; }
    virtual void SetDefaultsAll();
    // The first block of that kind in list order, NULL when none. Leaves the list cursor alone,
    // so it may be called from inside any walk.
    virtual CFxBlock* FindBlock(DWORD kind) const;
    // The network's own cursor walk.
    virtual CFxBlock* GetFirstBlock();
    virtual CFxBlock* GetNextBlock();
    virtual int GetBlockCount() const { return m_blocks.GetCount(); }
    // The network section ("FxBlockCount", "FxBlock<n>" = kind id) and the section
    // "FxBlock<n>-<kind>" of each listed block that the network holds, in the file's order.
    // FALSE with the version message for a network section of a newer version (nothing
    // loaded), or when a block refused its section (the others still load; the last refusal's
    // text becomes the last error).
    virtual BOOL Load(CProfileSection& profile, CStringValue section);
    // "FxBlockCount", then every "FxBlock<n>" key, then each block's section. No "Version".
    virtual BOOL Save(CProfileSection& profile, CStringValue section);

    // Only the MeassureSystem block sets and clears the system-loading flag.
    void SetLoading(BOOL loading) { m_loading = loading; }

    // The last error text, then cleared.
    CString TakeLastError();

private:
    CFxBlock* BlockAt(int index) const;

    CPointerList m_blocks;  // CFxBlock*, not owned
    BOOL m_running = FALSE;
    CString m_lastError;
    BOOL m_loading = TRUE;
};

// The application's network; NULL without services or network.
CFxNet* GetAppFxNet();
// The first block of that kind in the application's network, looked up anew on every use so
// that nobody holds a block that has gone; NULL without the network or such a block.
CFxBlock* FindFxBlock(DWORD kind);
