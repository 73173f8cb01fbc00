#include "engine/Em_Critcal_Section.h"

namespace Tessary2011 {
namespace VnParse {

Em_Critcal_Section::Em_Critcal_Section() = default;

Em_Critcal_Section::~Em_Critcal_Section()
{
    // The platform section owns heap memory; release it even when the owner
    // forgot DeleteSection.
    DeleteSection();
}

void Em_Critcal_Section::InitializeSection()
{
    if (!m_initialized) {
        InitializeCriticalSection(&m_section);
        m_initialized = true;
    }
}

void Em_Critcal_Section::EnterSection()
{
    if (m_initialized)
        EnterCriticalSection(&m_section);
}

void Em_Critcal_Section::LeaveSection()
{
    if (m_initialized)
        LeaveCriticalSection(&m_section);
}

void Em_Critcal_Section::DeleteSection()
{
    if (m_initialized) {
        DeleteCriticalSection(&m_section);
        m_initialized = false;
    }
}

Em_CrtSect_Lock::Em_CrtSect_Lock(Em_Critcal_Section* section) : m_section(section)
{
    if (m_section)
        m_section->EnterSection();
}

Em_CrtSect_Lock::~Em_CrtSect_Lock()
{
    if (m_section)
        m_section->LeaveSection();
}

}  // namespace VnParse
}  // namespace Tessary2011
