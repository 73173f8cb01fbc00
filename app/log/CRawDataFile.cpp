/*
 * Gathers received blocks in a heap buffer and writes them to the file in one write when the next
 * block would fill it. Every public call takes the one mutex, and the Held helpers expect it held.
 * WriteHeld empties the buffer before writing, so a failed write loses those bytes instead of
 * keeping them for a retry, and it records the errno in m_writeError. CloseHeld builds on it and
 * sets EBADF as the open error.
 */
#include "app/log/CRawDataFile.h"

#include <cstring>
#include <string_view>

#include "platform/files.h"
#include "platform/folders.h"

CRawDataFile::~CRawDataFile() { Close(); }

void CRawDataFile::SetBufferSize(int size)
{
    std::lock_guard<std::mutex> lock(m_lock);
    WriteHeld();
    m_capacity = size > 0 ? size : 0;
    m_buffer.reset(new char[static_cast<size_t>(m_capacity) + 1]());
    m_used = 0;
}

BOOL CRawDataFile::Open(LPCWSTR path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    CloseHeld();
    m_writeError = 0;
    if (!path) {
        m_openError = EINVAL;
        return FALSE;
    }
    // Shared for reading and writing, as the handheld opened it.
    m_openError = tessary::OpenRegularFile(
        tessary::NativePath(path), tessary::FileAccess::WriteEmptied, m_fd, tessary::kFollowLinks, 0666);
    return m_fd >= 0 ? TRUE : FALSE;
}

BOOL CRawDataFile::Append(const void* data, int size)
{
    if (!data || size <= 1)
        return TRUE;
    // The last byte is the caller's terminating zero, so a size of 1 or less carries no data and
    // returns TRUE early.
    const int n = size - 1;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_fd < 0) {
        // Nowhere to save it: told as a failed write is.
        m_writeError = m_openError;
        return FALSE;
    }
    // The sum is widened to long long so it cannot overflow int. A failed write returns before
    // this block is stored, so the block is lost as well.
    if (static_cast<long long>(m_used) + n >= m_capacity && !WriteHeld())
        return FALSE;
    // When n is at least the capacity, the check above has already written out the buffer and
    // m_used is 0. The old buffer is then replaced by one of size bytes without losing anything.
    if (n >= m_capacity) {
        m_buffer.reset(new char[static_cast<size_t>(size)]());
        m_capacity = size;
    }
    std::memcpy(m_buffer.get() + m_used, data, static_cast<size_t>(n));
    m_used += n;
    return TRUE;
}

BOOL CRawDataFile::Close()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return CloseHeld() ? TRUE : FALSE;
}

bool CRawDataFile::WriteHeld()
{
    const int held = m_used;
    m_used = 0;
    if (held <= 0 || !m_buffer)
        return true;
    m_writeError = m_fd < 0 ? m_openError
                            : tessary::WriteToFile(m_fd, std::string_view(m_buffer.get(), static_cast<size_t>(held)));
    return m_writeError == 0;
}

bool CRawDataFile::CloseHeld()
{
    bool ok = WriteHeld();
    if (m_fd >= 0) {
        if (const int err = tessary::CloseFile(m_fd)) {
            m_writeError = err;
            ok = false;
        }
        m_openError = EBADF;
    }
    m_fd = -1;
    return ok;
}

BOOL CRawDataFile::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_fd >= 0 ? TRUE : FALSE;
}

int CRawDataFile::BufferedCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_used;
}

int CRawDataFile::Capacity() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_capacity;
}

int CRawDataFile::WriteError() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_writeError;
}

int CRawDataFile::OpenError() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_fd >= 0 ? 0 : m_openError;
}
