// Serial ports with the calls and meanings of the platform the system was
// written for, over termios.
//
// A port is named "COMn:" (n below 10) or "\\.\COMn"; "COMn" is accepted
// too. COMn is the device path in the registry string value
// HKEY_LOCAL_MACHINE\Software\Tessary\Ports\COMn when it exists (for
// example /dev/ttyUSB0, or a pseudo-terminal in tests), else /dev/ttyS{n-1}.
// Any other name is opened as a device path as it stands.
//
// The port is raw (no echo, no line editing, no translation), 8 data bits
// unless set otherwise. Reads and writes never go pending: ReadFile and
// WriteFile complete within the port's time-outs (COMMTIMEOUTS, with the
// original meanings: an interval of MAXDWORD with zero totals returns at
// once with what is queued; zero totals mean no total time-out).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/event.h"
#include "platform/winerror.h"
#include "platform/wintypes.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define OPEN_EXISTING 3
#define FILE_ATTRIBUTE_NORMAL 0x80
#define MAXDWORD 0xFFFFFFFFu

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008

#define CBR_2400 2400
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_57600 57600
#define CBR_115200 115200

// The line settings that the system reads and writes. Flow control is
// always off on this platform; the flags are kept for argument lists.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary;
    DWORD fParity;
    DWORD fOutxCtsFlow;
    DWORD fOutxDsrFlow;
    DWORD fDtrControl;
    DWORD fRtsControl;
    DWORD fOutX;
    DWORD fInX;
    BYTE ByteSize;  // 5..8
    BYTE Parity;    // NOPARITY ...
    BYTE StopBits;  // ONESTOPBIT or TWOSTOPBITS
};
using LPDCB = DCB*;

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;          // [ms] between two bytes
    DWORD ReadTotalTimeoutMultiplier;   // [ms per byte]
    DWORD ReadTotalTimeoutConstant;     // [ms]
    DWORD WriteTotalTimeoutMultiplier;  // [ms per byte]
    DWORD WriteTotalTimeoutConstant;    // [ms]
};
using LPCOMMTIMEOUTS = COMMTIMEOUTS*;

struct COMSTAT {
    DWORD cbInQue;   // bytes received, not yet read
    DWORD cbOutQue;  // bytes written, not yet sent
};
using LPCOMSTAT = COMSTAT*;

// Opens a serial port (see above) for reading and writing, not shared: a
// second open of the same device fails with ERROR_ACCESS_DENIED.
// INVALID_HANDLE_VALUE on failure, with GetLastError set.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD creation,
                   DWORD flags, HANDLE templateFile);

BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);
BOOL GetCommState(HANDLE port, LPDCB dcb);
BOOL SetCommState(HANDLE port, const DCB* dcb);
BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts);
BOOL SetCommMask(HANDLE port, DWORD mask);
BOOL PurgeComm(HANDLE port, DWORD flags);
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT status);
BOOL SetCommBreak(HANDLE port);
BOOL ClearCommBreak(HANDLE port);
// `overlapped` must be null: reads and writes never go pending here.
BOOL ReadFile(HANDLE port, LPVOID buffer, DWORD count, LPDWORD read, LPVOID overlapped);
BOOL WriteFile(HANDLE port, LPCVOID data, DWORD count, LPDWORD written, LPVOID overlapped);

namespace tessary {

// The port number of "COM9:", "\\.\COM12" or "COM3" (any case); 0 when the
// name is no port name.
int ComPortNumber(std::u16string_view name);
// The device path of COMn (see above).
std::string ComPortDevice(int number);
// Waits until the port has bytes queued to read, at most timeoutMs; true
// when it has. A line whose other end is gone, or a failed wait, waits out
// the time and gives false, so that a caller looping on it never spins.
// (The platform the system was written for waits for EV_RXCHAR with
// WaitCommEvent on an overlapped handle; one call stands in for that here.)
bool WaitCommInput(HANDLE port, DWORD timeoutMs);
// True when the line's other end has hung up or the device is gone (an
// unplugged cable, a closed pseudo-terminal) and no byte is left to read;
// it never waits. Such a line reads nothing for ever: close it.
bool CommLineLost(HANDLE port);

// Test hook: `observer` sees the handle and flags of every PurgeComm call,
// before it takes effect; an empty one removes it. A pseudo-terminal does
// not show a purge of its transmit queue at its other end (the bytes have
// gone over already), so tests of the layers above watch the calls here.
// It runs on the calling thread and must not call PurgeComm itself.
void SetPurgeObserver(std::function<void(HANDLE port, DWORD flags)> observer);

}  // namespace tessary
