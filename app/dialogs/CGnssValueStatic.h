// A text label that shows one receiver value and keeps itself current as a
// listener of the receiver client. Its value identifier (equal to its control
// id) selects the value and its format:
//
//   id    value      format           id    value      format
//   1124  latitude   "%.6f"           1132  HRMS       "%.3f"
//   1125  longitude  "%.6f"           1133  VRMS       "%.3f"
//   1126  height     "%.1f"           1134  course     "%.2f"
//   1130  HDOP       "%.3f"           1135  speed      "%.2f"
//   1131  VDOP       "%.3f"           1136  time       local "HH:MM:SS"
//   1139  PDOP (on every HDOP event, from the position snapshot)  "%.3f"
//
// Any other identifier (the default is 1138) is never written by the label.
// The listener operations run on the receiver component's threads; they
// format there and hand the text to the user-interface thread.
#pragma once

#include "app/client/CReceiverListener.h"

#include <QLabel>
#include <functional>
#include <string>

#include "platform/oledate.h"

class CGnssValueStatic : public QLabel, public CReceiverListener {
public:
    static constexpr int kLatitude = 1124;
    static constexpr int kLongitude = 1125;
    static constexpr int kHeight = 1126;
    static constexpr int kHdop = 1130;
    static constexpr int kVdop = 1131;
    static constexpr int kHrms = 1132;
    static constexpr int kVrms = 1133;
    static constexpr int kCourse = 1134;
    static constexpr int kSpeed = 1135;
    static constexpr int kTime = 1136;
    static constexpr int kDefaultId = 1138;
    static constexpr int kPdop = 1139;

    // Reads the PDOP of the receiver client's position snapshot; false when
    // there is no snapshot.
    using PdopReader = std::function<bool(double* pdop)>;

    explicit CGnssValueStatic(int id = kDefaultId, QWidget* parent = nullptr);

    int ValueId() const { return m_id; }
    void SetValueId(int id) { m_id = id; }

    // Process-wide: where the PDOP comes from (tests); empty: the receiver
    // client's position snapshot, when there is a client.
    static void SetPdopReader(PdopReader reader);

    // Listener operations.
    void OnPosition(double latitude, double longitude, double height) override;
    void OnCourseAndSpeed(double course, double speed) override;
    void OnHDOP(double hdop) override;
    void OnVDOP(double vdop) override;
    void OnHRMS(double hrms) override;
    void OnVRMS(double vrms) override;
    void OnGPSTime(DATE time) override;

    // The label's text for a GPS time taken as UTC, in the local time zone;
    // false for a time that does not convert.
    static bool FormatLocalTime(DATE time, std::u16string* text);

private:
    void ShowNumber(int id, const char* format, double value);
    void ShowText(const std::u16string& text);

    int m_id;
};
