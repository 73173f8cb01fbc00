// Appconfig.xml in the program folder: everything the settings program
// remembers between runs. CAppConfig is its in-memory form; the screens read
// and change the fields directly and save the whole file after a change.
//
// The file (UTF-8, CR LF after the declaration and after every element):
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Config>
//     <MainConfig><CloseApp>0</CloseApp></MainConfig>
//     <ConnectionConfig>  ConnectDeviceType ConnectPort ConnectBaud IsAutoConnect
//     <CORSConfig>        CORSName CORSIP CORSPort CORSUserName CORSPassword
//                         CORSSource IsAutoLogin CORSProtocol,
//                         then one <CORSInfo> per stored server (Name Protocol
//                         IP Port Source UserName Password)
//     <NMEAOutputConfig>  one <NMEAOutputInfo> per port, ascending (35 ints)
//     <TransDataConfig>   TransType COM TransFormat IsAutoTrans
//   </Config>
//
// Readers search forward only, so values are read in the order written;
// every element is optional and a missing one leaves its field as it was.
// Ints are decimal (leading blanks and a sign allowed, text without a
// number reads 0). The two passwords (CORSPassword, CORSInfo/Password) are
// stored sealed as Base64 text (platform/secret); a clear value written by
// an earlier version is read as it stands and the file is written back
// with it sealed at once (left as it is when sealing fails); a sealed value
// that does not open reads as empty.
//
// A file that cannot be read is kept aside as <path>.bad (platform/files)
// before the defaults are written in its place. When that copy cannot be
// made, the file stays as it is and no save writes over it: Save fails and
// says so in the program log (SetLogger), until the file is gone from the
// path. A save whose file cannot be written (a full disk, a folder that
// cannot be written) leaves the file as it was, fails, and says so in the
// log too; the screen that saved tells the user.
//
// Saves may come from several threads (the caster screen's worker and the
// user-interface thread): they are serialised, and each replaces the file
// as a whole through a temporary file. A caller on another thread that
// changes fields takes Lock() around the change and the save.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/config/CNmeaOutputInfo.h"
#include "app/config/CServerInfo.h"
#include "platform/wintypes.h"

class CAppConfig {
public:
    CAppConfig();
    CAppConfig(const CAppConfig&) = delete;
    CAppConfig& operator=(const CAppConfig&) = delete;

    // The configuration a screen works on: `chosen` (the program's, handed
    // to the screen) when there is one, else the detached one.
    static CAppConfig& Or(CAppConfig* chosen) { return chosen ? *chosen : Detached(); }
    // The one configuration of the process that no file backs: never
    // loaded, so Save writes nothing. A screen shown without the program's
    // configuration (a test's) works on it.
    static CAppConfig& Detached();

    // The defaults: ConnectPort 1, CORSProtocol "Ntrip", all other ints 0,
    // texts empty, no servers, no NMEA output records.
    void SetDefaults();

    // Reads the file and remembers the path for Save. A missing file is
    // created with the current fields (the defaults at start) and read back;
    // an existing file that cannot be read as a document is first kept as
    // <path>.bad, and left as it is when that copy cannot be made. FALSE
    // when no document could be read (the fields then keep their values).
    BOOL Load(LPCWSTR path);
    // The launcher's mark alone, for a start that ends without coming up
    // (the mark would hide the next start's window): when the file at
    // `path` holds a non-zero CloseApp, its text becomes "0" and every
    // other byte of the file stays as it was. TRUE when a mark was cleared;
    // FALSE when there was none, or the file could not be read or saved.
    static BOOL ClearLauncherMark(const std::u16string& path);
    // Writes the whole file from the fields. TRUE only when the file was
    // replaced and both passwords could be sealed (a password that cannot
    // be sealed is written empty, never in clear).
    BOOL Write(LPCWSTR path);
    // Write to the path remembered by Load; FALSE without one. FALSE, with
    // nothing written, while the file Load could neither read nor keep
    // aside is still at the path; each such refusal, and each write that
    // failed, goes to the logger.
    BOOL Save();

    // Where Save reports a refusal (the program log); empty: nowhere.
    using Logger = std::function<void(const std::u16string& text)>;
    void SetLogger(Logger logger);

    // The record of ConnectPort: TRUE with the stored one, or FALSE with
    // the defaults of InitNmeaOutputInfo (Port left as the caller had it).
    BOOL GetNmeaOutputInfo(CNmeaOutputInfo& info) const;
    // Stores the record under ConnectPort (replacing the one there) and
    // saves; returns what Save returns.
    BOOL SetNmeaOutputInfo(const CNmeaOutputInfo& info);

    // Serialises field changes of other threads with loads and saves.
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock<std::recursive_mutex>(m_lock); }

    const std::u16string& Path() const { return m_path; }
    // Stored passwords of the last Load that were sealed but did not open.
    int UnreadablePasswords() const { return m_unreadablePasswords; }

    // MainConfig
    int CloseApp;  // non-zero: started by the launcher, hide at first paint
    // ConnectionConfig
    int IsAutoConnect;      // connect to the receiver when the main window opens
    int ConnectPort;        // receiver serial port (COM1 = 1)
    int ConnectBaud;        // receiver link [bit/s]
    int ConnectDeviceType;  // device-type row of the connection screen
    // CORSConfig
    std::vector<CServerInfo> ServerList;  // stored servers, in insertion order
    int IsAutoLogin;
    std::u16string CORSName;
    std::u16string CORSIP;
    int CORSPort;
    std::u16string CORSUserName;
    std::u16string CORSPassword;  // clear in memory, sealed in the file
    std::u16string CORSSource;    // mountpoint
    std::u16string CORSProtocol;  // "Ntrip" or "CORS"
    // NMEAOutputConfig: receiver port -> record (its Port is the same number)
    std::map<int, CNmeaOutputInfo> NmeaOutputMap;
    // TransDataConfig
    int TransType;    // 0 serial port, 1 Bluetooth
    int COM;          // forwarding serial port, zero-based ("COM" + (COM + 1))
    int TransFormat;  // 0 NMEA only, 1 all but NMEA, other values everything
    int IsAutoTrans;  // forward from the start; the launcher starts the program

private:
    mutable std::recursive_mutex m_lock;
    std::u16string m_path;
    int m_unreadablePasswords = 0;
    bool m_unreadFileStays = false;  // Load could neither read nor keep aside the file at m_path
    Logger m_logger;
};
