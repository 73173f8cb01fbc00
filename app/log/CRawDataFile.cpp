#include "app/log/CRawDataFile.h"

#include <cstring>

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
    if (is_open()) {
        WriteHeld();
        close();
    }
    clear();
    if (!path)
        return FALSE;
    open(tessary::NativePath(path), std::ios::out | std::ios::binary | std::ios::trunc);
    return is_open() ? TRUE : FALSE;
}

BOOL CRawDataFile::Append(const void* data, int size)
{
    if (!data || size <= 1)
        return TRUE;
    const int n = size - 1;
    std::lock_guard<std::mutex> lock(m_lock);
    if (static_cast<long long>(m_used) + n >= m_capacity)
        WriteHeld();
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
    WriteHeld();
    if (is_open())
        close();
    return TRUE;
}

void CRawDataFile::WriteHeld()
{
    if (m_used > 0 && m_buffer) {
        write(m_buffer.get(), m_used);
        flush();
    }
    m_used = 0;
}

BOOL CRawDataFile::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return is_open() ? TRUE : FALSE;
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
