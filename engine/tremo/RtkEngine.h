// The software RTK engine that the own raw board feeds: an in-process
// component server in a shared library of its own (not part of this
// component). This header is the contract between the board's parser and
// such an engine: identifiers, the method table, the records passed in and
// the solution block passed back.
//
// Call order (the parser's side):
//
//   first rover start   List(8 entries)            count < 1: Stop(0), Release, no engine
//                       Advise(event sink)
//                       AddStation("Base"), AddStation("Rover")
//                       SetOptions(5, 1, 1000, 10, 1, 0, 0, 1)
//                       Start()
//   every log           AddEphemeris (raw ephemeris), AddObservations (log 912),
//                       AddLog913 (log 913)
//   later rover starts  Restart(0, 3)
//   board gone          Stop(0), Release
//
// Solutions: the engine calls the sink's Invoke with the solution block
// SYNCHRONOUSLY, on the thread that called AddObservations and before that
// call returns. An engine may also call it from a thread of its own; the
// parser takes its data lock either way.
//
// Solution block (little-endian, at least RTK_SOLUTION_SIZE bytes):
//
//   offset size field
//     80    8   RMS of the residuals [m] (double)
//     88  296   kept as a whole by the parser (bytes 88..383)
//     96    4   solution kind (int32): 0 none, 1 single, 2 (kept), 3 float,
//               4 fixed, 5 (kept fixed); see RtkSolutionKind
//    128    8   latitude variance [m^2] (double)
//    144    8   longitude variance [m^2] (double)
//    168    8   height variance [m^2] (double)
//    304    8   latitude  [rad / 57.29577951308232] (double)
//    312    8   longitude [rad / 57.29577951308232] (double)
//    336    8   ellipsoidal height [m] (double)
//
// Unit of latitude and longitude: the engine gives them in units of
// 1/57.29577951308232 radian (degrees x (pi/180)^2). The parser multiplies
// them by 57.29577951308232, which gives radians, the unit of the position
// of every board family. Example: 30 deg N = 0.5235987755982988 rad is
// given as 0.009138522593601258.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Em_Records.h"
#include "platform/com/com_types.h"

namespace Tessary2011 {
namespace VnParse {

inline constexpr CLSID CLSID_RtkEngine = ::tessary::com::GuidFromText("8675A3F6-341E-4024-8BAD-FE3B1ADE1CF1");
inline constexpr IID IID_IRtkEngine = ::tessary::com::GuidFromText("F24AC57E-15B0-45EF-870F-68912DBDF0E7");
inline constexpr IID IID_IRtkEngineEvents = ::tessary::com::GuidFromText("5974F6D9-4C8B-4B54-BB46-D0123F170700");

// ---- records passed to the engine ---------------------------------------------

constexpr int RTK_MAX_OBS = 28;            // satellites of one observation record
constexpr int RTK_STATION_NAME = 32;       // characters of a station name (no terminator needed)
constexpr int RTK_LIST_ENTRIES = 8;        // entries the parser offers to List
constexpr size_t RTK_SOLUTION_SIZE = 384;  // bytes of a solution block the parser reads
constexpr size_t RTK_SOLUTION_KEPT = 296;  // bytes kept from offset 88

// One satellite of a compact raw-observation log.
struct RtkObsSat {
    uint8_t prn;        // GPS PRN 1-62
    uint8_t elevation;  // [deg]
    uint16_t azimuth;   // [deg]
    uint8_t l1Flag;
    uint8_t l1Snr;    // [dB-Hz]
    uint8_t l1Extra;  // byte kept from the log
    uint8_t l2Flag;
    uint8_t l2Snr;    // [dB-Hz]
    uint8_t l2Extra;  // byte kept from the log
    double code[2];   // [m] L1, L2 pseudorange, negated as logged
    double phase[2];  // [cycles] L1, L2 carrier phase, negated; 0 when not tracked
};

// The observations of one epoch (log 912).
struct RtkObservations {
    uint16_t week;    // GPS week
    double seconds;   // [s] of the week
    uint8_t kept[5];  // log bytes 29-33
    double value;     // log bytes 34-37 x 1e-7
    uint32_t word;    // log bytes 40-43
    int32_t count;    // satellites below (0..RTK_MAX_OBS)
    RtkObsSat sat[RTK_MAX_OBS];
};

// Log 913 as it came.
struct RtkLog913 {
    uint32_t word;     // log bytes 28-31
    uint8_t data[24];  // log bytes 32-55
};

// A station the engine computes for.
struct RtkStation {
    char name[RTK_STATION_NAME + 1];  // "Base", "Rover"
    int32_t reserved[8];              // zero
};

// Engine options; the parser sets the named fields, in this order, to
// 5, 1, 1000, 10, 1, 0, 0, 1.
struct RtkOptions {
    int32_t mode;           // 5
    int32_t frequencies;    // 1
    int32_t maxAgeMs;       // 1000
    int32_t elevationMask;  // 10 [deg]
    int32_t ambiguityFix;   // 1
    int32_t glonass;        // 0
    int32_t beidou;         // 0
    int32_t outputRate;     // 1
    int32_t reserved[8];    // zero
};

// One entry of List (what the engine can compute for).
struct RtkListEntry {
    int32_t id;
    char name[RTK_STATION_NAME];
};

// Solution kinds at offset 96 of the solution block.
enum RtkSolutionKind : int32_t {
    RTK_SOL_NONE = 0,
    RTK_SOL_SINGLE = 1,
    RTK_SOL_SINGLE_KEEP = 2,  // single point, position type left as it was
    RTK_SOL_FLOAT = 3,
    RTK_SOL_FIXED = 4,
    RTK_SOL_FIXED_KEEP = 5,  // fixed, position type left as it was
};

// Offsets of the solution block.
constexpr size_t RTK_SOL_RMS = 80;
constexpr size_t RTK_SOL_KEPT = 88;
constexpr size_t RTK_SOL_KIND = 96;
constexpr size_t RTK_SOL_VAR_LAT = 128;
constexpr size_t RTK_SOL_VAR_LON = 144;
constexpr size_t RTK_SOL_VAR_HGT = 168;
constexpr size_t RTK_SOL_LAT = 304;
constexpr size_t RTK_SOL_LON = 312;
constexpr size_t RTK_SOL_HGT = 336;

// ---- interfaces ----------------------------------------------------------------

// The engine, slots 0-2 being QueryInterface, AddRef and Release. `status`
// receives the engine's own result of the operation (0 = taken).
struct IRtkEngine : IUnknown {
    virtual HRESULT AddObservations(const RtkObservations* obs, LONG* status) = 0;  // 3
    virtual HRESULT AddLog913(const RtkLog913* record, LONG* status) = 0;           // 4
    virtual HRESULT AddStation(const RtkStation* station, LONG* status) = 0;        // 5
    virtual HRESULT SetOptions(const RtkOptions* options, LONG* status) = 0;        // 6
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;                      // 7
    virtual HRESULT Stop(LONG reserved) = 0;                                        // 8
    virtual HRESULT AddEphemeris(const em_eph_t* eph, LONG* status) = 0;            // 9
    virtual HRESULT Reserved10() = 0;                                               // 10
    virtual HRESULT Restart(LONG reserved, LONG what) = 0;                          // 11
    virtual HRESULT Start() = 0;                                                    // 12
    virtual HRESULT Reserved13() = 0;
    virtual HRESULT Reserved14() = 0;
    virtual HRESULT Reserved15() = 0;
    virtual HRESULT Reserved16() = 0;
    virtual HRESULT Reserved17() = 0;
    virtual HRESULT Reserved18() = 0;
    virtual HRESULT Reserved19() = 0;
    virtual HRESULT List(RtkListEntry* entries, LONG capacity, LONG* count) = 0;  // 20
};

// The event sink the engine reports through. Invoke carries a solution
// block of `length` bytes; blocks shorter than RTK_SOLUTION_SIZE (and null
// blocks) are ignored by the parser.
struct IRtkEngineEvents : IUnknown {
    virtual HRESULT OnEvent3(LONG value) = 0;
    virtual HRESULT OnEvent4(LONG value) = 0;
    virtual HRESULT OnEvent5(LONG value) = 0;
    virtual HRESULT OnEvent6(LONG value) = 0;
    virtual HRESULT OnEvent7(LONG value) = 0;
    virtual HRESULT OnEvent8(LONG value) = 0;
    virtual HRESULT Invoke(const BYTE* solution, DWORD length) = 0;  // 9
    virtual HRESULT OnEvent10(LONG value) = 0;
    virtual HRESULT OnEvent11(LONG value) = 0;
};

// Entry points a server library exports (extern "C").
using RtkDllRegisterServer = HRESULT (*)();
using RtkDllGetClassObject = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);

}  // namespace VnParse
}  // namespace Tessary2011
