/*
 * Joins the bytes of one report's pages in a fixed buffer. Add accepts pages only in order from
 * the first page and returns PAGES_COMPLETE on the last one. Any mismatch clears the collected
 * bytes and returns PAGES_DROPPED.
 */
#include "engine/trimble/Em_DcolPages.h"

#include <cstring>

namespace Tessary2011 {
namespace VnParse {

Em_DcolPages::Em_DcolPages(size_t capacity, int firstPage) : m_data(capacity), m_first(firstPage) {}

void Em_DcolPages::Clear()
{
    m_size = 0;
    m_active = false;
    m_report = 0;
    m_lastPage = 0;
    m_nextPage = 0;
}

Em_DcolPages::Result Em_DcolPages::Add(int report, int page, int lastPage, const BYTE* data, size_t length)
{
    if (page < m_first || page > lastPage || (length > 0 && data == nullptr)) {
        Clear();
        return PAGES_DROPPED;
    }
    // A first page always restarts collection and discards any unfinished report.
    if (page == m_first) {
        Clear();
        m_active = true;
        m_report = report;
        m_lastPage = lastPage;
        m_nextPage = page;
    }
    // Checking length against the room left avoids an overflowing sum. For example, with capacity
    // 1000 and 990 bytes held, a 20-byte page drops the report.
    if (!m_active || report != m_report || lastPage != m_lastPage || page != m_nextPage ||
        length > m_data.size() - m_size) {
        Clear();
        return PAGES_DROPPED;
    }
    if (length > 0)
        std::memcpy(m_data.data() + m_size, data, length);
    m_size += length;
    m_nextPage = page + 1;
    return page == lastPage ? PAGES_COMPLETE : PAGES_WAIT;
}

}  // namespace VnParse
}  // namespace Tessary2011
