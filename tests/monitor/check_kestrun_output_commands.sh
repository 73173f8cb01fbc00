#!/usr/bin/env bash
# check_kestrun_output_commands.sh SOURCE_DIR BUILD_DIR
#
# The settings program programs the board's outputs after its automatic
# connection, on the real component and the simulated receiver:
#   - handheld "Dovelix" (log/unlog board) with a log/unlog device profile:
#     after the component's own "unlogall thisport" the eleven upper-case
#     lines of the default output record arrive in order, and
#     OutputCommand.xml beside the program holds them;
#   - handheld "Dovelan" (binary board) with a binary-board profile: the six
#     sentence packets arrive as bytes, and no OutputCommand.xml is written.
# Settings and profiles of a developer's own in the program folder are put
# back afterwards. Skipped (77) where the program is not built.
set -uo pipefail
source_dir=$1
build_dir=$2
bin=$build_dir/bin
for tool in rxsim regtool profiletool kestrun; do
  if [ ! -x "$bin/$tool" ]; then
    echo "skipped: $bin/$tool is not built"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrun-output.XXXXXX")
kept_files="Appconfig.xml Config.xml Device.dat Receiver.dat Device.xml OutputCommand.xml"
simulator=
program=
stop_children() {
  if [ -n "$program" ]; then kill -TERM "$program" 2>/dev/null; wait "$program" 2>/dev/null; program=; fi
  if [ -n "$simulator" ]; then kill -TERM "$simulator" 2>/dev/null; wait "$simulator" 2>/dev/null; simulator=; fi
}
restore() {
  stop_children
  for name in $kept_files; do
    rm -f "$bin/$name"
    if [ -e "$work/kept/$name" ]; then mv -f "$work/kept/$name" "$bin/$name"; fi
  done
  rm -rf "$work"
}
trap restore EXIT
mkdir -p "$work/kept"
for name in $kept_files; do
  if [ -e "$bin/$name" ]; then mv "$bin/$name" "$work/kept/$name"; fi
done
mkdir -m 0700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
export QT_QPA_PLATFORM=offscreen
export TESSARY_REGISTRY=$work/registry

# Bytes as upper-case hex with a blank after each, so that a search only
# matches whole bytes.
text_hex() { printf '%b' "$1" | od -An -v -tx1 | tr -d ' \n' | tr 'a-f' 'A-F' | sed -E 's/(..)/\1 /g'; }
received_hex() { tail -n +2 "$work/rxsim.out" | awk '{ printf "%s", $2 }' | sed -E 's/(..)/\1 /g'; }

# In order: true when every hex run of the arguments follows the previous one in $1.
in_order() {
  local rest=" $1"
  shift
  local run
  for run in "$@"; do
    case $rest in
      *" $run"*) rest=" ${rest#*" $run"}" ;;
      *) return 1 ;;
    esac
  done
  return 0
}

# run_case MODEL OEMID EXPECTED_HEX...: starts the simulator and the program,
# waits (bounded) until the expected runs arrived in order, stops both.
run_case() {
  local model=$1 oem=$2
  shift 2
  rm -f "$bin/OutputCommand.xml" "$bin/Device.dat" "$work/rxsim.out"
  sed -e "s|<OEMID>5</OEMID>|<OEMID>$oem</OEMID>|" "$source_dir/tools/demo/Receiver.xml" >"$work/Receiver.xml"
  "$bin/profiletool" scramble "$work/Receiver.xml" "$bin/Device.dat" >/dev/null || { echo "FAIL: profile"; return 1; }
  cp "$source_dir/tools/demo/Appconfig.xml" "$bin/Appconfig.xml"

  "$bin/rxsim" --file "$source_dir/tests/data/streams/demo_rover.nmea" --rate 1hz --loop \
    >"$work/rxsim.out" 2>"$work/rxsim.err" &
  simulator=$!
  local terminal=
  for _ in $(seq 100); do
    terminal=$(head -n 1 "$work/rxsim.out" 2>/dev/null)
    if [ -n "$terminal" ] || ! kill -0 "$simulator" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if [ -z "$terminal" ]; then echo "FAIL: the simulator did not start"; cat "$work/rxsim.err"; return 1; fi
  "$bin/regtool" set 'HKLM\Software\Tessary\Ports' COM1 sz "$terminal" >/dev/null
  "$bin/regtool" set 'HKLM\Ident' Ident sz "$model" >/dev/null

  "$bin/kestrun" --quit-after 120 >"$work/kestrun.out" 2>&1 &
  program=$!
  local arrived=1
  for _ in $(seq 600); do
    if in_order "$(received_hex)" "$@"; then arrived=0; break; fi
    if ! kill -0 "$program" 2>/dev/null; then break; fi
    sleep 0.1
  done
  # The command file is written right after the commands were handed over.
  if [ "$model" = Dovelix ]; then
    for _ in $(seq 100); do
      if [ -s "$bin/OutputCommand.xml" ]; then break; fi
      sleep 0.1
    done
  fi
  stop_children
  if [ $arrived -ne 0 ]; then
    echo "FAIL ($model): the output commands did not arrive in order; received:"
    received_hex | fold -w 120
    cat "$work/kestrun.out"
    return 1
  fi
  return 0
}

status=0

# Log/unlog board: the component's unlog, then the eleven lines.
lines=("UNLOGALL THISPORT\r\n" "RTKTIMEOUT 10\r\n" "PSRDIFFTIMEOUT 10\r\n" "LOG RANGECMPB ONTIME 5.000000\r\n"
       "LOG GPGGA ONTIME 1.0\r\n" "LOG GPGSV ONTIME 5.0\r\n" "LOG GPRMC ONTIME 1.0\r\n" "LOG GPVTG ONTIME 1.0\r\n"
       "LOG GPGST ONTIME 1.0\r\n" "LOG GPGSA ONTIME 1.0\r\n" "SAVECONFIG\r\n")
expected=("$(text_hex 'unlogall thisport\r\n')")
for line in "${lines[@]}"; do expected+=("$(text_hex "$line")"); done
if run_case Dovelix 2 "${expected[@]}"; then
  file=$(cat "$bin/OutputCommand.xml" 2>/dev/null)
  want=$(for line in "${lines[@]}"; do printf '%b' "$line" | tr -d '\r\n'; printf '|'; done)
  got=$(printf '%s' "$file" | tr -d '\r\n' | grep -o '<Item>[^<]*' | sed 's/<Item>//' | tr '\n' '|')
  if [ "$(printf '%s' "$file" | head -n 1)" != $'<?xml version="1.0" encoding="UTF-8"?>\r' ]; then
    echo "FAIL (Dovelix): OutputCommand.xml lacks its declaration and CR LF: $file"; status=1
  elif [ "$got" != "$want" ]; then
    echo "FAIL (Dovelix): OutputCommand.xml items '$got', expected '$want'"; status=1
  elif [ "$(tr '\r\n' '~^' <"$bin/OutputCommand.xml" | grep -o '~^</Item>' | wc -l)" -ne 11 ]; then
    echo "FAIL (Dovelix): the items do not keep their CR LF: $file"; status=1
  fi
else
  status=1
fi

# Binary board: six packets (GGA GSV RMC VTG GST GSA) as bytes.
packets=("02 00 64 0D 00 00 00 03 06 01 00 07 04 06 00 03 00 8F 03 "
         "02 00 64 0D 00 00 00 03 06 01 00 07 04 12 00 05 00 9D 03 "
         "02 00 64 0D 00 00 00 03 06 01 00 07 04 28 00 03 00 B1 03 "
         "02 00 64 0D 00 00 00 03 06 01 00 07 04 0C 00 03 00 95 03 "
         "02 00 64 0D 00 00 00 03 06 01 00 07 04 0D 00 03 00 96 03 "
         "02 00 64 0D 00 00 00 03 06 01 00 07 04 26 00 03 00 AF 03 ")
if run_case Dovelan 1 "${packets[@]}"; then
  if [ -e "$bin/OutputCommand.xml" ]; then
    echo "FAIL (Dovelan): OutputCommand.xml was written for the binary board"; status=1
  fi
else
  status=1
fi

if [ $status -eq 0 ]; then echo "PASS"; fi
exit $status
