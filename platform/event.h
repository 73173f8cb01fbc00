// Events and waits with the meanings of the platform the system was written
// for: manual-reset events stay signalled until reset, automatic-reset
// events release one waiter and reset themselves; a wait returns
// WAIT_OBJECT_0 + i for the first signalled object i, or WAIT_TIMEOUT.
// Mutexes (timed_mutex.h) and thread handles (thread.h) can be waited on
// with the same calls.
#pragma once

#include "platform/winerror.h"
#include "platform/wintypes.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

// A named event is shared inside this process while a handle to it is open:
// creating it again opens the existing one (GetLastError
// ERROR_ALREADY_EXISTS, the flags of the second call are ignored). Named
// events are not shared between processes.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
// A new handle to the open event `name`; nullptr (GetLastError
// ERROR_FILE_NOT_FOUND) when no handle to such an event is open.
HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Closes an event, mutex or thread handle. Threads waiting on it go on
// waiting until their time-out.
BOOL CloseHandle(HANDLE handle);

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// waitAll FALSE: returns WAIT_OBJECT_0 + the lowest index of a signalled
// object and acquires only that one. waitAll TRUE: waits until all are
// signalled at once and acquires them all. WAIT_FAILED (GetLastError
// ERROR_INVALID_HANDLE / ERROR_INVALID_PARAMETER) for a bad argument.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
