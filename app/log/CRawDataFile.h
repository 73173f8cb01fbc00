// The raw-data file ReceiveData/SortData.txt under the program folder: the
// bytes received from the receiver while the command terminal's save switch
// is on, byte for byte, emptied at every start.
//
// Blocks are gathered in memory so that the reader thread does not write to
// flash for every block. With the start-up capacity of 3000 bytes:
//
//   blocks 1000 + 1000 + 999   -> 2999 held, nothing written
//   next block of 1            -> the 2999 written, 1 held
//   10 held, block of 4000     -> the 10 written, the buffer grows to 4001
//                                 bytes and holds the 4000
//
// The buffer is written out before it would reach its capacity; a block of
// the capacity or more grows it to that block's size + 1. Close (and the
// destructor) write what is held. Open, Append and Close may be called from
// different threads.
//
// Only a regular file is taken, opened without waiting: a FIFO or a device
// in the file's place is refused like a file that cannot be created. A
// write that fails (a full disk) drops what was held and the block being
// appended; Append then answers FALSE and WriteError tells why, so that the
// caller stops saving and says so. The file stays open: a later append
// tries again. Without an open file (it could not be opened, or it was
// closed) nothing can be saved, and Append says so the same way: FALSE, the
// block dropped, WriteError the reason the file is not open (OpenError).
// Close answers FALSE when the last of what was held could not be written.
#pragma once

#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/wintypes.h"

class CRawDataFile {
public:
    static constexpr int kStartBufferSize = 3000;

    CRawDataFile() = default;
    ~CRawDataFile();
    CRawDataFile(const CRawDataFile&) = delete;
    CRawDataFile& operator=(const CRawDataFile&) = delete;

    // A new zeroed buffer of `size` bytes (what was held is written first).
    void SetBufferSize(int size);
    // Creates or empties the file (binary). FALSE when it cannot be opened;
    // OpenError tells why, and later appends fail.
    // An open file is closed first, with what it holds.
    BOOL Open(LPCWSTR path);
    // `size` is the block length + 1: the caller passes a received block
    // followed by a terminating zero byte, which is not stored. FALSE when
    // no file is open, or writing out what was held failed: that and this
    // block are lost.
    BOOL Append(const void* data, int size);
    // Writes what is held, then closes the file. FALSE when that write or
    // the close failed (WriteError tells why); the file is closed anyway.
    BOOL Close();

    BOOL IsOpen() const;
    int BufferedCount() const;
    int Capacity() const;
    // The errno of the last save that failed: a write (ENOSPC on a full
    // disk), or an append without an open file (OpenError's). 0 until one
    // fails, and again after a write that went through.
    int WriteError() const;
    // Why no file is open: the errno of the open that failed (EINVAL for no
    // path), EBADF when none was tried or the file was closed; 0 while open.
    int OpenError() const;

private:
    // Writes the held bytes and empties the buffer; false when that failed.
    bool WriteHeld();
    // Writes what is held and closes the file; false when either failed.
    bool CloseHeld();

    mutable std::mutex m_lock;
    int m_fd = -1;
    int m_writeError = 0;
    int m_openError = EBADF;
    std::unique_ptr<char[]> m_buffer;
    int m_used = 0;
    int m_capacity = 0;
};
