/*
 * Forwards the board control's calls to the receiver client and reads the connection rate from the
 * configuration.
 */
#include "app/device/CReceiverBoardLink.h"

#include "app/client/CReceiverClient.h"
#include "app/config/CAppConfig.h"
#include "platform/text.h"

int CReceiverBoardLink::GetOEMType() { return m_client.GetOEMType(); }

BOOL CReceiverBoardLink::BreakBoad()
{
    m_client.BreakBoad();
    return TRUE;
}

BOOL CReceiverBoardLink::SetCommBaud(int baud)
{
    // A zero or negative rate is refused before the cast, where a negative would become a huge
    // unsigned value.
    if (baud <= 0)
        return FALSE;
    m_client.SetCommBaud(static_cast<ULONG>(baud));
    return TRUE;
}

BOOL CReceiverBoardLink::StartTracking() { return m_client.StartTracking(); }

BOOL CReceiverBoardLink::StopTracking() { return m_client.StopTracking(); }

BOOL CReceiverBoardLink::IsTracking() { return m_client.IsTracking(); }

BOOL CReceiverBoardLink::SendCommand(const std::string& text)
{
    m_client.SendCommand(tessary::Utf8ToUtf16(text), FALSE);
    return TRUE;
}

void CReceiverBoardLink::SetEventsEnabled(bool enabled) { m_client.EnableEvents(enabled); }

int CReceiverBoardLink::ConnectBaud()
{
    // The configuration lock keeps this read apart from changes and saves made on other threads.
    auto lock = m_config.Lock();
    return m_config.ConnectBaud;
}
