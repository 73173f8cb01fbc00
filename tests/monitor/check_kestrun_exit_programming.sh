#!/usr/bin/env bash
# check_kestrun_exit_programming.sh SOURCE_DIR BUILD_DIR
#
# The exit of the settings program leaves the log/unlog board programmed, on
# the real component and the simulated receiver. The program (offscreen)
# runs with the log/unlog board (handheld "Dovelix", a log/unlog device
# profile), which it connects by itself at 115200 baud and programs with its
# default output record; no caster login, so its exit does not reset the
# board. Once the board is programmed, the main window idle, it gets SIGTERM,
# and then:
#   - it ends with status 0 within 60 s;
#   - after the signal the board receives the whole output programming again,
#     in order: the component's unlog, the eleven lines of the output record
#     from "UNLOGALL THISPORT" to the last sentence's "LOG GPGSA" and
#     "SAVECONFIG", then "UNLOG RANGECMPB" (raw output off): stopping
#     tracking lets what it queued reach the board before the port closes.
# Settings and profiles of a developer's own in the program folder are put
# back afterwards. Skipped (77) where the program is not built.
set -uo pipefail
kept_files="Appconfig.xml Config.xml Device.dat Receiver.dat Device.xml OutputCommand.xml CORSConfig.xml log.txt"
source "$(dirname "$0")/kestrun_check_support.sh"

rm -f "$bin/OutputCommand.xml" "$bin/Device.dat" "$bin/log.txt"
place_profile 2 || { echo "FAIL: profile"; exit 1; }
write_settings

# The output programming as the board receives it, the connection's and the
# exit's alike, the exit's followed by the raw-output switch-off.
programming=("$(text_hex 'unlogall thisport\r\n')")
for line in "UNLOGALL THISPORT\r\n" "RTKTIMEOUT 10\r\n" "PSRDIFFTIMEOUT 10\r\n" "LOG RANGECMPB ONTIME 5.000000\r\n" \
  "LOG GPGGA ONTIME 1.0\r\n" "LOG GPGSV ONTIME 5.0\r\n" "LOG GPRMC ONTIME 1.0\r\n" "LOG GPVTG ONTIME 1.0\r\n" \
  "LOG GPGST ONTIME 1.0\r\n" "LOG GPGSA ONTIME 1.0\r\n" "SAVECONFIG\r\n"; do
  programming+=("$(text_hex "$line")")
done
raw_off=$(text_hex 'UNLOG RANGECMPB\r\n')

start_on_simulator Dovelix || exit 1
# Ready: the board got the connection's output programming.
if ! wait_received "${programming[@]}"; then
  echo "FAIL: the program did not program the board at the connection; received:"
  received_hex | fold -w 120
  cat "$work/kestrun.out"
  exit 1
fi
before=$(received_hex)
signal_and_wait TERM
after=$(received_hex)
since=${after:${#before}}

failed=0
ended_cleanly || failed=1
if ! in_order "$since" "${programming[@]}" "$raw_off"; then
  echo "FAIL: the board did not receive the whole output programming after the signal; received since:"
  printf '%s\n' "$since" | fold -w 120
  failed=1
fi
if [ $failed -ne 0 ]; then
  cat "$work/kestrun.out"
  exit 1
fi
echo "PASS"
exit 0
