// CSerialNotifyPort: the serial port of the serial transport. Its hooks post one window message
// each to the transport's window and never wait for it. The input notice 0x1400 is coalesced:
// while one is pending no other is posted, and the window clears the pending flag before it
// drains the input queue, so every byte is either drained by that handler or announced again.
#pragma once

#include "comm/Win32Port.h"
#include "platform/Messages.h"
#include "platform/Types.h"

#include <atomic>

class CSerialNotifyPort : public Win32Port
{
public:
    enum : UINT
    {
        MsgRxData = 0x1400,        // wParam: bytes added when it was posted
        MsgParityError = 0x1401,
        MsgBreak = 0x1402,
        MsgFramingError = 0x1403,
        MsgHwOverrun = 0x1404,
        MsgSwOverrun = 0x1405,
        MsgCtsChange = 0x1406,     // wParam: the new state
        MsgDsrChange = 0x1407,
        MsgCdChange = 0x1408,
        MsgRiChange = 0x1409,
        MsgTxEmpty = 0x140A,
    };

    // Opens the line as Win32Port does; the hooks post to window (none: posts are dropped).
    // withholdRxNotices: no 0x1400 is posted (tests of the transport's polling fallback).
    CSerialNotifyPort(HWND window, bool withholdRxNotices, const char* name, int txCapacity,
                      int rxCapacity, int driverTxSize, int driverRxSize, LONG baud, int parity,
                      int wordLength, int stopBits, int dtr, int rts, int xonXoff, int rtsCts,
                      int dtrDsr);
    ~CSerialNotifyPort() override;

    // The window is about to drain the input queue: the next input posts a new notice.
    void ClearRxNotice() { m_rxNoticePending.store(false); }

protected:
    void OnRxData(int count) override;
    void OnTxEmpty() override;
    void OnParityError() override;
    void OnFramingError() override;
    void OnHwOverrun() override;
    void OnSwOverrun() override;
    void OnBreak() override;
    void OnCtsChange(int state) override;
    void OnDsrChange(int state) override;
    void OnCdChange(int state) override;
    void OnRiChange(int state) override;

private:
    void Post(UINT message, WPARAM wParam = 0) const;

    HWND m_window;
    bool m_withholdRxNotices;
    std::atomic<bool> m_rxNoticePending{false};
};
