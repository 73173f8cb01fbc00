#!/usr/bin/env bash
# check_demo_positions.sh SOURCE_DIR BUILD_DIR
#
# Runs the console monitor against the simulated receiver for five seconds
# and checks its value lines. The recording is a rover walking around
# 31 deg 13.825' N, 121 deg 28.426' E (31.2304 N, 121.4737 E), RTK fixed,
# HDOP 0.6, VDOP 0.9, on 14 March 2026 from 08:00:00.
set -uo pipefail
source_dir=$1
build_dir=$2
for tool in rxsim regtool rxmonitor; do
  if [ ! -x "$build_dir/bin/$tool" ]; then
    echo "skipped: $build_dir/bin/$tool is not built"
    exit 77
  fi
done

output=$(DEMO_PROGRAM=rxmonitor timeout 45 "$source_dir/tools/run-demo.sh" "$build_dir" --seconds 5 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
  echo "FAIL: run-demo.sh ended with status $status"
  exit 1
fi

# Value lines: DATE TIME LAT N LON E HEIGHT m QUALITY ...
printf '%s\n' "$output" | awk '
  $4 == "N" && $6 == "E" {
    lines++
    lat = $3 + 0; lon = $5 + 0
    if (lat < 31.2204 || lat > 31.2404 || lon < 121.4637 || lon > 121.4837) {
      print "FAIL: position out of the recording: " $0; bad++
    }
    if ($1 !~ /^2026-03-14$/) { print "FAIL: date of the recording is 2026-03-14: " $0; bad++ }
    if ($0 !~ /  Fix  HDOP 0\.6 VDOP 0\.9  /) { print "FAIL: quality or DOPs: " $0; bad++ }
  }
  END {
    if (lines < 2) { print "FAIL: " lines + 0 " position lines in five seconds, at least 2 expected"; exit 1 }
    exit bad > 0
  }' || exit 1
if ! printf '%s\n' "$output" | grep -q '^rxmonitor: tracking stopped$'; then
  echo "FAIL: the monitor did not report a clean stop after positions"
  exit 1
fi
echo "PASS"
