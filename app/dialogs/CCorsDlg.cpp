#include "app/dialogs/CCorsDlg.h"

#include "app/device/CGnssBoardControl.h"
#include "app/dialogs/CPlaceholderDlg.h"
#include "app/dialogs/CReceiverCalls.h"
#include "platform/text.h"

CCorsDlg::CCorsDlg() = default;

void CCorsDlg::SetReceiver(CReceiverCalls* receiver) { m_receiver = receiver; }

CReceiverCalls& CCorsDlg::Receiver() const {
  return m_receiver ? *m_receiver : CReceiverClientCalls::Instance();
}

int CCorsDlg::RunModal(QWidget* parent) {
  // The screen's own dialog comes later; until then the placeholder box.
  return CPlaceholderDlg::Show(u"Ntrip", parent);
}

bool CCorsDlg::LoadCorsConfig() {
  CReceiverCalls& receiver = Receiver();
  const BOOL loaded = receiver.LoadNtripConfig(m_programFolder + kConfigFileName);
  CCorsLoginInfo login;
  receiver.GetNtripServer(login);
  m_address = login.server;
  m_portNumber = login.port;
  m_portText = tessary::FormatWide("%d", login.port);
  m_user = login.user;
  m_password = login.password;
  m_mountpoint = login.mountpoint;
  m_mountpoints.clear();
  const ULONG count = receiver.GetMountpointCount();
  for (ULONG i = 0; i < count; ++i) m_mountpoints.push_back(receiver.GetMountpoint(i));
  return loaded != FALSE;
}

ReceiverErrorCode CCorsDlg::Login(const std::u16string& server, int port, const std::u16string& user,
                                  const std::u16string& password, const std::u16string& mountpoint) {
  CCorsLoginInfo login;
  login.server = server;
  login.port = port;
  login.user = user;
  login.password = password;
  login.mountpoint = mountpoint;
  CReceiverCalls& receiver = Receiver();
  receiver.SetDGPSSource(InternetDGPSSource);
  receiver.SetNtripServer(login);
  std::u16string errorText;  // the component's text is not shown here
  const ReceiverErrorCode result = receiver.DGPSStartWork(errorText);
  if (result == ErrorCodeSuccess) CGnssBoardControl::GetInstance().SetCorrectionsUsed(true);
  return result;
}
