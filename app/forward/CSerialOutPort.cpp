#include "app/forward/CSerialOutPort.h"

#include <algorithm>
#include <chrono>

#include "platform/event.h"
#include "platform/serial.h"
#include "platform/thread.h"

namespace {

using Clock = std::chrono::steady_clock;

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
    m_closing.store(false);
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
        // One wait of the port; Write keeps the time-out of the whole write.
        timeouts.WriteTotalTimeoutConstant = kWriteSliceMs;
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
    // Seen by a write in progress before its next wait, so the lock comes
    // free within one slice.
    m_closing.store(true);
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
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(kWriteConstantMs + static_cast<uint64_t>(kWriteMultiplierMs) * length);
    const auto* bytes = static_cast<const BYTE*>(data);
    DWORD put = 0;
    // Each call waits at most one slice; what it wrote by then counts. A
    // write error is ignored: the frame ends there.
    while (put < length && !m_closing.load() && !tessary::StopRequestedHere() && Clock::now() < deadline) {
        DWORD written = 0;
        if (!WriteFile(m_handle, bytes + put, length - put, &written, nullptr))
            break;
        put += std::min(written, length - put);
    }
    return TRUE;
}
