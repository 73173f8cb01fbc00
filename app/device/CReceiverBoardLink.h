// The board control's view of the receiver client and the configured
// connection rate.
#pragma once

#include "app/device/CGnssBoardControl.h"

class CReceiverClient;
class CAppConfig;

class CReceiverBoardLink : public IGnssBoardLink {
public:
    // Both are kept by the caller while the link is set.
    CReceiverBoardLink(CReceiverClient& client, const CAppConfig& config) : m_client(client), m_config(config) {}

    int GetOEMType() override;
    BOOL BreakBoad() override;
    BOOL SetCommBaud(int baud) override;
    BOOL StartTracking() override;
    BOOL StopTracking() override;
    BOOL IsTracking() override;
    BOOL SendCommand(const std::string& text) override;
    void SetEventsEnabled(bool enabled) override;
    int ConnectBaud() override;

private:
    CReceiverClient& m_client;
    const CAppConfig& m_config;
};
