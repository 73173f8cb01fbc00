// The engine's critical section and its scoped lock. Exported from the
// component library; the device layer takes its locks through these too.
#pragma once

#include "platform/critical_section.h"
#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnParse {

class TESSARY_EXPORT Em_Critcal_Section {
public:
    Em_Critcal_Section();
    ~Em_Critcal_Section();
    Em_Critcal_Section(const Em_Critcal_Section&) = delete;
    Em_Critcal_Section& operator=(const Em_Critcal_Section&) = delete;

    void InitializeSection();
    // Both do nothing on a section that was never initialized.
    void EnterSection();
    void LeaveSection();
    void DeleteSection();

private:
    CRITICAL_SECTION m_section;
    bool m_initialized = false;
};

// Enters the section on construction and leaves it on destruction; a null
// section is allowed and locks nothing.
class TESSARY_EXPORT Em_CrtSect_Lock {
public:
    explicit Em_CrtSect_Lock(Em_Critcal_Section* section);
    ~Em_CrtSect_Lock();
    Em_CrtSect_Lock(const Em_CrtSect_Lock&) = delete;
    Em_CrtSect_Lock& operator=(const Em_CrtSect_Lock&) = delete;

private:
    Em_Critcal_Section* m_section;
};

}  // namespace VnParse
}  // namespace Tessary2011
