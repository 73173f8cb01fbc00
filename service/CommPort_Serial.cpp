/*
 * Drives one COM device through the Win32 communications API. The handle is atomic: each call
 * loads it once into a local, and Close swaps it out, so the reader and writer threads can use the
 * port while another thread closes it. Open copies the parameter record into the members, closes
 * any earlier handle, opens the device and calls ApplySettings, which sets framing and time-outs
 * and empties both queues. Read takes only what is already queued, and WaitReadable blocks for new
 * input, so reading never stalls inside ReadFile. Close decides from the one-shot keep-output flag
 * whether to discard the transmit queue.
 */
#include "service/CommPort_Serial.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/serial.h"
#include "platform/text.h"

namespace Tessary2011 {
namespace VnComm {

CommPort_Serial::CommPort_Serial() : m_handle(INVALID_HANDLE_VALUE) {}

CommPort_Serial::~CommPort_Serial() { Close(); }

std::u16string CommPort_Serial::DeviceName(int port)
{
    return port < 10 ? tessary::FormatWide("COM%d:", port) : tessary::FormatWide("\\\\.\\COM%d", port);
}

DWORD CommPort_Serial::Open(const void* parameter)
{
    if (!parameter)
        return PortResult_NoDevice;
    PARAM_COM record;
    // Exactly sizeof(PARAM_COM) bytes are copied, so the caller's record must be at least that
    // large.
    std::memcpy(&record, parameter, sizeof record);  // PARAM_BT has the same layout
    m_port = record.Port;
    m_baud = record.BaudRate;
    m_dataBits = record.DataBits;
    m_parity = record.Parity;
    m_stopBits = record.StopBits;
    m_rxQueue = record.RxQueue;
    m_txQueue = record.TxQueue;

    // The flag is cleared before the close below, so an earlier KeepOutputAtClose never carries
    // over to the handle being replaced.
    m_keepOutput = false;
    // Reopening the same COM device would fail while this object still holds it, because the
    // device is opened with no sharing.
    Close();
    HANDLE handle =
        CreateFileW(DeviceName(m_port).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return PortResult_NoDevice;
    m_handle = handle;
    if (!ApplySettings()) {
        // The error code is read before Close, whose own API calls could overwrite it. A zero code
        // is mapped to ERROR_GEN_FAILURE so that a failed open never returns 0 (PortResult_Ok).
        DWORD code = GetLastError();
        Close();
        return code ? code : ERROR_GEN_FAILURE;
    }
    return PortResult_Ok;
}

bool CommPort_Serial::ApplySettings()
{
    HANDLE handle = m_handle;
    SetupComm(handle, m_rxQueue, m_txQueue);
    DCB dcb{};
    if (!GetCommState(handle, &dcb)) {
        m_failure = "fail to set com state";
        return false;
    }
    dcb.BaudRate = m_baud;
    dcb.ByteSize = m_dataBits;
    dcb.Parity = m_parity;
    dcb.StopBits = m_stopBits;
    if (!SetCommState(handle, &dcb)) {
        m_failure = "fail to set com state";
        return false;
    }
    // The fields are the read interval, the read total multiplier and constant, and the write
    // total multiplier and constant. For example, a 100-byte write may take 10 × 100 + 1000 = 2000
    // ms before it times out.
    COMMTIMEOUTS timeouts{65535, 0, 0, 10, 1000};
    if (!SetCommTimeouts(handle, &timeouts)) {
        m_failure = "fail to set com timeouts";
        return false;
    }
    // Purging here drops any stale bytes the device queued before the settings took effect.
    if (!PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
        m_failure = "fail to purge com";
        return false;
    }
    return true;
}

void CommPort_Serial::Close()
{
    // Both exchanges make each handle close once, even when two threads call Close together, and
    // make the keep-output request apply to this close only.
    HANDLE handle = m_handle.exchange(INVALID_HANDLE_VALUE);
    const bool keepOutput = m_keepOutput.exchange(false);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    // Clearing the event mask makes any WaitCommEvent still pending on the handle return before
    // the handle is closed.
    SetCommMask(handle, 0);
    // A lost line sends nothing more: what it holds is discarded, so that
    // the close never waits for it.
    if (keepOutput && !tessary::CommLineLost(handle)) {
        PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR);
    } else {
        PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    }
    CloseHandle(handle);
}

bool CommPort_Serial::IsOpen() { return m_handle.load() != INVALID_HANDLE_VALUE; }

// Every failure reads 0 bytes, so that the reader thread simply goes on.
DWORD CommPort_Serial::Read(BYTE* buffer, DWORD n)
{
    HANDLE handle = m_handle;
    if (handle == INVALID_HANDLE_VALUE || !buffer || n == 0)
        return 0;
    COMSTAT status{};
    DWORD errors = 0;
    // ClearCommError also clears the device's error state, so reading can go on after a line
    // error. cbInQue tells how many bytes are already waiting.
    if (!ClearCommError(handle, &errors, &status) || status.cbInQue == 0)
        return 0;
    DWORD got = 0;
    // The read is capped at what is queued, so ReadFile finds every byte present and returns at
    // once. For example, with 300 bytes queued and n 256, it reads 256 and leaves 44 for the next
    // call.
    if (!ReadFile(handle, buffer, status.cbInQue < n ? status.cbInQue : n, &got, nullptr))
        return 0;
    return got;
}

bool CommPort_Serial::WaitReadable(DWORD ms)
{
    HANDLE handle = m_handle;
    if (handle == INVALID_HANDLE_VALUE) {
        // Sleeping for a closed port keeps a caller that loops on WaitReadable from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }
    return tessary::WaitCommInput(handle, ms);
}

bool CommPort_Serial::IsLost()
{
    HANDLE handle = m_handle;
    return handle != INVALID_HANDLE_VALUE && tessary::CommLineLost(handle);
}

DWORD CommPort_Serial::Write(const BYTE* data, DWORD n)
{
    HANDLE handle = m_handle;
    // A null buffer is accepted only for a zero-byte write.
    if (handle == INVALID_HANDLE_VALUE || (!data && n))
        return 0;
    DWORD written = 0;
    if (!WriteFile(handle, data, n, &written, nullptr))
        return 0;
    return written;
}

bool CommPort_Serial::SetBreak()
{
    HANDLE handle = m_handle;
    return handle != INVALID_HANDLE_VALUE && SetCommBreak(handle);
}

bool CommPort_Serial::ClearBreak()
{
    HANDLE handle = m_handle;
    return handle != INVALID_HANDLE_VALUE && ClearCommBreak(handle);
}

}  // namespace VnComm
}  // namespace Tessary2011
