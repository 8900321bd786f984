/*
 * Turns serial port callbacks into messages posted to one window, so the port's threads never wait
 * for the window's handling. Counts and line states travel in wParam.
 */
#include "comm/SerialNotifyPort.h"

#include "platform/Wnd.h"

CSerialNotifyPort::CSerialNotifyPort(HWND window, bool withholdRxNotices, const char* name,
                                     int txCapacity, int rxCapacity, int driverTxSize,
                                     int driverRxSize, LONG baud, int parity, int wordLength,
                                     int stopBits, int dtr, int rts, int xonXoff, int rtsCts,
                                     int dtrDsr)
    : Win32Port(DeferredStart{}, name, txCapacity, rxCapacity, driverTxSize, driverRxSize, baud,
                parity, wordLength, stopBits, dtr, rts, xonXoff, rtsCts, dtrDsr),
      m_window(window), m_withholdRxNotices(withholdRxNotices)
{
    // Started only now because the callbacks are virtual and read members that are initialised
    // after the base.
    StartThreads();
}

CSerialNotifyPort::~CSerialNotifyPort()
{
    // Must run here, while the overrides and members the threads use still exist.
    StopThreads();
}

void CSerialNotifyPort::Post(UINT message, WPARAM wParam) const
{
    // With a null handle PostMessage would queue to the calling thread instead.
    if (m_window != nullptr)
        ::PostMessage(m_window, message, wParam, 0);
}

void CSerialNotifyPort::OnRxData(int count)
{
    if (m_withholdRxNotices)
        return;
    // Exchange returns the old flag, so if 5 bytes and then 3 arrive while it stays set, one
    // message goes out, carrying 5.
    if (!m_rxNoticePending.exchange(true))
        Post(MsgRxData, static_cast<WPARAM>(count));
}

void CSerialNotifyPort::OnTxEmpty() { Post(MsgTxEmpty); }
void CSerialNotifyPort::OnParityError() { Post(MsgParityError); }
void CSerialNotifyPort::OnFramingError() { Post(MsgFramingError); }
void CSerialNotifyPort::OnHwOverrun() { Post(MsgHwOverrun); }
void CSerialNotifyPort::OnSwOverrun() { Post(MsgSwOverrun); }
void CSerialNotifyPort::OnBreak() { Post(MsgBreak); }
// The mask stops sign extension: -1 arrives as 255.
void CSerialNotifyPort::OnCtsChange(int state) { Post(MsgCtsChange, static_cast<WPARAM>(state & 0xFF)); }
void CSerialNotifyPort::OnDsrChange(int state) { Post(MsgDsrChange, static_cast<WPARAM>(state & 0xFF)); }
void CSerialNotifyPort::OnCdChange(int state) { Post(MsgCdChange, static_cast<WPARAM>(state & 0xFF)); }
void CSerialNotifyPort::OnRiChange(int state) { Post(MsgRiChange, static_cast<WPARAM>(state & 0xFF)); }
