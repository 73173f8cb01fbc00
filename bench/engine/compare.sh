#!/usr/bin/env bash
# Engine throughput beside other decoders on the same bytes, in one run:
# bench_engine writes each repeated recording, then gpsd's gpsdecode (NMEA)
# and RTKLIB's convbin (binary families, RTCM 3) decode the same files.
# Run by hand: bench/engine/compare.sh [BUILD_DIR] [MEGABYTES]
# (Debian packages gpsd-clients and rtklib; a missing tool is skipped.)
set -euo pipefail
build=${1:-build}
mb=${2:-16}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/bench_engine" "$mb" --write "$work" | tee "$work/ours.txt"

# Seconds a command takes, its input and output files.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

ours() { awk -v n="$1" '$1 == n { print $(NF-3) }' "$work/ours.txt" | head -1; }

printf '\n%-14s %10s %12s %14s %8s\n' family "ours MB/s" "other MB/s" other ratio
for row in nmea-gsv:gpsdecode nmea-ggarmc:gpsdecode novatel:nov hemisphere:hemis ublox:ubx \
           trimble-rtcm3:rtcm3 rtcm3:rtcm3; do
    name=${row%%:*}
    how=${row#*:}
    file="$work/$name.bin"
    [ -f "$file" ] || continue
    size=$(stat -c %s "$file")
    if [ "$how" = gpsdecode ]; then
        command -v gpsdecode >/dev/null || continue
        t=$(seconds sh -c "gpsdecode < '$file' > /dev/null")
        tool=gpsdecode
    else
        command -v convbin >/dev/null || continue
        t=$(seconds convbin -r "$how" -d "$work/out" "$file")
        tool="convbin -r $how"
    fi
    other=$(echo "$size / 1000000 / $t" | bc -l)
    mine=$(ours "$name")
    printf '%-14s %10.1f %12.1f %14s %7.1fx\n' "$name" "$mine" "$other" "$tool" "$(echo "$mine / $other" | bc -l)"
done
