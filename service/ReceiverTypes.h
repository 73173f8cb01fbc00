// Enumerations of the receiver component's type library, shared by the
// receiver state, the COM objects and the correction sources. All are 32-bit
// as they travel in COM calls and records.
#pragma once

#include <cstdint>

// Fix quality as the client sees it.
enum ReceiverQualityIndicator : int32_t {
    Unknow = 0,
    SearchSat = 1,
    Single = 2,
    Rtd = 3,
    Dif = 4,
    Floating = 5,
    Waas = 6,
    Fix = 7,
};

// Satellite system of a constellation table.
enum ReceiverGNSSType : int32_t {
    GNSSGPS = 0,
    GNSSGLONASS = 1,
    GNSSCOMPASS = 2,
    GNSSSBAS = 3,
    GALILEO = 4,
};

// Status of the GPS status monitor.
enum ReceiverGPSStatus : int32_t {
    NoOperation = 0,
    WaitingForGPSTime = 1,
    WaitingForSatellites = 2,
    CalculatingPositions = 3,
    SimulationFromFile = 4,
    HighHDOP = 5,
    HighVDOP = 6,
    HighHRMS = 7,
    HighVRMS = 8,
};

enum ReceiverDGPSStatus : int32_t {
    NoDGPSSource = 0,
    DGPSOperating = 1,
    DGPSNotOperating = 2,
};

// Selected source of differential corrections.
enum ReceiverDGPSSource : int32_t {
    NoneDGPSSource = 0,
    InternetDGPSSource = 1,           // NTRIP caster
    QIROInternetDGPSSource = 2,       // UDP correction service
    TCPDirectInternetDGPSSource = 3,  // plain TCP source
};

enum ReceiverErrorCode : int32_t {
    InvalidServerIP = 0,
    InvalidServerPort = 1,
    InvalidMountpoint = 2,
    InvalidUserID = 3,
    InvalidPassword = 4,
    CreateNetFailed = 5,
    GetMountpointsFailed = 6,
    LoadFailed = 7,
    LoadSuccess = 8,
    NetError = 9,
    UpdataData = 10,
    CreateThreadFailed = 11,
    QIROLoadFailed = 12,
    QIROLoadSuccess = 13,
    QIRONetError = 14,
    QIROUpdataData = 15,
    QIROCreateThreadFailed = 16,
    TCPDirectLoadFailed = 17,
    TCPDirectLoadSuccess = 18,
    TCPDirectNetError = 19,
    TCPDirectUpdataData = 20,
    TCPDirectCreateThreadFailed = 21,
    GPSDisconnected = 22,
    InternetDGSPSourceNoSelected = 23,
    NoDGPSSourceSelected = 24,
    DeviceTypeError = 25,
    ErrorCodeSuccess = 27,
};

// Board type as the client sees it.
enum OEM_TYPE : int32_t {
    OEM_TYPE_UNKONWTYPE = 0,
    OEM_TYPE_TRIM_TBD = 1,
    OEM_TYPE_BD_NOVATEL = 2,
    OEM_TYPE_BD_TREMO_R = 3,
    OEM_TYPE_BD_HEMISPHERE = 4,
    OEM_TYPE_BD_COMMON = 5,
    OEM_TYPE_BD_UNICORE = 6,
    OEM_TYPE_BD_MAX_NUM = 7,
};

// What one update handed to the receiver state carries (one bit each; the
// state's own record collects the bits of everything received).
enum ReceiverUpdateCode : uint32_t {
    UpdatePosition = 1,
    UpdatePositionType = 2,
    UpdatePrecision = 4,
    UpdateTime = 8,
    UpdateDops = 16,
    UpdateGpsSatellites = 32,
    UpdateGlonassSatellites = 64,
    UpdateCompassSatellites = 128,
    UpdateSbasSatellites = 256,
    UpdateGga = 512,
    UpdateCourseAndSpeed = 1024,
    UpdateGalileoSatellites = 16384,
};

static_assert(sizeof(ReceiverQualityIndicator) == 4 && sizeof(ReceiverGNSSType) == 4 &&
                  sizeof(ReceiverGPSStatus) == 4 && sizeof(ReceiverDGPSStatus) == 4 &&
                  sizeof(ReceiverDGPSSource) == 4 && sizeof(ReceiverErrorCode) == 4 && sizeof(OEM_TYPE) == 4 &&
                  sizeof(ReceiverUpdateCode) == 4,
              "type-library enumerations are 32-bit");
