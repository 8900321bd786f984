// CDiagnosisDlg: the modal "Microscope Diagnosis" dialog. While it is open it listens to the
// MeassureSystem block and every 300 ms asks the electronics for the approach stage's and the
// force sensor's status (commands 1 and 2); the replies come back as the block's parameters 12
// "ApprLimitStat" and 13 "SensorStat", and each is shown as a plain-language explanation. A
// failure that one side reports blanks the other side's text until it reports a normal status.
// The listener and the timer end with OK, the close box and the window's destruction.
#pragma once

#include "core/EventSource.h"
#include "core/EventSubscription.h"
#include "core/RepeatTimerWnd.h"
#include "platform/Dialog.h"

class CFxBlock;

class CDiagnosisDlg : public CDialog
{
public:
    static constexpr UINT IDD = 168;
    enum : int
    {
        IDC_SENSOR_GROUP = 1211,
        IDC_STAGE_GROUP = 1212,
        IDC_SENSOR_TEXT = 1213,
        IDC_STAGE_TEXT = 1214,
    };
    static constexpr UINT kPollMs = 300;

    explicit CDiagnosisDlg(CWnd* parent = nullptr);
    ~CDiagnosisDlg() override;

    LONG GetHeadType() const { return m_headType; }
    // The explanations of a status; the head type picks the name of the drive module.
    static CString SensorText(LONG status, LONG headType);
    static CString StageText(LONG status, LONG headType);
    LONG GetSensorStatus() const { return m_sensorStatus; }
    LONG GetStageStatus() const { return m_stageStatus; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void StopPolling();
    void OnPoll(CTimerWnd* timer);
    void OnBlockEvent(CEventInfo* info);
    void UpdateSensorText();
    void UpdateStageText();

    CRepeatTimerWnd m_timer;
    // The block the listener was added to, forgotten when it reports its end.
    CFxBlock* m_listened = nullptr;
    CEventSubscription m_subscription;
    LONG m_headType = 0;
    LONG m_sensorStatus = 0;
    LONG m_stageStatus = 0;
    // Whether each text may show: the other side's failure takes it away.
    BOOL m_showSensor = TRUE;
    BOOL m_showStage = TRUE;
};
