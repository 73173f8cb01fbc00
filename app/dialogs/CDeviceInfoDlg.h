// The device information screen (dialog 181, "设备信息"): the handheld's
// model, the system version, the battery level and the software version,
// read-only and read afresh at every opening.
//
//   control  kind            text
//   1067     edit (display)  model: the name of the main window's board type
//   1069     edit (display)  system version "major.minor", empty when unknown
//   1070     edit (display)  battery "85%", empty when unknown
//   1071     edit (hidden)   IMEI: nothing fills it
//   1073     edit (display)  software version
//   1068     "后退"
//
// The battery and version queries and the model come through replaceable
// sources, so the screen can be shown with known values.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/wintypes.h"

class CDeviceInfoDlg : public tessary::ui::Dialog {
public:
    static constexpr int kTemplateId = 181;
    static constexpr int kEditModel = 1067;
    static constexpr int kEditOsVersion = 1069;
    static constexpr int kEditBattery = 1070;
    static constexpr int kEditImei = 1071;
    static constexpr int kEditSoftware = 1073;
    static constexpr int kBtnBack = 1068;

    // The battery's remaining life in percent (0-100); nothing when unknown.
    using BatteryQuery = std::function<std::optional<int>()>;
    struct Version {
        DWORD major = 0;
        DWORD minor = 0;
    };
    // The system version; nothing when the query fails.
    using VersionQuery = std::function<std::optional<Version>()>;
    // The handheld model's name (empty when not recognised).
    using ModelQuery = std::function<std::u16string()>;

    explicit CDeviceInfoDlg(QWidget* parent = nullptr);

    // Replace the sources (an empty function: the platform's query, or no model).
    void SetBatteryQuery(BatteryQuery query) { m_batteryQuery = std::move(query); }
    void SetVersionQuery(VersionQuery query) { m_versionQuery = std::move(query); }
    void SetModelQuery(ModelQuery query) { m_modelQuery = std::move(query); }

    // The platform's queries.
    static std::optional<int> SystemBattery();
    static std::optional<Version> SystemVersion();

    // Reads the four values and shows them.
    void FillDeviceInfo();
    void OnBack();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, tessary::ui::Notify code) override;
    bool OnEraseBkgnd(QPainter& painter) override;

private:
    void DataToControls();

    BatteryQuery m_batteryQuery;
    VersionQuery m_versionQuery;
    ModelQuery m_modelQuery;

    std::u16string m_model;      // 1067
    std::u16string m_osVersion;  // 1069
    std::u16string m_battery;    // 1070
    std::u16string m_imei;       // 1071
    std::u16string m_software;   // 1073
};
