#!/usr/bin/env bash
# check_kestrun_signal.sh SOURCE_DIR BUILD_DIR
#
# A termination signal ends the settings program through its own exit, on
# the real component and the simulated receiver. For each of SIGTERM,
# SIGINT and SIGHUP, the program (offscreen) runs with the log/unlog board
# (handheld "Dovelix", a log/unlog device profile), which it connects by
# itself at 115200 baud; it then starts the caster login by itself (a
# caster port nothing listens on: the start of the login is what counts as
# corrections used). Once it has programmed the board's outputs it gets the
# signal, and then:
#   - it ends with status 0 within 60 s;
#   - its exit reset the log/unlog board and brought the board's baud rate
#     back: after the signal the board receives "COM THISPORT 115200" and
#     then "SAVECONFIG";
#   - it let the port go: another user's program can open the port (a port
#     left in exclusive mode refuses every other opener but the system's
#     administrator, so an administrator running this check looks through
#     the user "nobody").
# Settings and profiles of a developer's own in the program folder are put
# back afterwards. Skipped (77) where the program is not built.
set -uo pipefail
kept_files="Appconfig.xml Config.xml Device.dat Receiver.dat Device.xml OutputCommand.xml CORSConfig.xml log.txt"
source "$(dirname "$0")/kestrun_check_support.sh"
# The machine's network as the cellular server sees it: connected.
printf 'destination connected 5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47 The Internet\n' >"$work/network"
export TESSARY_CONNMGR_FAKE=$work/network

# True when a program of an ordinary user can open the port end now.
port_free_for_others() {
  local port=$1
  if [ "$(id -u)" -eq 0 ]; then
    chmod o+rw "$port" || return 1
    setpriv --reuid=65534 --regid=65534 --clear-groups -- bash -c 'exec 3<>"$1"' _ "$port" 2>/dev/null
  else
    bash -c 'exec 3<>"$1"' _ "$port" 2>/dev/null
  fi
}

caster_port=9  # nothing listens there
caster="<CORSConfig><CORSName></CORSName><CORSIP>127.0.0.1</CORSIP><CORSPort>$caster_port</CORSPort><CORSUserName>surveyor</CORSUserName><CORSPassword>secret</CORSPassword><CORSSource>BASE1</CORSSource><IsAutoLogin>1</IsAutoLogin><CORSProtocol>Ntrip</CORSProtocol></CORSConfig>"
program_lines=$(text_hex 'SAVECONFIG\r\n')
restore_lines=("$(text_hex 'COM THISPORT 115200\r\n')" "$(text_hex 'SAVECONFIG\r\n')")

# run_case SIGNAL: starts the simulator and the program, sends SIGNAL once
# the board is programmed, checks the end.
run_case() {
  local signal=$1
  rm -f "$bin/OutputCommand.xml" "$bin/Device.dat" "$bin/log.txt"
  place_profile 2 || { echo "FAIL: profile"; return 1; }
  write_settings "$caster"

  start_on_simulator Dovelix || return 1
  # Ready: the board got its output programming (the main window is open).
  if ! wait_received "$program_lines"; then
    echo "FAIL ($signal): the program did not program the board; received:"
    received_hex | fold -w 120
    cat "$work/kestrun.out"
    stop_children
    return 1
  fi
  local before
  before=$(received_hex)
  local sent=$SECONDS
  signal_and_wait "$signal"
  local took=$((SECONDS - sent))
  local after
  after=$(received_hex)
  local failed=0
  ended_cleanly " ($signal)" " (took ${took} s)" || failed=1
  if ! in_order "${after:${#before}}" "${restore_lines[@]}"; then
    echo "FAIL ($signal): the board's baud rate was not brought back after the signal; received since:"
    printf '%s\n' "${after:${#before}}" | fold -w 120
    failed=1
  fi
  if ! port_free_for_others "$terminal"; then
    echo "FAIL ($signal): the port $terminal is still held in exclusive mode"
    failed=1
  fi
  if [ $failed -ne 0 ]; then cat "$work/kestrun.out"; fi
  stop_children
  return $failed
}

status=0
for signal in TERM INT HUP; do
  run_case "$signal" || status=1
done
if [ $status -eq 0 ]; then echo "PASS"; fi
exit $status
