#!/usr/bin/env bash
# Installs what is missing, checks the format of the folders tools/format-check.sh
# lists, then builds and runs every test: a release build,
# a build with AddressSanitizer and UndefinedBehaviorSanitizer, a build with
# ThreadSanitizer of the tests of the threaded parts (platform, device layer,
# service, corrections, cellular, application), and the fuzz targets for a bounded
# time each (FUZZ_SECONDS, default 15).
#
# Each stage builds only what it runs. JOBS (default: the number of cores)
# compiles and runs that many fuzz targets at a time; TEST_JOBS (default
# twice JOBS) runs tests side by side: most of them wait on a port, a socket
# or a program rather than on the CPU. The builds keep line tables only
# (-g1): stack traces and sanitizer reports show functions, files and lines.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh

jobs=${JOBS:-$(nproc)}
test_jobs=${TEST_JOBS:-$((2 * jobs))}
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1
configure=(-G Ninja -DTESSARY_LINE_TABLES=ON)

# Prints each stage's title, and the time the one before took.
stage_name=""
stage() {
  if [ -n "$stage_name" ]; then
    echo "-- $stage_name: $((SECONDS - stage_start)) s"
  fi
  stage_name=$1
  stage_start=$SECONDS
  [ -n "$1" ] && echo "== $1"
  return 0
}

stage "format check"
tools/format-check.sh

stage "release build"
cmake -S . -B build "${configure[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$test_jobs" --timeout 300

stage "sanitizer build (ASan + UBSan)"
cmake -S . -B build-asan "${configure[@]}" -DCMAKE_BUILD_TYPE=Debug -DTESSARY_SANITIZE=ON -DTESSARY_BUILD_GUI=ON \
  -DTESSARY_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$test_jobs" --timeout 600

stage "thread sanitizer build (platform, device, service, corrections, cellular, app tests)"
tsan_targets="test_platform test_device test_service test_corrections test_cellular test_app test_app_ui test_kestrun_app test_receiver_client test_receiver_client_ui test_skyplot_dlg_receiver test_connection_dlg_sim"
cmake -S . -B build-tsan "${configure[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_TSAN=ON -DTESSARY_BUILD_GUI=ON \
  -DTESSARY_BUILD_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build build-tsan -j"$jobs" --target $tsan_targets
# Only the programs built here have tests to run; the others are left out by name.
tsan_regex=${tsan_targets// /|}
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan-qt.supp" \
  ctest --test-dir build-tsan -j"$test_jobs" --timeout 600 -L "^($tsan_regex)\$"

stage "fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build-fuzz "${configure[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSARY_FUZZ=ON -DTESSARY_BUILD_GUI=OFF -DTESSARY_BUILD_BENCH=OFF -DTESSARY_WERROR=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_targets
seconds=${FUZZ_SECONDS:-15}
# One target for `seconds` on its seeds; <name>.failed stays beside its log
# unless the run ends well.
fuzz() {
  local name=$1 corpus seeds=tests/data/fuzz/$1
  touch build-fuzz/"$name".failed
  corpus=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  build-fuzz/fuzz/"$name" -max_total_time="$seconds" -print_final_stats=0 -rss_limit_mb=4096 \
    -artifact_prefix=build-fuzz/ "$corpus" 2>build-fuzz/"$name".log && rm build-fuzz/"$name".failed
  rm -rf "$corpus"
}
rm -f build-fuzz/*.failed
for target in build-fuzz/fuzz/*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  echo "-- $name (${seconds}s)"
  fuzz "$name" &
done
wait
for failed in build-fuzz/*.failed; do
  [ -e "$failed" ] || continue
  name=$(basename "$failed" .failed)
  echo "-- $name failed:"
  tail -50 build-fuzz/"$name".log
done
if compgen -G "build-fuzz/*.failed" >/dev/null; then
  exit 1
fi
stage ""
echo "all test stages passed"
