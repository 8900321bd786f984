// CFuzzEngine: the five instrument blocks in one network as the application's owner builds them
// (registry, factory, network installed in the application, a block per kind), and taken down
// the same way. Building the blocks (with their panels) costs far more than an input, so a
// harness builds one engine per process (FuzzSharedEngine), takes its start state once and
// brings it back before every input.
#pragma once

#include "control/FxBlockFactory.h"
#include "control/FxValue.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CFxBlock;
class CFxBlockRegistry;
class CFxNet;

class CFuzzEngine
{
public:
    static constexpr std::array<DWORD, 5> kCreationOrder = {0x10105, 0x10101, 0x10104, 0x10102, 0x10106};

    // The factory's device link comes from the creator; an empty one gives the electronics' own.
    explicit CFuzzEngine(CFxBlockFactory::DeviceCreator creator = {});
    ~CFuzzEngine();
    CFuzzEngine(const CFuzzEngine&) = delete;
    CFuzzEngine& operator=(const CFuzzEngine&) = delete;

    CFxNet& Net() const { return *m_net; }
    CFxBlockFactory& Factory() const { return *m_factory; }
    CFxBlock* Block(DWORD kind) const;

    // The state Reset comes back to: every block's parameters as a parameter file holds them.
    void TakeStartState();
    bool HasStartState() const { return !m_startParameters.empty(); }
    // The parameters of the start state put back; a finding when what the blocks then hold,
    // or the network's readiness, differs from the start state (the last input would leak
    // into the next). Only the parameters that differ are set again, as loading a file of just
    // those entries sets them; a vector the block keeps because it lies close to the start's
    // goes through the zero vector; the whole start file is loaded when that is not enough.
    void Reset();

private:
    // One stored parameter of a block: its key and its text in a parameter file.
    using SEntry = std::pair<CString, CString>;
    struct SDifference
    {
        size_t block;
        SEntry start;
        CString now;
    };
    std::string SavedParameters() const;
    // The stored parameters whose texts differ from the start state's.
    std::vector<SDifference> Differences() const;
    // Their start texts loaded into their blocks; throughZero: a vector after the zero vector.
    void SetBack(const std::vector<SDifference>& differences, bool throughZero);

    // A stored parameter's parts, which give its text: what held them at the start holds its
    // start text without the text being made again.
    struct SStoredValue
    {
        CFxValue value;
        CString units;
    };

    std::string m_startParameters;
    std::array<std::vector<SEntry>, 5> m_startEntries;
    std::array<std::vector<SStoredValue>, 5> m_startValues;
    BOOL m_startReady = FALSE;
    CFxBlockRegistry* m_registry = nullptr;
    CFxBlockFactory* m_factory = nullptr;
    CFxNet* m_net = nullptr;
    std::array<CFxBlock*, 5> m_blocks = {};
};

// The engine of the harness, made on the first call with the creator and kept until the
// process ends (it goes before the application); later calls return it and ignore the creator.
CFuzzEngine& FuzzSharedEngine(CFxBlockFactory::DeviceCreator creator = {});
