// Reassembly of a DCOL reply that the board sends as consecutive pages (GSOF
// reports in packets 0x40, raw measurement records in packets 0x57).
//
// Each page carries an identifier of its report (the GSOF transmission
// number; a constant where the reply has none), its page number and the
// number of its last page. A report is kept only when its pages arrive in
// order from the first page on, all with the same identifier and the same
// last page number. Anything else (a missing page, a repeated page, a page of
// another report, a page number past the last) drops the report whole, and
// nothing is collected again until a first page starts a new report, so the
// bytes of two reports are never joined.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnParse {

class Em_DcolPages {
public:
    enum Result {
        PAGES_WAIT,      // page kept; more pages to come
        PAGES_COMPLETE,  // the last page arrived: Data() holds the whole report
        PAGES_DROPPED,   // the page did not fit the report: the report is dropped
    };

    // `capacity`: bytes a report may hold; `firstPage`: number of a report's
    // first page (0 or 1).
    Em_DcolPages(size_t capacity, int firstPage);

    // Adds one page's bytes. A report that would pass the capacity is dropped.
    Result Add(int report, int page, int lastPage, const BYTE* data, size_t length);

    const BYTE* Data() const { return m_data.data(); }
    size_t Size() const { return m_size; }
    // Forgets the report (also to be called after a complete report is used).
    void Clear();

private:
    std::vector<BYTE> m_data;
    size_t m_size = 0;
    int m_first;
    bool m_active = false;  // a report is being collected
    int m_report = 0;
    int m_lastPage = 0;
    int m_nextPage = 0;
};

}  // namespace VnParse
}  // namespace Tessary2011
