// Records and enumerations of the receiver data engine.
//
// Everything here crosses the exported interface of the component library,
// so the layout is part of the interface: fields stand in the order given,
// with the widths given. Records are packed to 4-byte alignment (a double may
// follow a 32-bit field directly) unless marked byte-packed. Text fields are
// fixed 8-bit character arrays, NUL-terminated when shorter than the array.
// Angles are radians and distances metres unless a field says otherwise.
//
// Fields of byte-packed records may sit at odd addresses: read them by value
// (a copy, or `+field` inside a macro that takes references), never bind a
// reference or pointer of the field's type to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnParse {

// ---------------------------------------------------------------------------
// Enumerations (all 32-bit)
// ---------------------------------------------------------------------------

// Who made the receiver: 1 = another maker (generic manufacturer class);
// any other value = our own receivers, which speak the device-management
// protocol. The receiver service uses 1 and 2.
enum GNSS_MANUFACTURER : int32_t {
    GNSS_MANUFACTURER_OTHER = 1,
    GNSS_MANUFACTURER_TREMO = 2,
};

// Main-board family. The component's type library publishes the same numbers.
enum MAINBD_OEM_TYPE : int32_t {
    MAINBD_UNKNOWN = 0,
    MAINBD_TRIMBLE = 1,     // DCOL packets, CMR, NMEA
    MAINBD_NOVATEL = 2,     // binary logs, ASCII commands
    MAINBD_TREMO = 3,       // our own raw board
    MAINBD_HEMISPHERE = 4,  // $BIN blocks, $J commands
    MAINBD_COMMON = 5,      // common u-blox board (UBX, NMEA)
    MAINBD_UNICORE = 6,     // NMEA only
    MAINBD_MAX_NUM = 7,     // count of the values above
};

// Link between handheld and receiver, kept by the manufacturer object.
enum Com_Status : int32_t {
    COM_STATUS_CABLE = 1,      // serial cable (default)
    COM_STATUS_BLUETOOTH = 2,  // Bluetooth serial port
    COM_STATUS_OTHER = 3,      // declared, never set
};

// Output rate handed to the command builders. Any value not listed means 1 s.
enum GNSS_FRQ : int32_t {
    GNSS_FRQ_OFF = 0,   // output off: the builder stops the log
    GNSS_FRQ_10HZ = 1,  // 0.1 s where the builder offers it, else 1 s
    GNSS_FRQ_5HZ = 2,   // 0.2 s
    GNSS_FRQ_1HZ = 3,   // 1 s
    GNSS_FRQ_2S = 4,    // 2 s
    GNSS_FRQ_5S = 5,    // 5 s
    GNSS_FRQ_10S = 6,   // 10 s
    GNSS_FRQ_2HZ = 11,  // 0.5 s
    GNSS_FRQ_30S = 13,  // 30 s (ephemeris output)
};

// Kind of the frame reported last.
enum Msg_Type : int32_t {
    MSG_TYPE_GNSS = 1,    // position, satellites, the parser's data model
    MSG_TYPE_DEVICE = 2,  // replies of the device-management protocol
};

// Settings of the radio and modem of our own receivers. Each travels to the
// receiver as its numeric value in one byte; the receiver gives the values
// their meaning. -1 stands for "not known yet" where a getter returns one.
enum Radio_Power : int32_t { RADIO_POWER_UNKNOWN = -1 };
enum Radio_Baudrate : int32_t { RADIO_BAUDRATE_UNKNOWN = -1 };
enum Rdo_Mdl : int32_t { RDO_MDL_UNKNOWN = -1 };
enum Gprs_Modle : int32_t { GPRS_MODLE_UNKNOWN = -1 };
enum Protocol_Net : int32_t { PROTOCOL_NET_UNKNOWN = -1 };
enum gprs_status : int32_t { GPRS_STATUS_UNKNOWN = -1 };
enum gprs_ero : int32_t { GPRS_ERO_UNKNOWN = -1 };

static_assert(sizeof(GNSS_MANUFACTURER) == 4 && sizeof(MAINBD_OEM_TYPE) == 4 && sizeof(Com_Status) == 4 &&
                  sizeof(GNSS_FRQ) == 4 && sizeof(Msg_Type) == 4 && sizeof(Radio_Power) == 4 &&
                  sizeof(Radio_Baudrate) == 4 && sizeof(Rdo_Mdl) == 4 && sizeof(Gprs_Modle) == 4 &&
                  sizeof(Protocol_Net) == 4 && sizeof(gprs_status) == 4 && sizeof(gprs_ero) == 4,
              "enumerations are 32-bit");

// Satellite systems, in the order of the receiver service's GNSS types 0-4.
enum Em_SatSystem : int32_t {
    EM_SYS_GPS = 1,
    EM_SYS_GLONASS = 2,
    EM_SYS_BDS = 3,
    EM_SYS_SBAS = 4,
    EM_SYS_GALILEO = 5,
};
constexpr int EM_SYS_COUNT = 5;
constexpr int EM_MAX_SAT = 32;  // records per satellite table

// Position types (POS_INFO::pos_type). GGA quality digit in brackets.
enum Em_PosType : uint32_t {
    POSTYPE_UNKNOWN = 0,    // unknown or unmapped quality digit
    POSTYPE_MANUAL = 1,     // manual input (7)
    POSTYPE_FIXEDPOS = 2,   // NovAtel fixed position, status neither 0 nor 13
    POSTYPE_NOFIX = 3,      // no fix (0)
    POSTYPE_SINGLE = 4,     // autonomous (1)
    POSTYPE_PSRDIFF = 5,    // pseudorange differential (NovAtel, own raw board)
    POSTYPE_FLOAT = 6,      // float RTK (5)
    POSTYPE_SBAS = 7,       // SBAS (9)
    POSTYPE_TRIMBLE15 = 8,  // Trimble solution kind 15
    POSTYPE_DGPS = 10,      // differential (2)
    POSTYPE_FIXED = 11,     // fixed RTK or PPS (3, 4)
};

// Correction formats as the command builders number them.
enum Em_CorrFormat : uint32_t {
    CORR_CMR = 3,
    CORR_RTCM2 = 4,
    CORR_RTCA = 5,
    CORR_CMRPLUS = 6,
    CORR_RTCM3 = 7,
    CORR_RTCM2_TYPE1 = 11,
    CORR_MAKER_COMPACT = 13,
};

// Kinds of correction frame in the parser's correction store (TRSMT_INFO::kind).
enum Em_CorrKind : int32_t {
    CORR_KIND_RTCM3 = 1,
    CORR_KIND_CMR = 2,
};

// ---------------------------------------------------------------------------
// The status-flag word (Msg_Type 1): what the frame decoded last changed.
// ---------------------------------------------------------------------------
constexpr DWORD EM_STATUS_GALILEO_SAT = 0x00000400;  // Galileo satellite table
constexpr DWORD EM_STATUS_GGA_TEXT = 0x00001000;     // latest GGA sentence stored
constexpr DWORD EM_STATUS_SPEED = 0x00002000;        // speed and course
constexpr DWORD EM_STATUS_CORRECTION = 0x00004000;   // RTCM 3 or CMR message decoded
constexpr DWORD EM_STATUS_PASSCOM = 0x00008000;      // pass-through port characters
constexpr DWORD EM_STATUS_SOLUTION = 0x00010000;     // 32-bit solution word
constexpr DWORD EM_STATUS_POSITION = 0x00020000;     // position
constexpr DWORD EM_STATUS_OBS = 0x00040000;          // raw observations
constexpr DWORD EM_STATUS_EPH = 0x00080000;          // new ephemeris stored
constexpr DWORD EM_STATUS_GLONASS_SAT = 0x00100000;  // GLONASS satellite table
constexpr DWORD EM_STATUS_BDS_SAT = 0x00200000;      // BDS satellite table
constexpr DWORD EM_STATUS_SBAS_SAT = 0x00400000;     // SBAS satellite table
constexpr DWORD EM_STATUS_PRECISION = 0x00800000;    // precisions
constexpr DWORD EM_STATUS_TIME = 0x01000000;         // date and time
constexpr DWORD EM_STATUS_BASEINFO = 0x02000000;     // reference-station information
constexpr DWORD EM_STATUS_ELEVMASK = 0x04000000;     // DOP-and-cutoff log (elevation cutoff)
constexpr DWORD EM_STATUS_GPS_SAT = 0x08000000;      // GPS satellite table
constexpr DWORD EM_STATUS_FULLFIX = 0x10000000;      // position, precision, time and type all updated
constexpr DWORD EM_STATUS_POSTYPE = 0x20000000;      // position type
constexpr DWORD EM_STATUS_SATUSE = 0x40000000;       // satellite-use counts
constexpr DWORD EM_STATUS_DOPS = 0x80000000;         // DOPs

// Msg_Type 2: new device information (DEVICE_STR) arrived.
constexpr DWORD EM_DEVSTATUS_DEVICEINFO = 0x80000000;

// NMEA sentence numbers: the message id of an NMEA sentence handed to the
// frame callback and to the parser. -1 for any other sentence and every
// binary frame.
enum Em_NmeaMsgId : int32_t {
    NMEA_ID_NONE = -1,
    NMEA_ID_GPGGA = 25,
    NMEA_ID_GPGLL = 26,  // known to the parser, decoded by nothing
    NMEA_ID_GNGLL = 52,  // known to the parser, decoded by nothing
    NMEA_ID_GPGSA = 29,
    NMEA_ID_GPGST = 30,
    NMEA_ID_GPGSV = 31,
    NMEA_ID_GPRMC = 33,
    NMEA_ID_GPZDA = 35,
    NMEA_ID_GLGSV = 44,
    NMEA_ID_GNGGA = 51,
    NMEA_ID_GNGSA = 55,
    NMEA_ID_GNGST = 56,
    NMEA_ID_GNRMC = 59,
    NMEA_ID_BDGSV = 128,
    NMEA_ID_GBDGSV = 129,
    NMEA_ID_GAGSV = 130,
    NMEA_ID_BDGSA = 330,
};

// ---------------------------------------------------------------------------
// Commands and callbacks
// ---------------------------------------------------------------------------

constexpr DWORD EM_CMD_DATA_SIZE = 512;

// One command for the receiver: text or a binary packet.
#pragma pack(push, 4)
struct _STR_CMD {
    BYTE data[EM_CMD_DATA_SIZE];  // command bytes; unused bytes are zero
    DWORD delay;                  // [ms] the writer waits after this record (capped at 3000)
    DWORD length;                 // valid bytes in data, 1-512
};
#pragma pack(pop)
static_assert(sizeof(_STR_CMD) == 520, "_STR_CMD size");
static_assert(offsetof(_STR_CMD, delay) == 512 && offsetof(_STR_CMD, length) == 516, "_STR_CMD offsets");

// Per-command delays [ms].
constexpr DWORD EM_DELAY_TEXT = 50;     // families' text commands
constexpr DWORD EM_DELAY_DATA = 100;    // plain data, most binary packets
constexpr DWORD EM_DELAY_DEVICE = 200;  // maker's device settings
constexpr DWORD EM_DELAY_MAX = 3000;    // the writer thread's cap

// The callback table. Each entry may be null. The engine owns every buffer it
// passes, for the duration of the call only; `context` is handed back as
// registered.
using Em_MsgCallback = void (*)(Msg_Type type, DWORD flags, void* context);
using Em_DeviceStateCallback = void (*)(bool changed, void* context);
using Em_RawDataCallback = void (*)(const BYTE* data, DWORD length, void* context);
using Em_FrameCallback = void (*)(const BYTE* frame, DWORD length, LONG messageId, void* context);

struct _CALLBACKS_RECEIVER {
    Em_MsgCallback msgCallback;                  // parser thread, once per frame that changed something
    Em_DeviceStateCallback deviceStateCallback;  // writer thread, after a board or maker reset
    Em_RawDataCallback rawDataCallback;          // reader thread, once per block received
    Em_FrameCallback frameCallback;              // parser thread, once per frame before it is parsed
};
static_assert(sizeof(_CALLBACKS_RECEIVER) == 4 * sizeof(void*), "four function pointers");

// ---------------------------------------------------------------------------
// Position and time
// ---------------------------------------------------------------------------
#pragma pack(push, 4)

// Date and time of the last fix, local by the configured time-zone offset.
struct Time_Str {
    int32_t year;    // four digits (two-digit years are 2000 + yy)
    int32_t month;   // 1-12
    int32_t day;     // 1-31
    int32_t hour;    // UTC hour plus the time-zone offset, not wrapped (may be 24 or more)
    int32_t minute;  // 0-59
    double second;   // [s] with fraction
};

struct Precisions {
    double horizontal;  // [m] sqrt(lat error^2 + lon error^2)
    double vertical;    // [m]
    double rms;         // RMS of the range residuals, as the board reports it
};

struct POS_INFO {
    double lat;            // [rad] north positive
    double lon;            // [rad] east positive
    double hgt;            // [m] ellipsoidal height (NMEA altitude + geoid separation)
    DWORD pos_type;        // Em_PosType
    double diff_age;       // [s] since the last correction; -1.0 when none is known
    Time_Str time;         // date and time of the fix
    DWORD gps_week;        // GPS week number
    DWORD gps_second;      // [s] of the GPS week
    Precisions precision;  // the three precision values
};

struct Dops {
    double pdop;
    double hdop;
    double vdop;
    double tdop;  // 0 when the last DOP source was a GSA sentence
    double gdop;  // 0 when the last DOP source was a GSA sentence
};

struct SAT_USE {
    DWORD tracked;  // satellites tracked in all systems
    DWORD used;     // satellites used in the solution
};

#pragma pack(pop)

static_assert(sizeof(Time_Str) == 28 && offsetof(Time_Str, second) == 20, "Time_Str layout");
static_assert(sizeof(Precisions) == 24, "Precisions size");
static_assert(sizeof(POS_INFO) == 96, "POS_INFO size");
static_assert(offsetof(POS_INFO, pos_type) == 24 && offsetof(POS_INFO, diff_age) == 28 &&
                  offsetof(POS_INFO, time) == 36 && offsetof(POS_INFO, gps_week) == 64 &&
                  offsetof(POS_INFO, gps_second) == 68 && offsetof(POS_INFO, precision) == 72,
              "POS_INFO offsets");
static_assert(sizeof(Dops) == 40, "Dops size");
static_assert(sizeof(SAT_USE) == 8, "SAT_USE size");

// One satellite. Byte-packed: 22 bytes, arrays handed out contiguously.
#pragma pack(push, 1)
struct SATLLITE_STR {
    int32_t prn;        // as the source numbers it (GLONASS: NMEA number - 27)
    int32_t elevation;  // [deg] above the horizon
    uint16_t azimuth;   // [deg]
    float snr_l1;       // [dB-Hz] first frequency
    float snr_l2;       // [dB-Hz] second frequency (0 from NMEA)
    DWORD used;         // 1 when counted as used, else 0
};
#pragma pack(pop)
static_assert(sizeof(SATLLITE_STR) == 22, "SATLLITE_STR is 22 bytes");
static_assert(offsetof(SATLLITE_STR, azimuth) == 8 && offsetof(SATLLITE_STR, snr_l1) == 10 &&
                  offsetof(SATLLITE_STR, snr_l2) == 14 && offsetof(SATLLITE_STR, used) == 18,
              "SATLLITE_STR offsets");
static_assert(sizeof(SATLLITE_STR[EM_MAX_SAT]) == 22 * EM_MAX_SAT, "satellite arrays are contiguous");

// ---------------------------------------------------------------------------
// Raw data
// ---------------------------------------------------------------------------

// A point in time: whole seconds from the C library's calendar conversion,
// then the fraction of a second in [0, 1). Only differences and round trips
// through the codec routines are meaningful.
struct Gnss_Time {
    int32_t time;  // [s] whole seconds
    double sec;    // [s] fraction, 0 <= sec < 1
};
static_assert(sizeof(Gnss_Time) == 16 && offsetof(Gnss_Time, sec) == 8, "Gnss_Time layout");

// One broadcast ephemeris; the engine keeps one per satellite number.
struct em_eph_t {
    int32_t sat;    // satellite number (GPS PRN 1-32; BDS 161-196)
    int32_t iode;   // issue of data, ephemeris
    int32_t iodc;   // issue of data, clock
    int32_t sva;    // user range accuracy index
    int32_t svh;    // satellite health word
    int32_t week;   // GPS week of the ephemeris
    int32_t code;   // code on L2
    int32_t flag;   // L2 P data flag
    Gnss_Time toe;  // time of ephemeris
    Gnss_Time toc;  // time of clock
    Gnss_Time ttr;  // transmission time (decoders without one store toe)
    double A;       // [m] semi-major axis
    double e;       // eccentricity
    double i0;      // [rad] inclination
    double OMG0;    // [rad] longitude of ascending node
    double omg;     // [rad] argument of perigee
    double M0;      // [rad] mean anomaly
    double deln;    // [rad/s] mean-motion difference
    double OMGd;    // [rad/s] rate of right ascension
    double idot;    // [rad/s] rate of inclination
    double crc;     // [m]
    double crs;     // [m]
    double cuc;     // [rad]
    double cus;     // [rad]
    double cic;     // [rad]
    double cis;     // [rad]
    double toes;    // [s] toe in seconds of the GPS week
    double fit;     // [h] fit interval
    double f0;      // [s] clock bias
    double f1;      // [s/s] clock drift
    double f2;      // [s/s^2] clock drift rate
    double tgd[4];  // [s] tgd[0] = TGD, the others 0
};
static_assert(sizeof(em_eph_t) == 272, "em_eph_t size");
static_assert(offsetof(em_eph_t, toe) == 32 && offsetof(em_eph_t, toc) == 48 && offsetof(em_eph_t, ttr) == 64 &&
                  offsetof(em_eph_t, A) == 80 && offsetof(em_eph_t, crc) == 152 && offsetof(em_eph_t, toes) == 200 &&
                  offsetof(em_eph_t, f0) == 216 && offsetof(em_eph_t, tgd) == 240,
              "em_eph_t offsets");

constexpr int EM_NFREQ = 2;

// One satellite's observation of one epoch (natural alignment, 64 bytes).
struct em_obsd_t {
    Gnss_Time time;          // receiver time of the epoch
    uint8_t sat;             // satellite number
    uint8_t rcv;             // receiver index (0 = rover)
    uint8_t snr[EM_NFREQ];   // [dB-Hz] per frequency
    uint8_t lli[EM_NFREQ];   // loss-of-lock indicator per frequency
    uint8_t code[EM_NFREQ];  // signal code per frequency
    double L[EM_NFREQ];      // [cycles] carrier phase
    double P[EM_NFREQ];      // [m] pseudorange
    float D[EM_NFREQ];       // [Hz] Doppler
};
static_assert(sizeof(em_obsd_t) == 64, "observation record is 64 bytes");
static_assert(offsetof(em_obsd_t, sat) == 16 && offsetof(em_obsd_t, code) == 22 && offsetof(em_obsd_t, L) == 24 &&
                  offsetof(em_obsd_t, P) == 40 && offsetof(em_obsd_t, D) == 56,
              "observation record offsets");

constexpr int EM_OBS_MAX = 118;  // places of em_obs_t (the parser keeps at most 64)
constexpr int EM_OBS_KEPT = 64;

// Raw observations of one epoch.
struct em_obs_t {
    DWORD n;                     // number of valid records
    DWORD reserved;              // not used
    em_obsd_t data[EM_OBS_MAX];  // the first n are valid
};
static_assert(offsetof(em_obs_t, data) == 8 && sizeof(em_obs_t) == 8 + 64 * EM_OBS_MAX, "em_obs_t layout");

// ---------------------------------------------------------------------------
// Device and configuration records
// ---------------------------------------------------------------------------

// Device information of one of our own receivers, filled from the
// system-information reply. Byte-packed, 110 bytes; positions are fixed.
#pragma pack(push, 1)
struct DEVICE_STR {
    BYTE block1[22];        // bytes 0-21, cleared by the initializer
    BYTE block2[22];        // bytes 22-43 (22-25: a 32-bit value), cleared
    BYTE block3[22];        // bytes 44-65, cleared
    BYTE settings1[15];     // bytes 66-80, kept by the initializer
    BYTE options[5];        // bytes 81-85 (81-84: a 32-bit value), cleared
    BYTE settings2[2];      // bytes 86-87, kept
    BYTE version[17];       // bytes 88-104, cleared
    BYTE settings3;         // byte 105, kept
    MAINBD_OEM_TYPE board;  // bytes 106-109, the main-board type, cleared
};
#pragma pack(pop)
static_assert(sizeof(DEVICE_STR) == 110, "DEVICE_STR is 110 bytes");
static_assert(offsetof(DEVICE_STR, block2) == 22 && offsetof(DEVICE_STR, block3) == 44 &&
                  offsetof(DEVICE_STR, settings1) == 66 && offsetof(DEVICE_STR, options) == 81 &&
                  offsetof(DEVICE_STR, settings2) == 86 && offsetof(DEVICE_STR, version) == 88 &&
                  offsetof(DEVICE_STR, settings3) == 105 && offsetof(DEVICE_STR, board) == 106,
              "DEVICE_STR offsets");

// The initializer: clears the groups it owns and leaves the settings bytes.
inline void Em_InitDeviceStr(DEVICE_STR& d)
{
    std::memset(d.block1, 0, sizeof d.block1);
    std::memset(d.block2, 0, sizeof d.block2);
    std::memset(d.block3, 0, sizeof d.block3);
    std::memset(d.options, 0, sizeof d.options);
    std::memset(d.version, 0, sizeof d.version);
    d.board = MAINBD_UNKNOWN;
}

// Reference-station position computed from the boards' reference-station
// messages (ECEF). Byte-packed, copied out whole.
#pragma pack(push, 1)
struct BASEINFO {
    double x;  // [m]
    double y;  // [m]
    double z;  // [m]
};
#pragma pack(pop)
static_assert(sizeof(BASEINFO) == 24, "BASEINFO is 24 bytes");

// Settings for starting a base station. Byte-packed.
#pragma pack(push, 1)
struct Base_Config {
    int32_t station_id;     // reference-station id sent in the corrections
    char station_name[10];  // text
    int32_t interval;       // [s] between correction observation messages
    DWORD port;             // board port index (port n is addressed as n + 1)
    DWORD baud;             // baud rate of the output port
    DWORD format;           // Em_CorrFormat
    double lat;             // [rad]
    double lon;             // [rad]
    double hgt;             // [m]
    BYTE elev_mask;         // [deg] elevation cutoff
    BYTE pdop_mask;
    DWORD output_link;  // own raw board: 0 serial port, 1 modem, 2 both
};

// Settings for starting a rover. Byte-packed.
struct Rover_Config {
    BYTE elev_mask;  // [deg] elevation cutoff
    BYTE pdop_mask;
    char base_id[10];  // id of the base to accept, as text, or "ANY"
    DWORD reserved;
    DWORD format;  // Em_CorrFormat
    DWORD port;    // board port index receiving corrections
    DWORD baud;
    int32_t iono;       // 0 quiet, 1 normal, 2 disturbed (NovAtel rover)
    int32_t diff_mode;  // 0 RTK, 1 SBAS, 2 corrections on this port (Hemisphere rover)
};
#pragma pack(pop)
static_assert(sizeof(Base_Config) == 60, "Base_Config size");
static_assert(offsetof(Base_Config, station_name) == 4 && offsetof(Base_Config, interval) == 14 &&
                  offsetof(Base_Config, port) == 18 && offsetof(Base_Config, format) == 26 &&
                  offsetof(Base_Config, lat) == 30 && offsetof(Base_Config, hgt) == 46 &&
                  offsetof(Base_Config, elev_mask) == 54 && offsetof(Base_Config, output_link) == 56,
              "Base_Config offsets");
static_assert(sizeof(Rover_Config) == 36, "Rover_Config size");
static_assert(offsetof(Rover_Config, base_id) == 2 && offsetof(Rover_Config, reserved) == 12 &&
                  offsetof(Rover_Config, format) == 16 && offsetof(Rover_Config, iono) == 28 &&
                  offsetof(Rover_Config, diff_mode) == 32,
              "Rover_Config offsets");

// Defaults set by the command builders. The base position is a fixed valid
// place (30 deg N, 114 deg E, 30 m); callers set the real one before a start.
inline Base_Config Em_DefaultBaseConfig()
{
    Base_Config c{};
    c.station_id = 1;
    std::memcpy(c.station_name, "base", 5);
    c.interval = 1;
    c.port = 1;
    c.baud = 38400;
    c.format = CORR_CMR;
    c.lat = 0.52359877559829882;  // 30 deg
    c.lon = 1.9896753472735356;   // 114 deg
    c.hgt = 30.0;
    c.elev_mask = 10;
    c.pdop_mask = 95;
    c.output_link = 0;
    return c;
}

inline Rover_Config Em_DefaultRoverConfig()
{
    Rover_Config c{};
    c.elev_mask = 5;
    c.pdop_mask = 95;
    c.reserved = 1;
    c.format = CORR_CMR;
    c.port = 1;
    c.baud = 9600;
    c.iono = 0;
    c.diff_mode = 2;
    return c;
}

// Caster login that the modem of our own receivers uses.
#pragma pack(push, 4)
struct cors_info {
    char mountpoint[100];
    char user[100];
    char password[100];
};
#pragma pack(pop)
static_assert(sizeof(cors_info) == 300, "cors_info size");

// Modem information of our own receivers. Byte-packed, 300 bytes.
#pragma pack(push, 1)
struct WirelessInfo {
    BYTE identity[40];  // bytes 0-39
    DWORD number;       // bytes 40-43, a 16-bit number in a 32-bit field
    DWORD link_mode;    // bytes 44-47
    DWORD flag;         // bytes 48-51
    char text1[20];     // bytes 52-71
    char text2[55];     // bytes 72-126
    char text3[55];     // bytes 127-181
    char text4[55];     // bytes 182-236
    char text5[55];     // bytes 237-291
    DWORD caps1;        // bytes 292-295, first capability word
    DWORD caps2;        // bytes 296-299, second capability word
};
#pragma pack(pop)
static_assert(sizeof(WirelessInfo) == 300, "WirelessInfo is 300 bytes");
static_assert(offsetof(WirelessInfo, number) == 40 && offsetof(WirelessInfo, text1) == 52 &&
                  offsetof(WirelessInfo, text2) == 72 && offsetof(WirelessInfo, text3) == 127 &&
                  offsetof(WirelessInfo, text4) == 182 && offsetof(WirelessInfo, text5) == 237 &&
                  offsetof(WirelessInfo, caps1) == 292 && offsetof(WirelessInfo, caps2) == 296,
              "WirelessInfo offsets");

constexpr DWORD EM_TRSMT_DATA_SIZE = 2048;

#pragma pack(push, 4)
// The last correction frame handed to the parser's correction store.
struct TRSMT_INFO {
    DWORD length;                   // valid bytes of data
    DWORD msg_number;               // message number
    BYTE data[EM_TRSMT_DATA_SIZE];  // the frame
    int32_t kind;                   // Em_CorrKind: 1 RTCM 3, 2 CMR
};

constexpr DWORD EM_PASSCOM_CHARS = 80;

// Characters received on a board port in pass-through mode.
struct PASSCOMCHAR {
    DWORD count;  // valid characters, at most 80
    char chars[EM_PASSCOM_CHARS];
};

// A firmware debug record of our own receivers, handed out as received.
struct FIRMWARE_DEBUG {
    BYTE data[204];
};

// Radio band of our own receivers.
struct Radio_Range {
    double upper;    // [MHz] upper band limit
    double lower;    // [MHz] lower band limit
    double spacing;  // [kHz] channel spacing
};

struct Radio_Info {
    double upper;            // [MHz]
    double lower;            // [MHz]
    double spacing;          // [kHz]
    int32_t model;           // radio model 1-7
    int32_t power_settable;  // 1 when the transmit power can be set
    DWORD caps[3];           // capability words
};

// Modem service texts (four 55-byte texts).
struct SvcInfo {
    char text1[55];
    char text2[55];
    char text3[55];
    char text4[55];
};

constexpr DWORD EM_IP_TEXT_SIZE = 64;

// Modem server address: four octets, and the same address as text.
struct IP_ADRES {
    BYTE octets[4];
    DWORD text_length;  // valid characters of text
    char text[EM_IP_TEXT_SIZE];
};
#pragma pack(pop)

static_assert(sizeof(TRSMT_INFO) == 2060 && offsetof(TRSMT_INFO, data) == 8 && offsetof(TRSMT_INFO, kind) == 2056,
              "TRSMT_INFO layout");
static_assert(sizeof(PASSCOMCHAR) == 84, "PASSCOMCHAR is 84 bytes");
static_assert(sizeof(FIRMWARE_DEBUG) == 204, "FIRMWARE_DEBUG is 204 bytes");
static_assert(sizeof(Radio_Range) == 24, "Radio_Range size");
static_assert(sizeof(Radio_Info) == 44 && offsetof(Radio_Info, model) == 24, "Radio_Info layout");
static_assert(sizeof(SvcInfo) == 220, "SvcInfo size");
static_assert(sizeof(IP_ADRES) == 72 && offsetof(IP_ADRES, text) == 8, "IP_ADRES layout");

}  // namespace VnParse
}  // namespace Tessary2011
