// The receiver-client calls the main window and the caster login make, as an
// interface of their own: the program uses CReceiverClientCalls over the
// process-wide CReceiverClient, tests put a recording fake in its place.
// Every call may come from the user-interface thread or from a worker (the
// NTRIP reconnect thread); the client's own calls are safe from both.
#pragma once

#include <string>

#include "app/client/CCorsLoginInfo.h"
#include "app/client/CPositionInfo.h"
#include "app/client/CReceiverListener.h"
#include "platform/wintypes.h"
#include "service/ReceiverTypes.h"

class CReceiverCalls {
public:
    virtual ~CReceiverCalls() = default;

    virtual BOOL AddListener(CReceiverListener* listener) = 0;
    virtual BOOL RemoveListener(CReceiverListener* listener) = 0;

    virtual void SetCommPort(ULONG port) = 0;
    virtual void SetCommBaud(ULONG baud) = 0;
    virtual BOOL IsTracking() = 0;
    virtual BOOL StartTracking() = 0;
    virtual BOOL StopTracking() = 0;
    virtual int GetOEMType() = 0;

    virtual void SetDGPSSource(ReceiverDGPSSource source) = 0;
    virtual ReceiverErrorCode DGPSStartWork(std::u16string& errorText) = 0;
    virtual void DGPSStopWork() = 0;
    // Whether a correction source is running (FALSE unless provided).
    virtual BOOL IsDGPSWorking() { return FALSE; }

    virtual void SetNtripServer(const CCorsLoginInfo& login) = 0;
    virtual void GetNtripServer(CCorsLoginInfo& login) = 0;
    virtual BOOL LoadNtripConfig(const std::u16string& path) = 0;
    virtual BOOL SaveNtripConfig(const std::u16string& path) = 0;
    // The caster's source table into the component's mountpoint list.
    virtual ReceiverErrorCode LoadMountpoints() = 0;
    virtual ULONG GetMountpointCount() = 0;
    virtual std::u16string GetMountpoint(ULONG index) = 0;

    // The sky plot's calls. Without an override they do what the client does
    // without a receiver: nothing, and no position (FALSE, record zero).
    virtual void SetUpdateAllStarData(BOOL on) { (void)on; }
    virtual BOOL GetPositionInfo(CPositionInfo& info)
    {
        info = CPositionInfo{};
        return FALSE;
    }
};

// The calls on CReceiverClient::GetInstance(); without a client every call
// does nothing and answers the client's own neutral value (FALSE, 0,
// LoadFailed, an empty record).
class CReceiverClientCalls : public CReceiverCalls {
public:
    // The one adapter of the process.
    static CReceiverClientCalls& Instance();
    // `chosen` (a screen's fake, set by a test) when there is one, else the
    // one adapter.
    static CReceiverCalls& Or(CReceiverCalls* chosen) { return chosen ? *chosen : Instance(); }

    BOOL AddListener(CReceiverListener* listener) override;
    BOOL RemoveListener(CReceiverListener* listener) override;
    void SetCommPort(ULONG port) override;
    void SetCommBaud(ULONG baud) override;
    BOOL IsTracking() override;
    BOOL StartTracking() override;
    BOOL StopTracking() override;
    int GetOEMType() override;
    void SetDGPSSource(ReceiverDGPSSource source) override;
    ReceiverErrorCode DGPSStartWork(std::u16string& errorText) override;
    void DGPSStopWork() override;
    BOOL IsDGPSWorking() override;
    void SetNtripServer(const CCorsLoginInfo& login) override;
    void GetNtripServer(CCorsLoginInfo& login) override;
    BOOL LoadNtripConfig(const std::u16string& path) override;
    BOOL SaveNtripConfig(const std::u16string& path) override;
    ReceiverErrorCode LoadMountpoints() override;
    ULONG GetMountpointCount() override;
    std::u16string GetMountpoint(ULONG index) override;
    void SetUpdateAllStarData(BOOL on) override;
    BOOL GetPositionInfo(CPositionInfo& info) override;
};
