#!/usr/bin/env bash
# Installs what is missing, checks the format of the folders tools/format-check.sh
# lists, then builds and runs every test: a release build,
# a build with AddressSanitizer and UndefinedBehaviorSanitizer, a build with
# ThreadSanitizer of the tests of the threaded parts (platform, service,
# corrections, cellular, application), and the fuzz targets for a bounded
# time each (FUZZ_SECONDS, default 15).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh

jobs=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

echo "== format check"
tools/format-check.sh

echo "== release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --timeout 300

echo "== sanitizer build (ASan + UBSan)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARY_SANITIZE=ON -DTESSARY_BUILD_GUI=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$jobs" --timeout 600

echo "== thread sanitizer build (platform, service, corrections, cellular, app tests)"
tsan_targets="test_platform test_service test_corrections test_cellular test_app test_app_ui test_kestrun_app test_receiver_client test_receiver_client_ui test_skyplot_dlg_receiver test_connection_dlg_sim"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_TSAN=ON -DTESSARY_BUILD_GUI=ON >/dev/null
# shellcheck disable=SC2086
cmake --build build-tsan -j"$jobs" --target $tsan_targets
# Only the programs built here have tests to run; the others are left out by name.
tsan_regex=$(echo $tsan_targets | sed 's/ /|/g')
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan-qt.supp" \
  ctest --test-dir build-tsan -j"$jobs" --timeout 600 -L "^($tsan_regex)\$"

echo "== fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSARY_FUZZ=ON -DTESSARY_BUILD_GUI=OFF -DTESSARY_WERROR=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
seconds=${FUZZ_SECONDS:-15}
for target in build-fuzz/fuzz/*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  seeds=tests/data/fuzz/$name
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "-- $name (${seconds}s)"
  "$target" -max_total_time="$seconds" -print_final_stats=0 -rss_limit_mb=4096 \
    -artifact_prefix=build-fuzz/ "$corpus" 2>build-fuzz/"$name".log \
    || { tail -50 build-fuzz/"$name".log; exit 1; }
  rm -rf "$corpus"
done
echo "all test stages passed"
