#!/usr/bin/env bash
# check_kestrun_start_during_exit.sh SOURCE_DIR BUILD_DIR
#
# A start of the settings program while another copy runs, and while it is
# ending, on the real component and the simulated receiver. The first copy
# (offscreen) runs with the log/unlog board (handheld "Dovelix", a log/unlog
# device profile), which it connects by itself at 115200 baud and programs;
# its exit writes the board's output list again before it lets the port go,
# which takes more than a second.
#   1. A start while the first copy runs shows that copy and ends by itself
#      with status 0; the first copy goes on.
#   2. SIGTERM to the first copy, and a start 0.3 s later (--quit-after 8
#      --screenshot): the first copy ends with status 0 after the whole
#      output list; the start waits for it, then comes up as the only copy:
#      it connects the board (its own output programming follows the first
#      copy's exit on the board), shows its window (the screenshot) and ends
#      with status 0 (tracking at the end).
# Settings and profiles of a developer's own in the program folder are put
# back afterwards. Skipped (77) where the program is not built.
set -uo pipefail
kept_files="Appconfig.xml Config.xml Device.dat Receiver.dat Device.xml OutputCommand.xml CORSConfig.xml log.txt"
source "$(dirname "$0")/kestrun_check_support.sh"

rm -f "$bin/OutputCommand.xml" "$bin/Device.dat" "$bin/log.txt"
place_profile 2 || { echo "FAIL: profile"; exit 1; }
write_settings

# The output programming as the board receives it at a connection and at the
# exit, the exit's followed by the raw-output switch-off.
programming=("$(text_hex 'unlogall thisport\r\n')")
for line in "UNLOGALL THISPORT\r\n" "RTKTIMEOUT 10\r\n" "LOG GPGGA ONTIME 1.0\r\n" "SAVECONFIG\r\n"; do
  programming+=("$(text_hex "$line")")
done
raw_off=$(text_hex 'UNLOG RANGECMPB\r\n')

start_on_simulator Dovelix || exit 1
first=$program
if ! wait_received "${programming[@]}"; then
  echo "FAIL: the first copy did not program the board; received:"
  received_hex | fold -w 120
  cat "$work/kestrun.out"
  exit 1
fi
failed=0

# 1. A start while the program runs.
env --default-signal=TERM,INT,HUP "$bin/kestrun" >"$work/shown.out" 2>&1 &
shown=$!
if ! wait_end "$shown" 30; then
  echo "FAIL: a start while the program runs did not end within 30 s"
  failed=1
elif [ "$end_status" -ne 0 ]; then
  echo "FAIL: a start while the program runs ended with status $end_status"
  cat "$work/shown.out"
  failed=1
fi
if ! kill -0 "$first" 2>/dev/null; then
  echo "FAIL: the running copy ended when another start asked it to show itself"
  exit 1
fi

# 2. A start while the program is ending.
before=$(received_hex)
kill -TERM "$first"
sleep 0.3
shot=$work/second.png
env --default-signal=TERM,INT,HUP "$bin/kestrun" --quit-after 8 --screenshot "$shot" >"$work/second.out" 2>&1 &
second=$!
program=$second
if ! wait_end "$first" 60; then
  echo "FAIL: the first copy was still running 60 s after the signal"
  exit 1
elif [ "$end_status" -ne 0 ]; then
  echo "FAIL: the first copy ended with status $end_status"
  failed=1
fi
if ! wait_end "$second" 90; then
  echo "FAIL: the start during the exit was still running 90 s later"
  failed=1
elif [ "$end_status" -ne 0 ]; then
  echo "FAIL: the start during the exit ended with status $end_status (0: it came up and tracked)"
  failed=1
fi
program=
after=$(received_hex)
since=${after:${#before}}
if [ ! -s "$shot" ]; then
  echo "FAIL: the start during the exit showed no window (no screenshot)"
  failed=1
fi
# The first copy's exit writes the whole list, then the second copy connects
# and programs the board.
if ! in_order "$since" "${programming[@]}" "$raw_off" "${programming[@]}"; then
  echo "FAIL: the board did not get the exit's list and then the new start's programming; received since the signal:"
  printf '%s\n' "$since" | fold -w 120
  failed=1
fi
if [ $failed -ne 0 ]; then
  echo "--- first copy"
  cat "$work/kestrun.out"
  echo "--- start during the exit"
  cat "$work/second.out"
  exit 1
fi
echo "PASS"
exit 0
