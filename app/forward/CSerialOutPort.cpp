#include "app/forward/CSerialOutPort.h"

#include "platform/event.h"
#include "platform/serial.h"

namespace {

constexpr DWORD kQueueBytes = 2048;
constexpr DWORD kReceivedCharacter = 0x0001;  // event mask: a character arrived

}  // namespace

CSerialOutPort::~CSerialOutPort() { Close(); }

BOOL CSerialOutPort::Open(int reserved, const std::u16string& name, DWORD baud, BYTE parity, BYTE byteSize,
                          BYTE stopBits)
{
    (void)reserved;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_handle != INVALID_HANDLE_VALUE)
        return TRUE;
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return FALSE;
    m_handle = handle;

    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    bool ok = GetCommState(handle, &dcb) != FALSE;
    if (ok) {
        dcb.BaudRate = baud;
        dcb.ByteSize = byteSize;
        dcb.Parity = parity;
        dcb.StopBits = stopBits;
        ok = SetCommState(handle, &dcb) != FALSE;
    }
    if (ok) {
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = 0xFFFF;
        timeouts.WriteTotalTimeoutMultiplier = kWriteMultiplierMs;
        timeouts.WriteTotalTimeoutConstant = kWriteConstantMs;
        ok = SetCommTimeouts(handle, &timeouts) != FALSE;
    }
    if (!ok) {
        CloseLocked();
        return FALSE;
    }
    // Their results do not change the outcome.
    SetCommMask(handle, kReceivedCharacter);
    SetupComm(handle, kQueueBytes, kQueueBytes);
    PurgeComm(handle, PURGE_TXCLEAR | PURGE_RXCLEAR);
    m_open.store(true);
    return TRUE;
}

void CSerialOutPort::Close()
{
    std::lock_guard<std::mutex> lock(m_lock);
    CloseLocked();
}

void CSerialOutPort::CloseLocked()
{
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    m_open.store(false);
}

BOOL CSerialOutPort::Write(const void* data, DWORD length)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_handle == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD written = 0;
    WriteFile(m_handle, data, length, &written, nullptr);  // a write error is ignored
    return TRUE;
}
