#!/usr/bin/env bash
# Shows the receiver component working without a receiver:
#
#   tools/run-demo.sh BUILD_DIR [ARGUMENTS...]
#
# 1. starts the simulated receiver (BUILD_DIR/bin/rxsim) playing a recording
#    at one epoch per second, in a loop, on a pseudo-terminal
#    (DEMO_STREAM=path picks another recording; DEMO_SIM_ARGS adds options of
#    the simulator, split at blanks, e.g. DEMO_SIM_ARGS=--firmware-board for
#    a board that takes a firmware upgrade);
# 2. points a private registry store (TESSARY_REGISTRY, a temporary folder)
#    at it: HKEY_LOCAL_MACHINE\Software\Tessary\Ports, value COM1 (or the
#    COMn of --port n) = the pseudo-terminal, and, with DEMO_MODEL=NAME, the
#    handheld model HKEY_LOCAL_MACHINE\Ident = NAME (e.g. Dovelan: the
#    binary-packet board, whose command terminal offers the firmware upgrade);
# 3. runs the settings program (BUILD_DIR/bin/kestrun) when it is built,
#    else the console monitor (BUILD_DIR/bin/rxmonitor), with ARGUMENTS
#    (for rxmonitor: --seconds S, --port N, --baud B, --device NAME;
#    for kestrun: --fullscreen, --quit-after S, --screenshot FILE);
# 4. on the way out (also on SIGINT, SIGTERM or SIGHUP to this script, which
#    it passes on to the program as SIGTERM), waits for the program's own
#    exit, then stops the simulator and removes the temporary folder. The
#    simulator runs with SIGINT ignored, as every background job of a script:
#    a Ctrl+C reaches it too, and the board must outlive the program's exit
#    (a firmware image under way is sent whole).
#
# The simulator's output (the terminal's path, then every block it received
# in hex, see tools/simulator/main.cpp) is kept in DEMO_SIM_OUTPUT=FILE when
# that is set, else in the temporary folder.
#
# DEMO_PROGRAM=rxmonitor runs the console monitor even where the settings
# program is built (the automated check does that).
#
# The demo device profile (tools/rxmonitor/demo/Device.xml) is placed beside
# the programs unless a device profile is there already; for the settings
# program, so are its demo settings (tools/demo/Appconfig.xml: connect to
# COM1 at 9600 baud when the main window opens) unless an Appconfig.xml is
# there already, and the same demo device as the single profile Device.dat
# that the component reads when it is created (scrambled from
# tools/demo/Receiver.xml) unless a Device.dat or Receiver.dat is there.
#
# Exit status: that of the program run; 1 when something needed is missing
# or the simulator does not start.
set -euo pipefail

if [ $# -lt 1 ] || [ "$1" = "-h" ] || [ "$1" = "--help" ]; then
  echo "usage: $0 BUILD_DIR [ARGUMENTS...]" >&2
  exit 1
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1" && pwd)/bin
shift

for tool in rxsim regtool; do
  if [ ! -x "$bin/$tool" ]; then
    echo "run-demo: $bin/$tool is missing; build the project first" >&2
    exit 1
  fi
done
if [ -n "${DEMO_PROGRAM:-}" ]; then
  case $DEMO_PROGRAM in
    kestrun | rxmonitor) program=$bin/$DEMO_PROGRAM ;;
    *) echo "run-demo: DEMO_PROGRAM is kestrun or rxmonitor" >&2; exit 1 ;;
  esac
  if [ ! -x "$program" ]; then echo "run-demo: $program is not built" >&2; exit 1; fi
elif [ -x "$bin/kestrun" ]; then
  program=$bin/kestrun
elif [ -x "$bin/rxmonitor" ]; then
  program=$bin/rxmonitor
else
  echo "run-demo: neither $bin/kestrun nor $bin/rxmonitor is built" >&2
  exit 1
fi
stream=${DEMO_STREAM:-$source_dir/tests/data/streams/demo_rover.nmea}

# The port the program will open: COM1 unless --port says otherwise.
port=1
previous=
for arg in "$@"; do
  if [ "$previous" = "--port" ]; then port=$arg; fi
  previous=$arg
done

work=$(mktemp -d "${TMPDIR:-/tmp}/rovina-demo.XXXXXX")
simulator=
child=
cleanup() {
  # The program ends through its own exit, on the simulated receiver, before
  # the simulator stops.
  if [ -n "$child" ]; then
    kill -TERM "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  if [ -n "$simulator" ]; then
    kill -TERM "$simulator" 2>/dev/null || true
    wait "$simulator" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# A signal to this script stops the program, which then stops tracking:
# SIGTERM ends kestrun as "退出" → "确定" does (corrections stopped, the
# log/unlog board reset, tracking stopped), and rxmonitor stops tracking.
# A second signal ends the program at once.
forward() { if [ -n "$child" ]; then kill -TERM "$child" 2>/dev/null || true; fi; }
trap forward INT TERM HUP

# Demo profile beside the programs, never over one already there.
if [ ! -e "$bin/Device.xml" ] && [ ! -e "$bin/Device.dat" ]; then
  cp -n "$source_dir/tools/rxmonitor/demo/Device.xml" "$bin/Device.xml"
fi
if [ "$(basename "$program")" = kestrun ] && [ ! -e "$bin/Appconfig.xml" ]; then
  cp -n "$source_dir/tools/demo/Appconfig.xml" "$bin/Appconfig.xml"
fi

sim_output=${DEMO_SIM_OUTPUT:-$work/rxsim.out}
# DEMO_SIM_ARGS is split at blanks on purpose.
# shellcheck disable=SC2086
"$bin/rxsim" --file "$stream" --rate 1hz --loop ${DEMO_SIM_ARGS:-} >"$sim_output" 2>"$work/rxsim.err" &
simulator=$!
terminal=
for _ in $(seq 100); do
  terminal=$(head -n 1 "$sim_output" 2>/dev/null || true)
  if [ -n "$terminal" ] || ! kill -0 "$simulator" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$terminal" ]; then
  echo "run-demo: the simulator did not start:" >&2
  cat "$work/rxsim.err" >&2 || true
  exit 1
fi

export TESSARY_REGISTRY=$work/registry
"$bin/regtool" set 'HKLM\Software\Tessary\Ports' "COM$port" sz "$terminal" >/dev/null
if [ -n "${DEMO_MODEL:-}" ]; then
  "$bin/regtool" set 'HKLM\Ident' Ident sz "$DEMO_MODEL" >/dev/null
fi
if [ "$(basename "$program")" = kestrun ] && [ ! -e "$bin/Device.dat" ] && [ ! -e "$bin/Receiver.dat" ]; then
  if [ ! -x "$bin/profiletool" ] ||
     ! "$bin/profiletool" scramble "$source_dir/tools/demo/Receiver.xml" "$work/Device.dat" >/dev/null; then
    echo "run-demo: could not make the demo device profile Device.dat" >&2
    exit 1
  fi
  mv -n "$work/Device.dat" "$bin/Device.dat"
fi
echo "run-demo: simulated receiver on $terminal (COM$port), playing $(basename "$stream") at 1 epoch/s"

status=0
"$program" "$@" &
child=$!
# `wait` returns early when a trapped signal arrives; wait again until the
# program has really ended.
while :; do
  wait "$child" && status=0 || status=$?
  if ! kill -0 "$child" 2>/dev/null; then break; fi
done
child=
exit "$status"
