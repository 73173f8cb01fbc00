# What the checks of the settings program on the simulated receiver share;
# sourced by a check after `set -uo pipefail`, with its SOURCE_DIR and
# BUILD_DIR as $1 and $2:
#   - skips the check (77) where rxsim, regtool, profiletool or kestrun is
#     not built;
#   - sets source_dir, bin (BUILD_DIR/bin) and work (a temporary folder);
#   - sets the program folder's files of a developer's own aside (those of
#     kept_files, which the check sets before sourcing) and puts them back
#     when the check ends, after stopping the program and the simulator
#     (`program`, `simulator`: their process ids while they run);
#   - gives the program a runtime folder, registry store and offscreen
#     display of the check's own.
# Functions: start_simulator (the demo recording in a loop; sets simulator
# and terminal, the port end), place_profile, write_settings, start_program,
# start_on_simulator, signal_and_wait, wait_end, ended_cleanly, text_hex,
# received_hex, in_order, wait_received.
source_dir=$1
bin=$2/bin
for tool in rxsim regtool profiletool kestrun; do
  if [ ! -x "$bin/$tool" ]; then
    echo "skipped: $bin/$tool is not built"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrun-check.XXXXXX")
simulator=
program=
terminal=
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

# The simulated receiver playing the demo recording at one epoch per second,
# in a loop, its input recorded in $work/rxsim.out; false when it does not
# start.
start_simulator() {
  rm -f "$work/rxsim.out"
  "$bin/rxsim" --file "$source_dir/tests/data/streams/demo_rover.nmea" --rate 1hz --loop \
    >"$work/rxsim.out" 2>"$work/rxsim.err" &
  simulator=$!
  terminal=
  for _ in $(seq 100); do
    terminal=$(head -n 1 "$work/rxsim.out" 2>/dev/null)
    if [ -n "$terminal" ] || ! kill -0 "$simulator" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if [ -z "$terminal" ]; then echo "FAIL: the simulator did not start"; cat "$work/rxsim.err"; return 1; fi
  return 0
}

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

# Waits up to 60 s until the board has received the hex runs of the
# arguments in order; false when they did not come or the program ended first.
wait_received() {
  for _ in $(seq 600); do
    if in_order "$(received_hex)" "$@"; then return 0; fi
    if ! kill -0 "$program" 2>/dev/null; then break; fi
    sleep 0.1
  done
  in_order "$(received_hex)" "$@"
}

# The demo device profile with board type $1 (OEMID) as Device.dat beside the
# program; false when it cannot be written.
place_profile() {
  sed -e "s|<OEMID>5</OEMID>|<OEMID>$1</OEMID>|" "$source_dir/tools/demo/Receiver.xml" >"$work/Receiver.xml"
  "$bin/profiletool" scramble "$work/Receiver.xml" "$bin/Device.dat" >/dev/null
}

# Settings beside the program that connect COM1 at 115200 baud by itself,
# with the default output record; $1 is the caster's element (none given: no
# caster and no login).
write_settings() {
  local caster=${1:-"<CORSConfig><CORSName></CORSName><CORSIP></CORSIP><CORSPort>0</CORSPort><CORSUserName></CORSUserName><CORSPassword></CORSPassword><CORSSource></CORSSource><IsAutoLogin>0</IsAutoLogin><CORSProtocol>Ntrip</CORSProtocol></CORSConfig>"}
  cat >"$bin/Appconfig.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Config>
<MainConfig><CloseApp>0</CloseApp></MainConfig>
<ConnectionConfig><ConnectDeviceType>0</ConnectDeviceType><ConnectPort>1</ConnectPort><ConnectBaud>115200</ConnectBaud><IsAutoConnect>1</IsAutoConnect></ConnectionConfig>
$caster
<NMEAOutputConfig></NMEAOutputConfig>
<TransDataConfig><TransType>0</TransType><COM>0</COM><TransFormat>0</TransFormat><IsAutoTrans>0</IsAutoTrans></TransDataConfig>
</Config>
EOF
}

# Starts the program in the background, its output in $work/kestrun.out; sets
# program. A script's background job starts with SIGINT ignored; the program
# gets every signal with its default action, as from a terminal.
start_program() {
  env --default-signal=TERM,INT,HUP "$bin/kestrun" "$@" >"$work/kestrun.out" 2>&1 &
  program=$!
}

# The simulator started, COM1 mapped to it, the handheld model $1 in the
# registry, then the program with the rest of the arguments; false when the
# simulator does not start.
start_on_simulator() {
  local model=$1
  shift
  start_simulator || return 1
  "$bin/regtool" set 'HKLM\Software\Tessary\Ports' COM1 sz "$terminal" >/dev/null
  "$bin/regtool" set 'HKLM\Ident' Ident sz "$model" >/dev/null
  start_program "$@"
}

# Sends the signal $1 to the program and waits up to 60 s for its end; sets
# program_status to its exit status (empty when it was still running; it is
# then killed).
signal_and_wait() {
  kill -s "$1" "$program"
  program_status=
  for _ in $(seq 600); do
    if ! kill -0 "$program" 2>/dev/null; then
      wait "$program"
      program_status=$?
      program=
      return 0
    fi
    sleep 0.1
  done
  kill -KILL "$program" 2>/dev/null
  wait "$program" 2>/dev/null
  program=
  return 1
}

# Waits up to $2 seconds for the end of the process $1 (a child of this
# shell); sets end_status to its exit status, empty when it was still
# running (it is then killed).
wait_end() {
  local pid=$1 tenths=$(($2 * 10))
  end_status=
  for _ in $(seq "$tenths"); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      end_status=$?
      return 0
    fi
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 1
}

# After signal_and_wait: true when the program ended with status 0, else
# says how it did not; $1 goes after "FAIL" (a case), $2 at the end.
ended_cleanly() {
  if [ -z "$program_status" ]; then
    echo "FAIL${1:-}: the program was still running 60 s after the signal"
    return 1
  elif [ "$program_status" -ne 0 ]; then
    echo "FAIL${1:-}: the program ended with status $program_status${2:-}"
    return 1
  fi
  return 0
}
