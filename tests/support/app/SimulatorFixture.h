// CSimulatorFixture: the five blocks on the electronics' own link and the built-in simulator,
// on the manual clock. Over the engine fixture it sets up what a start-up on the simulator
// reads: tracing on, into the trace window, whose "Attr: " and "Cmd : " lines are the writes to
// the device; the calibration saved from MeassureSystem's defaults with "HeadTyp=DFM", named in
// registry "Calibrations"/"DFM"; "Default_DFM.tqs" with 64 x 64 "Datapoints"; a fixed local
// time. The network is not started: StartReady starts it and runs until it is ready.
#pragma once

#include "tests/support/app/EngineFixture.h"

#include <string>
#include <vector>

class CFeedbackControl;
class CFxBlock;
class CMeassureSystem;
class CScanHeadCalibration;
class CSpectroscopy;
class CST9Device;
class CTargetSimulator;
class CTipApproach;
class CTipScan;
class CVector3;

class CSimulatorFixture : public CEngineFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The calibration file before it is saved (a copy of MeassureSystem's defaults).
    virtual void PrepareCalibration(CScanHeadCalibration& /*calibration*/) {}
    // The default parameter file's text.
    virtual std::string DefaultParameterFile() const;
    // Whether SetUp starts the network and waits until it is ready (then with the trace
    // emptied).
    virtual bool StartsReady() const { return false; }

    // Starts the network and runs the clock until it is ready and the link idle; the link and
    // its simulator are known from then on.
    void StartReady();
    // The link has no job running and none queued.
    bool Idle() const;

    // The device writes ("Cmd : " and "Attr: " lines, as they are) from trace line `from` on.
    std::vector<std::string> DeviceWrites(size_t from = 0) const;
    // Whether line is among them.
    bool Wrote(const std::string& line, size_t from = 0) const;
    // Empties the trace window.
    void ClearTrace();
    size_t TraceCount() const;
    // The whole trace, one line each, for failure messages.
    std::string TraceDump() const;

    // A block's parameter read as a vector and as a whole number.
    static CVector3 Vector(CFxBlock* block, int id);
    static LONG Long(CFxBlock* block, int id);

    // A register of the simulated electronics.
    LONG Register(BYTE code) const;

    // The calibration file that MeassureSystem loads.
    static const char* CalibrationFileName() { return "dfm.tqh"; }

    // Takes the five blocks of the engine (after it was built again).
    void Bind();

    CMeassureSystem* system = nullptr;
    CTipApproach* approach = nullptr;
    CFeedbackControl* feedback = nullptr;
    CTipScan* scan = nullptr;
    CSpectroscopy* spectroscopy = nullptr;
    CST9Device* link = nullptr;
    const CTargetSimulator* simulator = nullptr;
};

// The fixture with the network started to ready and the trace emptied before each test;
// WhenReady is the test's own set-up from there, left out after a fatal failure.
class CReadySimulatorFixture : public CSimulatorFixture
{
protected:
    bool StartsReady() const override { return true; }
    void SetUp() override
    {
        CSimulatorFixture::SetUp();
        if (!HasFatalFailure())
            WhenReady();
    }
    virtual void WhenReady() {}
};
