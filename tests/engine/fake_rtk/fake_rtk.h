// Test-side view of the stand-in RTK engine library: the entry points the
// tests look up by name (see fake_rtk.cpp).
#pragma once

extern "C" {
// The calls made so far, one per line, e.g. "register", "create", "list 8",
// "advise", "station Base", "options 5,1,1000,10,1,0,0,1", "start",
// "obs 3", "913 7", "eph 5", "restart 0,3", "stop 0", "release".
using FakeRtkCallsFn = const char* (*)();
// Forgets the calls and sets the answers back: List reports 1, solutions
// are of kind 4 (fixed).
using FakeRtkResetFn = void (*)();
using FakeRtkSetIntFn = void (*)(int);  // FakeRtk_SetListCount, FakeRtk_SetSolutionKind
// Engine objects alive.
using FakeRtkCountFn = int (*)();
}

// The canned solution every observation call delivers.
namespace fake_rtk {
constexpr double kLatRad = 0.5235987755982988;  // 30 deg
constexpr double kLonRad = 1.9896753472735356;  // 114 deg
constexpr double kHeight = 50.0;                // [m] ellipsoidal
constexpr double kVarLat = 0.0004;              // [m^2] sigma 0.02 m
constexpr double kVarLon = 0.0009;              // sigma 0.03 m
constexpr double kVarHgt = 0.0016;              // sigma 0.04 m
constexpr double kRms = 0.012;                  // [m]
}  // namespace fake_rtk
