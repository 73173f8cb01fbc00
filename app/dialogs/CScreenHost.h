// What the screens share with the main window, as an interface of its own:
// the main window implements it and hands it to the connection screen, the
// caster login and the I/O screen's output page, which never see the window
// itself.
//
//   board     the board type and its command set (the connection screen
//             changes them: SetBoardType, then CreateBoardCommand), and the
//             environment of the screens' command composers
//   caster    whether corrections flow and the bytes received; the automatic
//             login's retries and the NTRIP reconnect thread's switch
//   GGA       whether a usable GGA sentence is at hand for the caster
//   settings  the program's configuration (Appconfig.xml)
//   forward   the data forwarding, stopped when the receiver is disconnected
//
// Values come back as copies; the command environment points at the host's
// command set and configuration, which live as long as the host. The
// caster and GGA calls may come from any thread; the board type and the
// command set change on the user-interface thread only.
#pragma once

#include "app/command/CBoardCommandSender.h"
#include "platform/wintypes.h"

class CAppConfig;
class CBoardCommand;

class CScreenHost {
public:
    // The board type (1 binary packets, 2 log/unlog, 4 dollar-J, 0 none).
    virtual int GetBoardType() const = 0;
    virtual void SetBoardType(int boardType) = 0;
    // A new command set for the board type (null for boards without one).
    virtual void CreateBoardCommand() = 0;
    virtual CBoardCommand* BoardCommand() const = 0;
    // What a command composer of the screens takes from the host.
    virtual CBoardCommandSender::Environment CommandEnvironment() const = 0;

    virtual BOOL IsCorrectionsFlowing() const = 0;
    virtual void SetCorrectionsFlowing(BOOL flowing) = 0;
    // Correction bytes received since the stream began to flow.
    virtual int GetCorrectionByteCount() const = 0;
    // The automatic caster login's retries end for good.
    virtual void StopAutoLoginTimer() = 0;
    // The NTRIP reconnect thread's switch (FALSE ends its attempts).
    virtual void SetReconnectRunning(BOOL running) = 0;

    virtual BOOL IsGgaValid() const = 0;
    virtual void SetGgaValid(BOOL valid) = 0;

    virtual CAppConfig& Config() const = 0;

    // Stops the data forwarding: port closed, counter 0 (user-interface
    // thread).
    virtual void StopForwarding() = 0;

protected:
    // The host owns its screens; it is never deleted through this interface.
    ~CScreenHost() = default;
};
