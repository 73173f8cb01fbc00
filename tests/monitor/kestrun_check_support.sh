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
# and terminal, the port end), text_hex, received_hex, in_order,
# wait_received.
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
