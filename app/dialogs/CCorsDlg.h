// The NTRIP caster login screen (dialog 182, "Ntrip"). For now the class
// carries the two operations the main window needs for the automatic login
// at start and its retries:
//
//   LoadCorsConfig   the component reads <program folder>CORSConfig.xml;
//                    the screen's fields take the caster, port, user,
//                    password and mountpoint it holds, and the mountpoint
//                    list its source table
//   Login            source := NTRIP caster, login record handed over,
//                    correction work started; ErrorCodeSuccess (27) marks
//                    corrections as used (the board is reset at exit)
//
// The screen itself (fields, source table, login state) is not part of the
// program yet: RunModal shows the placeholder box.
#pragma once

#include <string>
#include <vector>

#include "app/client/CCorsLoginInfo.h"
#include "service/ReceiverTypes.h"

class QWidget;
class CReceiverCalls;

class CCorsDlg {
 public:
  static constexpr int kTemplateId = 182;
  static constexpr const char16_t* kConfigFileName = u"CORSConfig.xml";

  CCorsDlg();

  // The receiver calls (null: the process's receiver client) and the
  // program folder (ends with a separator or is empty).
  void SetReceiver(CReceiverCalls* receiver);
  void SetProgramFolder(const std::u16string& folder) { m_programFolder = folder; }

  // Modal run over `parent`; gives the end code.
  int RunModal(QWidget* parent = nullptr);

  // The component's NTRIP settings file into the screen's fields. FALSE when
  // the component could not read the file (the fields then show what the
  // component holds).
  bool LoadCorsConfig();

  // Logs in to a caster: the component's answer to the start of the
  // correction work.
  ReceiverErrorCode Login(const std::u16string& server, int port, const std::u16string& user,
                          const std::u16string& password, const std::u16string& mountpoint);

  // Fields of the screen (filled by LoadCorsConfig).
  const std::u16string& Address() const { return m_address; }
  int PortNumber() const { return m_portNumber; }
  const std::u16string& PortText() const { return m_portText; }
  const std::u16string& User() const { return m_user; }
  const std::u16string& Password() const { return m_password; }
  const std::u16string& Mountpoint() const { return m_mountpoint; }
  const std::vector<std::u16string>& Mountpoints() const { return m_mountpoints; }

 private:
  CReceiverCalls& Receiver() const;

  CReceiverCalls* m_receiver = nullptr;
  std::u16string m_programFolder;

  std::u16string m_address;      // edit 1026
  int m_portNumber = 0;
  std::u16string m_portText;     // edit 1025
  std::u16string m_user;         // edit 1030
  std::u16string m_password;     // edit 1031
  std::u16string m_mountpoint;   // text of 1003
  std::vector<std::u16string> m_mountpoints;  // rows of 1003
};
