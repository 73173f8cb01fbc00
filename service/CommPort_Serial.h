// A serial port of the handheld: a cable or a Bluetooth virtual serial port.
//
// The port COMn is opened by the device name "COM9:" (n below 10) or
// "\\.\COM12" (from 10 on), raw, with the record's baud rate, data bits,
// parity and stop bits, and these time-outs:
//
//   read interval             65535 ms
//   read total                none
//   write total               10 ms per byte + 1000 ms
//
// A read takes only what is queued at that moment, so it returns at once;
// WaitReadable waits for the next bytes without reading them.
//
// A close discards both queues, except after KeepOutputAtClose on a line
// that is not lost: then only the receive queue, and the system sends what
// the transmit queue still holds before the device closes (at most the
// time its buffer takes on the wire).
#pragma once

#include <atomic>
#include <string>

#include "platform/wintypes.h"
#include "service/CommPort.h"

namespace Tessary2011 {
namespace VnComm {

class TESSARY_EXPORT CommPort_Serial : public CommPort {
public:
    CommPort_Serial();
    ~CommPort_Serial() override;
    CommPort_Serial(const CommPort_Serial&) = delete;
    CommPort_Serial& operator=(const CommPort_Serial&) = delete;

    // `parameter` is a PARAM_COM or PARAM_BT record. 0, 4 (null record or
    // no such device), or the platform's error code when the settings
    // cannot be applied (the device is closed again).
    DWORD Open(const void* parameter) override;
    void Close() override;
    bool IsOpen() override;
    DWORD Read(BYTE* buffer, DWORD n) override;
    DWORD Write(const BYTE* data, DWORD n) override;
    DWORD GetKind() override { return PortKind_Serial; }
    bool SetBreak() override;
    bool ClearBreak() override;
    // Returns as soon as bytes arrive; false after ms without any, and at
    // once (after ms) for a closed port.
    bool WaitReadable(DWORD ms) override;
    // The other end hung up or the device vanished, and nothing is left to read.
    bool IsLost() override;
    void KeepOutputAtClose() override { m_keepOutput = true; }

    // Applies baud rate, framing, queue sizes and time-outs to the open
    // device and discards both queues; false with LastFailure() set when
    // a step fails.
    bool ApplySettings();
    void SetBaudRate(DWORD baud) { m_baud = baud; }
    DWORD BaudRate() const { return m_baud; }
    // The device name Open uses for a port number ("COM9:", "\\.\COM12").
    static std::u16string DeviceName(int port);
    // What went wrong last ("fail to set com state", "error is 5" ...).
    std::string LastFailure() const { return m_failure; }

private:
    std::atomic<HANDLE> m_handle;
    std::atomic<bool> m_keepOutput{false};  // the next close keeps the transmit queue
    BYTE m_port = 1;
    DWORD m_baud = 9600;
    BYTE m_parity = 0;
    BYTE m_dataBits = 8;
    BYTE m_stopBits = 0;
    DWORD m_rxQueue = 1024;
    DWORD m_txQueue = 1024;
    std::string m_failure;
};

}  // namespace VnComm
}  // namespace Tessary2011
