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
kept_files="Appconfig.xml Config.xml Device.dat Receiver.dat Device.xml OutputCommand.xml"
source "$(dirname "$0")/kestrun_check_support.sh"

# run_case MODEL OEMID EXPECTED_HEX...: starts the simulator and the program,
# waits (bounded) until the expected runs arrived in order, stops both.
run_case() {
  local model=$1 oem=$2
  shift 2
  rm -f "$bin/OutputCommand.xml" "$bin/Device.dat"
  place_profile "$oem" || { echo "FAIL: profile"; return 1; }
  cp "$source_dir/tools/demo/Appconfig.xml" "$bin/Appconfig.xml"

  start_on_simulator "$model" --quit-after 120 || return 1
  local arrived=0
  wait_received "$@" || arrived=1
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
