#include "app/device/CReceiverBoardLink.h"

#include "app/client/CReceiverClient.h"
#include "app/config/CAppConfig.h"
#include "platform/text.h"

int CReceiverBoardLink::GetOEMType() { return client_.GetOEMType(); }

BOOL CReceiverBoardLink::BreakBoad() {
  client_.BreakBoad();
  return TRUE;
}

BOOL CReceiverBoardLink::SetCommBaud(int baud) {
  if (baud <= 0) return FALSE;
  client_.SetCommBaud(static_cast<ULONG>(baud));
  return TRUE;
}

BOOL CReceiverBoardLink::StartTracking() { return client_.StartTracking(); }

BOOL CReceiverBoardLink::StopTracking() { return client_.StopTracking(); }

BOOL CReceiverBoardLink::IsTracking() { return client_.IsTracking(); }

BOOL CReceiverBoardLink::SendCommand(const std::string& text) {
  client_.SendCommand(tessary::Utf8ToUtf16(text), FALSE);
  return TRUE;
}

void CReceiverBoardLink::SetEventsEnabled(bool enabled) { client_.EnableEvents(enabled); }

int CReceiverBoardLink::ConnectBaud() {
  auto lock = config_.Lock();
  return config_.ConnectBaud;
}
